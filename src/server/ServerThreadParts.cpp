/*
 * Wraps the device profiles and the worker threads as parts that the server starts and stops one
 * by one. A Start builds its object into the shared CServerObjects, wires it to objects it finds
 * there and starts it; the matching Stop asks the thread to quit and destroys the object. What one
 * part built reaches the next through these shared objects, often as a plain pointer, which is
 * good only while the part that built it is up. The places given in AddThreadParts therefore have
 * to bring an object up before the parts that take it.
 */
#include <memory>

#include "core/Database/Main/ThumbnailSize.h"
#include "core/Devices/Devices.h"
#include "core/Library/Companions/FileCompanionSteps.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadProcessFolders.h"
#include "core/Library/Intake/ThreadWatchFolders.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Library/Online/ThreadProcessOnlineQueue.h"
#include "core/Library/Streaming/ThreadStreamingStatus.h"
#include "core/Library/Streaming/ThreadTranscodingFolderSize.h"
#include "core/Library/Streaming/TranscodingStopper.h"
#include "core/Transcoder/ThreadTranscoders.h"
#include "server/ServerLog.h"
#include "server/ServerObjects.h"
#include "server/ServerParts.h"
#include "server/TesmarinMediaServer.h"

namespace tsm::server {

namespace {

constexpr bool kServer = true;

// A piece that works on the objects every standard piece shares.
class SharedPart : public CServerPart {
public:
    // Keeps references, not copies: the server and its objects have to outlive the part.
    explicit SharedPart(CTesmarinMediaServer& server) : m_Server(server), m_Objects(server.GetObjects()) {}

protected:
    // Logs the failure of a thread's start; false for the caller to hand on.
    static bool Started(int result, const char* message) {
        // 0 means the thread came up, any other value that it did not. The number itself is not
        // logged, so the message has to name the thread.
        if (result == 0) return true;
        SERVER_LOG(SEVERE, "CTesmarinMediaServer::Start", "%s", message);
        return false;
    }

    CTesmarinMediaServer& m_Server;
    CServerObjects& m_Objects;
};

// The definitions are loaded by the constructor, so IsLoaded can be asked right after it and there
// is no thread to start. A set that failed to load is dropped again, which leaves a null pointer
// in the shared objects rather than unusable profiles.
class DeviceProfilesPart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "device profiles"; }
    bool Start() override {
        m_Objects.devices = std::make_unique<CDevices>(kServer);
        if (m_Objects.devices->IsLoaded()) return true;
        SERVER_LOG(SEVERE, "CTesmarinMediaServer::Start", "Failed to load and parse the devices definition file!");
        m_Objects.devices.reset();
        return false;
    }
    void Stop() override { m_Objects.devices.reset(); }
};

// Passes the streaming-status thread's stop of an abandoned stream on to the transcoders.
class TranscodersStopper : public CTranscodingStopper {
public:
    explicit TranscodersStopper(CThreadTranscoders& transcoders) : m_Transcoders(transcoders) {}
    void StopTranscoding(long long transcodingID) override { m_Transcoders.StopTranscoding(transcodingID); }

private:
    // Not owned: the stopper has to go before the transcoders do, which is why
    // TranscodersPart::Stop resets it first.
    CThreadTranscoders& m_Transcoders;
};

