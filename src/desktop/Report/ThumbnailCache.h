#pragma once
// The pictures of thumbnail cells. A stored picture is read and decoded on a
// worker thread with its own library connection, so scrolling never waits on
// the database; the cell shows nothing until the picture is ready and is then
// repainted. The worker also fits the picture into the cell that asked for it,
// so a list scrolling over rows never shown draws pictures ready for their cells.
// A picture that does not decode is logged and replaced by the generic picture of
// the item's kind. Pictures are kept by id, and fitted copies by id and cell size.

#include <QImage>
#include <QObject>
#include <QSize>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "desktop/Report/ReportCellValue.h"

class CThumbnailCache : public QObject {
    Q_OBJECT
public:
    // The largest a generic picture is drawn.
    static constexpr int kGenericSize = 56;

    explicit CThumbnailCache(QObject* parent = nullptr);
    ~CThumbnailCache() override;

    // The picture fitted into `cell` (never enlarged); null while a stored one is
    // still being read, in which case Ready follows.
    QImage Picture(const ReportPicture& picture, const QSize& cell);

signals:
    void Ready(long long pictureID);

private:
    // A stored picture to read, and the cell it is fitted into.
    struct Request {
        ReportPicture picture;
        QSize cell;
    };
    using ScaledKey = std::tuple<long long, bool, int, int>;

    QImage Original(const ReportPicture& picture, const QSize& cell);
    static QImage Fitted(const QImage& image, const QSize& cell);
    void KeepScaled(const ScaledKey& key, const QImage& image);
    void Run();
    void Loaded(long long pictureID, QImage image, QSize cell, QImage fitted);

    std::map<long long, QImage> m_Pictures;  // stored pictures by id, on the interface thread
    std::map<ScaledKey, QImage> m_Scaled;

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<Request> m_Queue;
    std::set<long long> m_Pending;
    bool m_Stop = false;
    std::thread m_Worker;
};
