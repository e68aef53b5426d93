#include "server/TesmarinMediaServer.h"

#include <algorithm>

#include "server/ServerLog.h"
#include "server/ServerParts.h"

CTesmarinMediaServer::CTesmarinMediaServer(bool standardParts) {
    if (standardParts) tsm::server::AddStandardParts(*this);
}

CTesmarinMediaServer::~CTesmarinMediaServer() = default;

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
    for (Slot& slot : m_Parts) {
        if (!slot.part->Start()) {
            // Threads, connections and devices of a half-started server must not
            // outlive it: the process would end with them still at work.
            SERVER_LOG(SEVERE, "CTesmarinMediaServer::Start", "Start failed at: %s", slot.part->Name());
            StopStartedParts();
            return false;
        }
        m_Started.push_back(&slot);
    }
    return true;
}

void CTesmarinMediaServer::Stop() { StopStartedParts(); }

void CTesmarinMediaServer::StopStartedParts() {
    std::vector<Slot*> started;
    started.swap(m_Started);
    std::stable_sort(started.begin(), started.end(),
                     [](const Slot* a, const Slot* b) { return a->place.stop < b->place.stop; });
    for (Slot* slot : started) slot->part->Stop();
}
