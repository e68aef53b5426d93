#include "server/TesmarinMediaServer.h"

#include <algorithm>
#include <limits>

#include "core/Analysis/FFmpegHelper.h"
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
#include "core/Transcoder/Transcoder.h"
#include "mediaserver/DBMediaServerListener.h"
#include "mediaserver/MediaServerDevices.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/TaskManager.h"
#include "platform/upnp/UpnpEngine.h"
#include "server/ServerLog.h"
#include "server/ServerObjects.h"
#include "server/ServerParts.h"

CServerObjects::CServerObjects()
    : taskManager(std::make_unique<tsm::upnp::TaskManager>(std::numeric_limits<int>::max())),
      engine(std::make_unique<tsm::upnp::UpnpEngine>()) {}

// The task manager goes first: its lookups may still use the others.
CServerObjects::~CServerObjects() { taskManager.reset(); }

CTesmarinMediaServer::CTesmarinMediaServer(bool standardParts) : m_Objects(std::make_unique<CServerObjects>()) {
    if (standardParts) tsm::server::AddStandardParts(*this);
}

CTesmarinMediaServer::~CTesmarinMediaServer() {
    // Pieces that are still up (a server destroyed without its Stop) end before the objects they use.
    StopStartedParts();
}

CDevices* CTesmarinMediaServer::GetDevices() { return m_Objects->devices.get(); }

CThreadTranscoders* CTesmarinMediaServer::GetThreadTranscoders() { return m_Objects->transcoders.get(); }

CThreadWatchMutex* CTesmarinMediaServer::GetWatchMutex() { return m_Objects->eventWatcher.get(); }

tsm::upnp::TaskManager* CTesmarinMediaServer::GetTaskManager() { return m_Objects->taskManager.get(); }

void CTesmarinMediaServer::TriggerMutex(uint32_t index) { CThreadWatchMutex::TriggerMutex(static_cast<int>(index)); }

void CTesmarinMediaServer::WatchMutexCallback(uint32_t index) {
    if (CMediaServerDevices* devices = m_Objects->publishedMediaServers.load()) devices->WatchMutexCallback(index);
}

void CTesmarinMediaServer::ResumeFromStandby() {
    if (CMediaServerDevices* devices = m_Objects->publishedMediaServers.load()) devices->ResumeFromStandby();
}

CTesmarinMediaServer& CTesmarinMediaServer::Instance() {
    static CTesmarinMediaServer server;
    return server;
}

void CTesmarinMediaServer::AddPart(ServerPartPlace place, std::unique_ptr<CServerPart> part) {
    m_Parts.push_back(Slot{place, std::move(part)});
    std::stable_sort(m_Parts.begin(), m_Parts.end(),
                     [](const Slot& a, const Slot& b) { return a.place.start < b.place.start; });
}

void CTesmarinMediaServer::SignalStop() {
    if (m_StopEvent) m_StopEvent->Set();
}

void CTesmarinMediaServer::SetWaitsForTesting(int tryMs, int stopTimeoutMs) {
    m_TryMs = tryMs;
    m_StopTimeoutMs = stopTimeoutMs;
}

bool CTesmarinMediaServer::Start() {
    m_StopEvent = std::make_unique<tsm::Event>(true, false);
    CTranscoder::SetWaitsCancelled(false);
    // FFmpeg's libraries load when an analysis first needs them, after the start:
    // the dynamic loader would hold up its thread starts and the first answers.
    // Analyses of the start wait for the release, so a stop never comes before it.
    CFFmpegHelper::HoldFirstLoad();
    for (Slot& slot : m_Parts) {
        if (!slot.part->Start()) {
            CFFmpegHelper::ReleaseFirstLoad();
            // Threads, connections and devices of a half-started server must not
            // outlive it: the process would end with them still at work.
            SERVER_LOG(SEVERE, "CTesmarinMediaServer::Start", "Start failed at: %s", slot.part->Name());
            StopStartedParts();
            return false;
        }
        m_Started.push_back(&slot);
    }
    CFFmpegHelper::ReleaseFirstLoad();
    return true;
}

void CTesmarinMediaServer::Stop() { StopStartedParts(); }

void CTesmarinMediaServer::StopStartedParts() {
    CTranscoder::SetWaitsCancelled(true);
    std::vector<Slot*> started;
    started.swap(m_Started);
    std::stable_sort(started.begin(), started.end(),
                     [](const Slot* a, const Slot* b) { return a->place.stop < b->place.stop; });
    for (Slot* slot : started) slot->part->Stop();
}
