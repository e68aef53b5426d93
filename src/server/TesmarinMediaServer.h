#pragma once
// The server program's one object: it starts and stops every piece of the
// running server (through the CServerPart list, in the server's start and stop
// orders) and carries the command verbs that control the service, the firewall
// and the stored data.

#include <memory>
#include <string>
#include <vector>

#include "mediaserver/MediaServerHost.h"
#include "platform/runtime/Event.h"
#include "server/ServerPart.h"

struct CServerObjects;
class CThreadWatchMutex;
namespace tsm::upnp {
class TaskManager;
}

class CTesmarinMediaServer : public CMediaServerHost {
public:
    // With `standardParts` the pieces built so far are added (see ServerParts.cpp);
    // tests build a server of their own pieces.
    explicit CTesmarinMediaServer(bool standardParts = true);
    ~CTesmarinMediaServer() override;
    CTesmarinMediaServer(const CTesmarinMediaServer&) = delete;
    CTesmarinMediaServer& operator=(const CTesmarinMediaServer&) = delete;

    // The process's server object, made on first use.
    static CTesmarinMediaServer& Instance();

    // True when every piece came up. A piece that fails takes the start down: the
    // pieces already up are stopped again, in the stop order.
    bool Start();
    // Takes down every piece that is up, in the stop order.
    void Stop();

    void AddPart(ServerPartPlace place, std::unique_ptr<CServerPart> part);

    // What the standard pieces create between Start and Stop, shared among them.
    CServerObjects& GetObjects() { return *m_Objects; }

    // The media-server devices reach the device profiles and the event watcher
    // through these; null or ignored while the piece is not up.
    CDevices* GetDevices() override;
    CThreadTranscoders* GetThreadTranscoders() override;
    void TriggerMutex(uint32_t index) override;
    // The event watcher while it runs, else null.
    CThreadWatchMutex* GetWatchMutex();
    // Shared by the online lookups; lives as long as the server object.
    tsm::upnp::TaskManager* GetTaskManager();
    // Called on the event watcher's thread: library container changes (7 and 8)
    // become update events on every media-server device.
    void WatchMutexCallback(uint32_t index);
    // Every media-server device announces itself again.
    void ResumeFromStandby();

    // The stop event: manual reset, created by Start; Signal is a no-op before.
    tsm::Event* GetStopEvent() { return m_StopEvent.get(); }
    void SignalStop();
    void CloseStopEvent() { m_StopEvent.reset(); }

    void SetLoggingEnabled(bool enabled) { m_LoggingEnabled = enabled; }
    bool IsLoggingEnabled() const { return m_LoggingEnabled; }
    void SetServiceMode(bool serviceMode) { m_ServiceMode = serviceMode; }
    bool IsServiceMode() const { return m_ServiceMode; }

    // Service verbs (systemctl); see TesmarinMediaServerService.cpp.
    int ServiceStart();
    void ServiceStop();
    void ServiceStopAsAdmin();
    int ServiceSetRunAuto();
    int ServiceSetRunManual();

    // "firewall": 0, 1 without root rights, 3 when no firewall tool manages the host.
    int OpenFirewall();

    // Moving and deleting the data; see TesmarinMediaServerData.cpp.
    int MoveDBs(const std::string& folder);
    void DeleteFiles();
    int DeleteFolderTree(const std::string& folder, bool subfolders);
    // The same; the named folder of the system's (its signal sockets) is emptied
    // and removed even without subfolders.
    int DeleteFolderTree(const std::string& folder, bool subfolders, const char* ownFolder);

    // Tests shorten the waits of the verbs (1000 ms per try, 30000 ms for a stop).
    void SetWaitsForTesting(int tryMs, int stopTimeoutMs);

private:
    struct Slot {
        ServerPartPlace place;
        std::unique_ptr<CServerPart> part;
    };
    int ServiceSetStartType(bool automatic, const char* verb);
    void StopStartedParts();

    std::unique_ptr<CServerObjects> m_Objects;
    std::vector<Slot> m_Parts;
    std::vector<Slot*> m_Started;
    std::unique_ptr<tsm::Event> m_StopEvent;
    bool m_LoggingEnabled = false;
    bool m_ServiceMode = true;
    int m_TryMs = 1000;
    int m_StopTimeoutMs = 30000;
};