// The transcoders thread, which also starts the transcodes renderers ask for.
// It stops, and so stops every transcode, before the databases close.
class TranscodersPart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "transcoders thread"; }
    bool Start() override {
        // Shared rather than unique, because CTranscodeStarter is handed the same object and a
        // request thread may keep it beyond Stop.
        m_Objects.transcoders = std::make_shared<CThreadTranscoders>(kServer, m_Objects.devices.get());
        // The stopper and the starter are set up after this check, so a failed start leaves
        // neither of them referring to the dropped object.
        if (!Started(m_Objects.transcoders->Start(), "Failed to start transcoders thread!")) {
            m_Objects.transcoders.reset();
            return false;
        }
        m_Objects.transcodingStopper = std::make_unique<TranscodersStopper>(*m_Objects.transcoders);
        CTranscodeStarter::Set(m_Objects.transcoders);
        return true;
    }
    void Stop() override {
        // Taken away first, so that requests stop finding the transcoders while they shut down.
        // SetQuit and Stop then end the thread explicitly, since resetting a shared pointer
        // destroys the object only when nobody else holds it.
        CTranscodeStarter::Set(nullptr);
        m_Objects.transcoders->SetQuit();
        // A request thread may still hold the starter; the transcodes end here all the same.
        m_Objects.transcoders->Stop();
        m_Objects.transcodingStopper.reset();
        m_Objects.transcoders.reset();
    }
};

// The folder watcher and the online queue take a plain pointer to this queue, so it has to be up
// before them.
class CriteriaQueuePart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "criteria queue thread"; }
    bool Start() override {
        m_Objects.criteriaQueue = std::make_unique<CThreadProcessCriteria>(kServer, nullptr);
        return Started(m_Objects.criteriaQueue->Start(), "Failed to start file criteria queue thread!");
    }
    void Stop() override {
        // The thread is told to quit before its object is destroyed; the parts below with a
        // SetQuit keep the same order.
        m_Objects.criteriaQueue->SetQuit();
        m_Objects.criteriaQueue.reset();
    }
};

// The file queue with the steps for what lies beside and inside a media file; the
// import of playlist files found by a walk comes with every set of steps.
class FileQueuePart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "file queue thread"; }
    bool Start() override {
        // Called for its effect alone, ahead of the thread's start, so that the first file does
        // not come before the sizes.
        GetThumbnailSizeLoaded(kServer);
        m_Objects.intakeSteps = std::make_unique<CFileCompanionSteps>(kServer);
        m_Objects.fileQueue =
            std::make_unique<CThreadProcessFiles>(kServer, m_Server.GetThreadTranscoders(), m_Objects.devices.get());
        // The queue gets a plain pointer while the shared objects keep ownership. It is set before
        // Start, so the thread has its steps from the first file on, and Stop destroys the queue
        // before the steps it points to.
        m_Objects.fileQueue->SetIntakeSteps(m_Objects.intakeSteps.get());
        return Started(m_Objects.fileQueue->Start(), "Failed to start file queue thread!");
    }
    void Stop() override {
        m_Objects.fileQueue->SetQuit();
        m_Objects.fileQueue.reset();
        m_Objects.intakeSteps.reset();
    }
};

// Passes the indexes the watcher reports on to the server's WatchMutexCallback. Folder processing,
// folder watching and the streaming status are built with a pointer to this watcher.
class EventWatcherPart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "mutex watching thread"; }
    bool Start() override {
        // The lambda captures this reference, which binds it to the server itself and not to the
        // part or to a local that ends with Start.
        CTesmarinMediaServer& server = m_Server;
        m_Objects.eventWatcher = std::make_unique<CThreadWatchMutex>(
            kServer,
            [&server](uint32_t index) {
                server.WatchMutexCallback(index);
                return 0;
            },
            nullptr, nullptr, nullptr);
        return Started(m_Objects.eventWatcher->Start(), "Failed to start mutex watching thread!");
    }
    void Stop() override {
        // Index 0 ends the watcher after the callback under way.
        CThreadWatchMutex::TriggerMutex(0);
        // There is no SetQuit here: the trigger above is the request to quit.
        m_Objects.eventWatcher.reset();
    }
};

class FolderProcessingPart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "folder processing thread"; }
    bool Start() override {
        // The watcher's pointer is read once, here. Were the event watcher not up yet, null would
        // be handed over and a watcher built later would go unnoticed.
        m_Objects.folderProcessing =
            std::make_unique<CThreadProcessFolders>(kServer, nullptr, m_Objects.eventWatcher.get());
        return Started(m_Objects.folderProcessing->Start(), "Failed to start folder processing thread!");
    }
    void Stop() override {
        m_Objects.folderProcessing->SetQuit();
        m_Objects.folderProcessing.reset();
    }
};

