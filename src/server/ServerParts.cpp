#include "server/ServerParts.h"

#include <memory>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "mediaserver/DBMediaServer.h"
#include "platform/os/IdleHeapTrim.h"
#include "platform/os/LibraryPageOut.h"
#include "platform/runtime/StringPool.h"
#include "server/ServerLog.h"
#include "server/TesmarinMediaServer.h"

namespace tsm::server {

namespace {

// The calling thread's library connection; at the end, every thread's connection
// to all three files.
class MainDatabasePart : public CServerPart {
public:
    const char* Name() const override { return "main database"; }
    bool Start() override {
        CDB* db = CDB::GetDB(true);
        return db && db->GetConnection();
    }
    void Stop() override {
        CDB::ReleaseDB(true);
        CDBHelper::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    }
};

// The helper connection; at the end, work that was claimed but not finished goes
// back to waiting, so the next run (of either program) takes it up again.
class HelperDatabasePart : public CServerPart {
public:
    const char* Name() const override { return "helper database"; }
    bool Start() override {
        CDBHelper* db = CDBHelper::GetDB(true);
        return db && db->GetConnection();
    }
    void Stop() override {
        if (CDBHelper* db = CDBHelper::GetDB(true)) db->ResetProcessingItems();
    }
};

class ConfigurationPart : public CServerPart {
public:
    const char* Name() const override { return "configuration"; }
    bool Start() override {
        CDBConfig::GetDB(true, false);
        return true;
    }
    void Stop() override {}
};

class PictureLibraryPart : public CServerPart {
public:
    const char* Name() const override { return "picture library"; }
    bool Start() override {
        CImageHelper::InitialiseLibrary();
        return true;
    }
    void Stop() override { CImageHelper::DeInitialiseLibrary(); }
};

// Renderers match on the Server and User-Agent texts byte for byte.
class UserAgentPart : public CServerPart {
public:
    const char* Name() const override { return "user agent"; }
    bool Start() override {
        CDBMediaServer::InstallServerText();
        return true;
    }
    void Stop() override {}
};

// Container changes recorded before this start belong to no subscriber of this run.
class UpdateIdsPart : public CServerPart {
public:
    const char* Name() const override { return "update ids"; }
    bool Start() override {
        if (CDBHelper* db = CDBHelper::GetDB(true)) db->ClearUpdateIDs();
        return true;
    }
    void Stop() override {}
};

// What a scan or a burst of requests freed goes back to the system once the server
// is quiet again (the trim alone: cheap, and costless to the next request).
//
// After a second of quiet, what the server holds for the next request goes too:
// the connections the threads of a burst left parked, the buffers its answers were
// built in, and the pages of the libraries an analysis loaded. A renderer browsing
// on, a request now and then, finds one connection of each file waiting: opened
// afresh once the rest is freed, on a thread of its own, so that its schema and
// statements lie together rather than one kept block on each page the burst used
// (which kept those pages). A scan that waits for its helper programs leaves the
// libraries mapped by them, which keeps their pages.
void ReleaseIdleMemory() {
    tsm::os::ReleaseOnPassingThread([] {
        CDB::CloseParkedConnections(0);
        CDBHelper::CloseParkedConnections(0);
        CDBConfig::CloseParkedConnections(0);
        tsm::str::StringPool::Shared().Clear();
    });
    // Parked when the thread ends.
    tsm::os::ReleaseOnPassingThread([] {
        CDB::GetDB(true);
        CDBHelper::GetDB(true);
        CDBConfig::GetDB(true, false);
    });
    tsm::os::PageOutLibrariesLoadedLater();
    tsm::os::TrimHeap();
}
constexpr tsm::os::IdleHeapTrim::Settings kIdleRelease{250, 0.05, 100, 4};

class HeapTrimPart : public CServerPart {
public:
    const char* Name() const override { return "idle heap trim"; }
    bool Start() override {
        if (m_Trim.Start() && m_Release.Start()) return true;
        SERVER_LOG(SEVERE, "CTesmarinMediaServer::Start", "Unable to start the idle heap trim");
        m_Trim.Stop();
        return false;
    }
    void Stop() override {
        m_Release.Stop();
        m_Trim.Stop();
    }

private:
    tsm::os::IdleHeapTrim m_Trim;
    tsm::os::IdleHeapTrim m_Release{kIdleRelease, ReleaseIdleMemory};
};

}  // namespace

void AddStandardParts(CTesmarinMediaServer& server) {
    server.AddPart(place::kMainDatabase, std::make_unique<MainDatabasePart>());
    server.AddPart(place::kHelperDatabase, std::make_unique<HelperDatabasePart>());
    AddThreadParts(server);
    server.AddPart(place::kConfiguration, std::make_unique<ConfigurationPart>());
    server.AddPart(place::kPictureLibrary, std::make_unique<PictureLibraryPart>());
    server.AddPart(place::kUserAgent, std::make_unique<UserAgentPart>());
    AddNetworkParts(server);
    server.AddPart(place::kUpdateIds, std::make_unique<UpdateIdsPart>());
    server.AddPart(place::kHeapTrim, std::make_unique<HeapTrimPart>());
}

}  // namespace tsm::server
