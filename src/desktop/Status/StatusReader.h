#pragma once
// The status pane's reading thread: the helper and library queries of a refresh,
// the device rows of the players and the service's state all wait on other
// processes' locks or on the service manager, so they run here and never on
// the window's thread. The first reading comes half a second after the start,
// each later one 1.8 seconds after the end of the one before (so readings never
// overlap and a slow one delays the next). Each reading is handed over by a
// queued signal; the thread's library connections end with it.

#include <QThread>
#include <functional>
#include <memory>

#include "desktop/Status/StatusSnapshot.h"

class CDevices;

struct StatusReading {
    std::shared_ptr<const StatusSnapshot> snapshot;
    int serviceStatus = 0;
};
Q_DECLARE_METATYPE(StatusReading)

class CStatusReader : public QThread {
    Q_OBJECT
public:
    static constexpr int kFirstRefreshMs = 500;
    static constexpr int kRefreshMs = 1800;

    struct Sources {
        std::function<int()> serviceStatus;
        std::function<CDevices*()> devices;
    };

    explicit CStatusReader(Sources sources, QObject* parent = nullptr);
    // Ends the thread and waits for a reading under way.
    ~CStatusReader() override;

signals:
    // Emitted on the reading thread; receivers on the window's thread get it queued.
    void Read(StatusReading reading);

protected:
    void run() override;

private:
    StatusReading ReadOnce();

    Sources m_Sources;
};
