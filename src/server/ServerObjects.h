#pragma once
// What the standard pieces of a running server create and share: the device
// profiles, the worker threads, the UPnP engine with its control point and the
// media-server devices. Each member belongs to the piece that creates it in its
// Start and deletes it in its Stop; between the two the others may use it.

#include <atomic>
#include <memory>

class CDBMediaServerListener;
class CDevices;
class CFileCompanionSteps;
class CMediaServerDevices;
class CThreadProcessCriteria;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadProcessOnlineQueue;
class CThreadStreamingStatus;
class CThreadTranscoders;
class CThreadTranscodingFolderSize;
class CTranscodingStopper;
class CThreadWatchFolders;
class CThreadWatchMutex;

namespace tsm::upnp {
class ControlPoint;
class TaskManager;
class UpnpEngine;
}  // namespace tsm::upnp

struct CServerObjects {
    CServerObjects();
    ~CServerObjects();

    std::unique_ptr<CDevices> devices;
    std::unique_ptr<CThreadProcessCriteria> criteriaQueue;
    // Shared with the rendition code, which starts transcodes through it (TranscodeStarter.h).
    std::shared_ptr<CThreadTranscoders> transcoders;
    // How the streaming-status thread tells the transcoders that a stream was abandoned.
    std::unique_ptr<CTranscodingStopper> transcodingStopper;
    std::unique_ptr<CFileCompanionSteps> intakeSteps;
    std::unique_ptr<CThreadProcessFiles> fileQueue;
    std::unique_ptr<CThreadWatchMutex> eventWatcher;
    std::unique_ptr<CThreadProcessFolders> folderProcessing;
    std::unique_ptr<CThreadWatchFolders> folderWatching;
    std::unique_ptr<CThreadStreamingStatus> streamingStatus;
    std::unique_ptr<CThreadTranscodingFolderSize> transcodingFolderSize;
    std::unique_ptr<CThreadProcessOnlineQueue> onlineQueue;
    // Shared by the online lookups; it lives as long as the server object.
    std::unique_ptr<tsm::upnp::TaskManager> taskManager;
    std::unique_ptr<tsm::upnp::UpnpEngine> engine;
    std::shared_ptr<tsm::upnp::ControlPoint> controlPoint;
    std::unique_ptr<CDBMediaServerListener> rendererListener;
    std::unique_ptr<CMediaServerDevices> mediaServers;
    // The devices as the event watcher's thread sees them: set once they are all
    // made, cleared before they go (the watcher, which starts earlier, may call any time).
    std::atomic<CMediaServerDevices*> publishedMediaServers{nullptr};
};