class FolderWatchingPart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "folder update thread"; }
    bool Start() override {
        // Needs four other parts up first: the file queue, folder processing, the criteria queue
        // and the event watcher.
        m_Objects.folderWatching =
            std::make_unique<CThreadWatchFolders>(kServer, m_Objects.fileQueue.get(), m_Objects.folderProcessing.get(),
                                                  m_Objects.criteriaQueue.get(), m_Objects.eventWatcher.get());
        return Started(m_Objects.folderWatching->Start(), "Failed to start folder update thread!");
    }
    void Stop() override {
        m_Objects.folderWatching->SetQuit();
        m_Objects.folderWatching.reset();
    }
};

class StreamingStatusPart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "streaming status thread"; }
    bool Start() override {
        // The thread gets the stopper, not the transcoders: its call of StopTranscoding goes
        // through TranscodersStopper. The transcoders part has to have started before, as it
        // creates the stopper.
        m_Objects.streamingStatus = std::make_unique<CThreadStreamingStatus>(kServer, m_Objects.eventWatcher.get(),
                                                                             m_Objects.transcodingStopper.get());
        return Started(m_Objects.streamingStatus->Start(), "Failed to start streaming status thread!");
    }
    void Stop() override {
        m_Objects.streamingStatus->SetQuit();
        m_Objects.streamingStatus.reset();
    }
};

class TranscodingFolderSizePart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "transcoding folder size thread"; }
    bool Start() override {
        // Takes no object of another part, so no pointer ties it to a place in the order.
        m_Objects.transcodingFolderSize = std::make_unique<CThreadTranscodingFolderSize>(kServer);
        return Started(m_Objects.transcodingFolderSize->Start(), "Failed to start transcoding size thread!");
    }
    void Stop() override {
        m_Objects.transcodingFolderSize->SetQuit();
        m_Objects.transcodingFolderSize.reset();
    }
};

class OnlineQueuePart : public SharedPart {
public:
    using SharedPart::SharedPart;
    const char* Name() const override { return "online queue thread"; }
    bool Start() override {
        // Both pointers are taken as they stand at this moment, so whatever fills them has to have
        // run before.
        m_Objects.onlineQueue = std::make_unique<CThreadProcessOnlineQueue>(kServer, m_Objects.taskManager.get(),
                                                                            m_Objects.criteriaQueue.get());
        return Started(m_Objects.onlineQueue->Start(), "Failed to start online queue thread!");
    }
    void Stop() override {
        m_Objects.onlineQueue->SetQuit();
        m_Objects.onlineQueue.reset();
    }
};

}  // namespace

// Constructing a part only binds references; objects and threads come with its Start. A new part
// needs a place that starts after the parts whose objects it takes, as folder watching has to
// follow the file queue.
void AddThreadParts(CTesmarinMediaServer& server) {
    server.AddPart(place::kDeviceProfiles, std::make_unique<DeviceProfilesPart>(server));
    server.AddPart(place::kCriteriaQueue, std::make_unique<CriteriaQueuePart>(server));
    server.AddPart(place::kTranscoders, std::make_unique<TranscodersPart>(server));
    server.AddPart(place::kFileQueue, std::make_unique<FileQueuePart>(server));
    server.AddPart(place::kEventWatcher, std::make_unique<EventWatcherPart>(server));
    server.AddPart(place::kFolderProcessing, std::make_unique<FolderProcessingPart>(server));
    server.AddPart(place::kFolderWatching, std::make_unique<FolderWatchingPart>(server));
    server.AddPart(place::kStreamingStatus, std::make_unique<StreamingStatusPart>(server));
    server.AddPart(place::kTranscodingFolderSize, std::make_unique<TranscodingFolderSizePart>(server));
    server.AddPart(place::kOnlineQueue, std::make_unique<OnlineQueuePart>(server));
}

}  // namespace tsm::server
