/*
 * Looks for a cell's picture first among the copies fitted to that size, then among the originals,
 * and queues a stored picture not yet read. Run takes one request at a time, reads, decodes and
 * scales it, and posts the result to Loaded on the thread this object lives in, which fills both
 * maps and emits Ready. The maps have no lock, so Picture has to be called on that same thread.
 * m_Lock guards what the two threads share: the queue, the pending ids and the stop flag.
 */
#include "desktop/Report/ThumbnailCache.h"

#include <memory>

#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBFuncsThumbnails.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Markup/ImageResources.h"

namespace {
constexpr const char* kThumbnailCacheSource = "ReportItems";
constexpr const char* kThumbnailCacheFunction = "CXTPReportRecordItemThumbnail::LoadThumbnail";
// Applies to each map by itself. A full map is emptied whole before the next insertion, so after
// 2000 entries the next one stands alone.
constexpr size_t kMaxPictures = 2000;
}  // namespace

// The thread starts inside the constructor and uses the lock, the queue and the flag at once.
// m_Worker must therefore stay the last member declared, so that the others exist before it runs.
CThumbnailCache::CThumbnailCache(QObject* parent) : QObject(parent), m_Worker([this] { Run(); }) {}

CThumbnailCache::~CThumbnailCache() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Set under the lock, so the worker cannot test the flag, miss the change and then sleep
        // through the wake-up.
        m_Stop = true;
    }
    m_Wake.notify_all();
    // Waits for the request in hand to finish; those still queued are dropped, since Run tests
    // m_Stop before it takes one.
    m_Worker.join();
}

QImage CThumbnailCache::Original(const ReportPicture& picture, const QSize& cell) {
    // Comes first because a stock picture's id is a resource id and must not be looked up among
    // the stored ones.
    if (picture.stock) return CImageResources::Picture(picture.pictureID, kGenericSize);
    if (picture.pictureID < 1)
        return CImageResources::Picture(CImageResources::GenericPictureID(picture.itemKind, picture.folderSubtype),
                                        kGenericSize);
    const auto found = m_Pictures.find(picture.pictureID);
    if (found != m_Pictures.end()) return found->second;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // The insertion succeeds for the first request of an id only, so repaints while it is
        // being read queue nothing more.
        if (m_Pending.insert(picture.pictureID).second) m_Queue.push_back({picture, cell});
    }
    m_Wake.notify_one();
    return {};
}

QImage CThumbnailCache::Fitted(const QImage& image, const QSize& cell) {
    // Both sides must fit: a 100 by 50 picture in a 120 by 40 cell is still scaled, for its
    // height.
    if (image.isNull() || (cell.width() >= image.width() && cell.height() >= image.height())) return image;
    int w = 0, h = 0;
    CDBFuncsThumbnails::FitDimensions(image.width(), image.height(), cell.width(), cell.height(), w, h);
    // The sides are already worked out, so scaled must take them exactly. A side of 0 would give a
    // null image, hence the unscaled one instead.
    return w > 0 && h > 0 ? image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : image;
}

void CThumbnailCache::KeepScaled(const ScaledKey& key, const QImage& image) {
    if (m_Scaled.size() >= kMaxPictures) m_Scaled.clear();
    m_Scaled.insert_or_assign(key, image);
}

QImage CThumbnailCache::Picture(const ReportPicture& picture, const QSize& cell) {
    // A picture of the program's own is kept by its resource id: every item without a
    // stored picture has id 0, whatever generic picture its kind takes.
    const bool own = picture.stock || picture.pictureID < 1;
    const long long source = picture.stock || !own
                                 ? picture.pictureID
                                 : CImageResources::GenericPictureID(picture.itemKind, picture.folderSubtype);
    // The flag keeps the two id ranges apart: stored picture 5 and resource 5 get separate
    // entries.
    const ScaledKey key = std::make_tuple(source, own, cell.width(), cell.height());
    const auto scaled = m_Scaled.find(key);
    if (scaled != m_Scaled.end()) return scaled->second;
    // A stored picture first asked for here arrives fitted to this cell; one already
    // read is fitted here for a cell of another size.
    const QImage image = Fitted(Original(picture, cell), cell);
    // A null is not kept, or the cell would stay blank after its picture arrived.
    if (image.isNull()) return image;
    KeepScaled(key, image);
    return image;
}

void CThumbnailCache::Run() {
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> guard(m_Lock);
            m_Wake.wait(guard, [this] { return m_Stop || !m_Queue.empty(); });
            if (m_Stop) break;
            // Copied out so that the lock is free during the slow reading and decoding, and
            // painting can go on queueing.
            request = m_Queue.front();
            m_Queue.pop_front();
        }
        const ReportPicture& picture = request.picture;
        QImage image;
        std::unique_ptr<unsigned char[]> data;
        unsigned size = 0;
        // This thread's own connection, released when the thread ends.
        CDB* db = CDB::GetDB(false);
        // When nothing is read the image stays null but is still posted, so that Loaded can clear
        // the pending id.
        if (db && db->GetThumbnailImage(picture.pictureID, data, size) && data) {
            if (!image.loadFromData(data.get(), static_cast<int>(size))) {
                DESKTOP_LOG(SEVERE, kThumbnailCacheSource, kThumbnailCacheFunction,
                            "Unable to load thumbnail %lld for report item %lld", picture.pictureID, picture.itemID);
                // The generic picture is then kept under the stored id, so the failed decode is
                // not repeated at each paint.
                image = CImageResources::Picture(
                    CImageResources::GenericPictureID(picture.itemKind, picture.folderSubtype), kGenericSize);
                if (image.isNull())
                    DESKTOP_LOG(SEVERE, kThumbnailCacheSource, kThumbnailCacheFunction,
                                "Unable to load generic thumbnail %lld for report item %lld", picture.pictureID,
                                picture.itemID);
            }
        }
        // Scaled here, not in the paint that shows it.
        QImage fitted = Fitted(image, request.cell);
        QMetaObject::invokeMethod(
            this,
            [this, id = picture.pictureID, image, cell = request.cell, fitted = std::move(fitted)] {
                Loaded(id, image, cell, fitted);
            },
            Qt::QueuedConnection);
    }
}

void CThumbnailCache::Loaded(long long pictureID, QImage image, QSize cell, QImage fitted) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Cleared on failure too; an id left here could never be queued again.
        m_Pending.erase(pictureID);
    }
    // A picture the library cannot return leaves the cell blank; the next paint asks again.
    if (image.isNull()) return;
    if (m_Pictures.size() >= kMaxPictures) m_Pictures.clear();
    m_Pictures[pictureID] = image;
    // The key must match the one Picture builds for a stored picture, with false as its flag. It
    // is kept before Ready goes out, so the repaint finds the fitted copy.
    KeepScaled(std::make_tuple(pictureID, false, cell.width(), cell.height()), fitted);
    emit Ready(pictureID);
}
