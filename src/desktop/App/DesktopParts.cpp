/*
 * Registers the desktop's pieces with the shared start and stop runner; nothing is started here.
 * Each call of `add` wraps a start and a stop function in a DesktopPart and gives it one place in
 * the start order and another in the stop order. The functions share the server objects: a start
 * creates its thread there, and later starts take plain pointers to it. A piece therefore needs a
 * start place behind those of the pieces it uses, or it would be handed null.
 */
#include "desktop/App/DesktopParts.h"

#include <functional>
#include <memory>
#include <string>

#include "common/RegisteredMessages.h"
#include "core/Database/Helper/DBHelper.h"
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
#include "core/Transcoder/ThreadTranscoders.h"
#include "core/Transcoder/TranscodeStarter.h"
#include "desktop/App/SearchPortQuestion.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/MessageBus.h"
#include "desktop/Base/Msg.h"
#include "desktop/Remote/DBCtrlPoint.h"
#include "desktop/Remote/DesktopUpnp.h"
#include "desktop/Remote/TSMMediaController.h"
#include "platform/http/HttpResult.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/UpnpEngine.h"
#include "server/ServerObjects.h"
#include "server/TesmarinMediaServer.h"

namespace tsm::desktop {

namespace {

// Passed as the first argument to the database helper and to the library threads made below.
constexpr bool kDesktop = false;
constexpr const char* kDesktopPartsSource = "TesmarinMedia";
constexpr const char* kDesktopPartsFunction = "CTesmarinMediaApp::InitInstance";

// Start places follow the start steps (27.1 to 27.9 as 271 to 279, then 29 and
// 30); stop places follow the steps of StopAll (step 3 as 30 ... step 14 as 140).
struct Place {
    int start;
    int stop;
};

// One piece: its start returns the thread's Start result (0 when it started) and
// its failure message; its stop takes it down. The application's observer hears of both.
class DesktopPart : public CServerPart {
public:
    DesktopPart(const CTesmarinMediaApp::Environment& environment, std::string name, const char* failure,
                std::function<int()> start, std::function<void()> stop)
        : m_Environment(environment),
          m_Name(std::move(name)),
          m_Failure(failure),
          m_Start(std::move(start)),
          m_Stop(std::move(stop)) {}
    const char* Name() const override { return m_Name.c_str(); }
    // Counts a result of 0 as started. After any other result the piece's own stop runs at once,
    // so a stop function has to cope with a piece that was only half made.
    bool Start() override {
        if (m_Environment.observer) m_Environment.observer->Starting(m_Name);
        // If the environment supplies `startPiece`, it gets the start function and decides whether
        // to run it; its result then stands for the piece's own.
        const int result = m_Environment.startPiece ? m_Environment.startPiece(m_Name, m_Start) : m_Start();
        if (result == 0) return true;
        // Null for pieces that have no message of their own or that log the failure inside their
        // start function.
        if (m_Failure) DESKTOP_LOG(SEVERE, kDesktopPartsSource, kDesktopPartsFunction, "%s", m_Failure);
        // What the failed start made is taken down with it; the runner stops the others.
        Stop();
        if (m_Environment.observer) m_Environment.observer->Failed(m_Name);
        return false;
    }
    void Stop() override {
        if (m_Environment.observer) m_Environment.observer->Stopping(m_Name);
        m_Stop();
    }

private:
    // Held by reference, so the application's environment has to outlive the parts.
    const CTesmarinMediaApp::Environment& m_Environment;
    std::string m_Name;
    // The pointer is kept, not the text, so it must be a string that lives as long as the part,
    // such as a literal.
    const char* m_Failure;
    std::function<int()> m_Start;
    std::function<void()> m_Stop;
};

// Quits, then waits for the thread (its deletion joins it) and forgets it.
template <typename Thread>
void QuitAndDelete(std::unique_ptr<Thread>& thread) {
    // Empty when the piece was not started or has been stopped already, which makes a second stop
    // harmless.
    if (!thread) return;
    // The quit request must come before the deletion, or the join would wait for a thread that was
    // not told to end.
    thread->SetQuit();
    thread.reset();
}

}  // namespace

// The functions registered here keep references to the server objects and to `app`, so both must
// live until the last piece has stopped.
void AddDesktopParts(CTesmarinMediaServer& pieces, CTesmarinMediaApp& app) {
    CServerObjects& o = pieces.GetObjects();
    auto add = [&](Place place, const char* name, const char* failure, std::function<int()> start,
                   std::function<void()> stop) {
        pieces.AddPart(
            ServerPartPlace{place.start, place.stop},
            std::make_unique<DesktopPart>(app.GetEnvironment(), name, failure, std::move(start), std::move(stop)));
    };
    IMainWindow* window = app.MainWindow();
    // The handles are read now and copied into the functions, so the main window has to exist
    // before this call; one made later would not be noticed by them.
    void* frameWindow = window ? window->Handle() : nullptr;
    void* devicesWindow = window ? window->DevicesViewHandle() : nullptr;
    void* playerDevicesWindow = window ? window->PlayerDevicesViewHandle() : nullptr;

    // Work claimed but not finished goes back to waiting once the file queue has ended.
    add(
        {270, 130}, "processing states", nullptr, [] { return 0; },
        [] {
            // The start above does nothing; the piece exists for this stop. Its place, 130, lies
            // between the file queue at 120 and the criteria queue at 140.
            if (CDBHelper* helper = CDBHelper::GetDB(kDesktop)) helper->ResetProcessingItems();
        });
    add(
        {271, 110}, "mutex watching thread", "Failed to start mutex watching thread!",
        [&o, &app, frameWindow, devicesWindow, playerDevicesWindow] {
            // Made before the other threads because four of them, the criteria queue, both folder
            // threads and the streaming status, are given a pointer to it.
            o.eventWatcher = std::make_unique<CThreadWatchMutex>(
                kDesktop, [&app](uint32_t index) { return app.WatchMutexCallback(index); }, frameWindow, devicesWindow,
                playerDevicesWindow);
            return o.eventWatcher->Start();
        },
        [&o] {
            if (!o.eventWatcher) return;
            // Index 0 ends the watcher; its deletion waits for the thread.
            CThreadWatchMutex::TriggerMutex(0);
            o.eventWatcher.reset();
        });
    add(
        {272, 140}, "criteria queue thread", "Failed to start file criteria queue thread!",
        [&o] {
            o.criteriaQueue = std::make_unique<CThreadProcessCriteria>(kDesktop, o.eventWatcher.get());
            return o.criteriaQueue->Start();
        },
        [&o] { QuitAndDelete(o.criteriaQueue); });
    add(
        {273, 80}, "transcoders thread", "Failed to start transcoders thread!",
        [&o] {
            // Shared, not unique, because the same object is also handed to the starter.
            o.transcoders = std::make_shared<CThreadTranscoders>(kDesktop, o.devices.get());
            const int started = o.transcoders->Start();
            // The thread runs the queued transcodes through the starter: without it each
            // one taken from the queue would only be queued again.
            if (started == 0) CTranscodeStarter::Set(o.transcoders);
            return started;
        },
        [&o] {
            if (!o.transcoders) return;
            // The starter lets go first, so that new transcodes are not given to a thread that is
            // about to quit.
            CTranscodeStarter::Set(nullptr);
            o.transcoders->SetQuit();
            // Stopped explicitly: resetting a shared pointer deletes the object only if it was the
            // last owner, so the reset alone would not guarantee that the thread has ended.
            o.transcoders->Stop();
            o.transcoders.reset();
        });
    add(
        {274, 120}, "file queue thread", "Failed to start file queue thread!",
        [&o] {
            GetThumbnailSizeLoaded(kDesktop);
            o.intakeSteps = std::make_unique<CFileCompanionSteps>(kDesktop);
            o.fileQueue = std::make_unique<CThreadProcessFiles>(kDesktop, o.transcoders.get(), o.devices.get());
            // The queue gets a plain pointer to the steps, so they are made before it and, in the
            // stop below, deleted after it.
            o.fileQueue->SetIntakeSteps(o.intakeSteps.get());
            return o.fileQueue->Start();
        },
        [&o] {
            QuitAndDelete(o.fileQueue);
            o.intakeSteps.reset();
        });
    add(
        {275, 100}, "process folders thread", "Failed to start process folders thread!",
        [&o, frameWindow] {
            // Uses the watcher of place 271 and stops at 100, just ahead of the watcher's 110.
            o.folderProcessing = std::make_unique<CThreadProcessFolders>(kDesktop, frameWindow, o.eventWatcher.get());
            return o.folderProcessing->Start();
        },
        [&o] { QuitAndDelete(o.folderProcessing); });
    add(
        {276, 90}, "folder update thread", "Failed to start folder update thread!",
        [&o] {
            // Depends on four earlier pieces, those of places 271, 272, 274 and 275. It stops at
            // 90, ahead of all of them (110, 140, 120 and 100), so its pointers hold until its
            // thread has ended.
            o.folderWatching = std::make_unique<CThreadWatchFolders>(
                kDesktop, o.fileQueue.get(), o.folderProcessing.get(), o.criteriaQueue.get(), o.eventWatcher.get());
            return o.folderWatching->Start();
        },
        [&o] { QuitAndDelete(o.folderWatching); });
    add(
        {277, 70}, "streaming status thread", "Failed to start streaming status thread!",
        [&o] {
            // Stops at 70, while the watcher it points to is still there.
            o.streamingStatus = std::make_unique<CThreadStreamingStatus>(kDesktop, o.eventWatcher.get());
            return o.streamingStatus->Start();
        },
        [&o] { QuitAndDelete(o.streamingStatus); });
    add(
        {278, 60}, "transcoding folder size thread", "Failed to start transcoding folder size thread!",
        [&o] {
            // Takes no pointer to another piece, so its places do not depend on the other threads.
            o.transcodingFolderSize = std::make_unique<CThreadTranscodingFolderSize>(kDesktop);
            return o.transcodingFolderSize->Start();
        },
        [&o] { QuitAndDelete(o.transcodingFolderSize); });
    add(
        {279, 40}, "online queue thread", "Failed to start online queue thread!",
        [&o] {
            // Hands work to the criteria queue of place 272, which stops at 140, long after this
            // thread's 40.
            o.onlineQueue =
                std::make_unique<CThreadProcessOnlineQueue>(kDesktop, o.taskManager.get(), o.criteriaQueue.get());
            return o.onlineQueue->Start();
        },
        [&o] { QuitAndDelete(o.onlineQueue); });
    add(
        {290, 30}, "UPnP engine", nullptr,
        [&o] {
            // The engine's own code is returned as it is. It is logged here with its name, which
            // is why the piece has no failure message.
            const int result = o.engine->Start();
            if (result != tsm::kResultSuccess)
                DESKTOP_LOG(SEVERE, kDesktopPartsSource, kDesktopPartsFunction, "NPT_CHECK failed, result=%d (%s) [%s]",
                            result, tsm::ResultName(result), "(m_pUpnp->Start())");
            return result;
        },
        [&o] { o.engine->Stop(); });
    // After the engine's stop, which waits for the icon downloads under way: nothing calls the listener
    // or the media controller any more.
    add(
        {300, 50}, "renderer listener", nullptr,
        [&o, &app, devicesWindow, playerDevicesWindow] {
            // Looked up when the piece starts, unlike the handles above; null when there is no
            // main window.
            QWidget* mainFrame = app.MainWindow() ? app.MainWindow()->Widget() : nullptr;
            // The callbacks hold window handles and post messages, so they do not touch the views
            // directly.
            auto upnp = std::make_unique<CDesktopUpnp>(o.devices.get(), o.engine->GetTaskManager(), [devicesWindow] {
                CMessageBus::Instance().Post(devicesWindow, msgUpdateDevices);
            });
            upnp->Controller()->SetRendererStateChanged(
                [playerDevicesWindow] { CMessageBus::Instance().Post(playerDevicesWindow, msgRendererStateChanged); });
            upnp->ControlPoint()->SetBindFailureQuestion(
                [mainFrame](int port) { return AskAboutSearchPort(mainFrame, port); });
            // Stored before the engine is asked to add it, so that the stop below can undo
            // everything even if adding fails.
            o.controlPoint = upnp->ControlPoint();
            app.SetUpnp(std::move(upnp));
            // Turned into 0 or -1, since DesktopPart::Start takes 0 as success.
            return o.engine->AddCtrlPoint(o.controlPoint) == tsm::kResultSuccess ? 0 : -1;
        },
        [&o, &app] {
            // Empty if the start did not get as far as making the listener.
            if (!o.controlPoint) return;
            // The engine gives up the listener first, then the application drops the object it
            // came from, and the last line releases the reference kept here.
            o.engine->RemoveCtrlPoint(o.controlPoint);
            app.SetUpnp(nullptr);
            o.controlPoint.reset();
        });
}

}  // namespace tsm::desktop
