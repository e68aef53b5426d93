#include "server/ServerEntry.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DBFuncs.h"
#include "platform/os/IdleHeapTrim.h"
#include "platform/os/ServerInstance.h"
#include "platform/os/ServiceNotify.h"
#include "platform/os/StopSignals.h"
#include "platform/runtime/StringUtil.h"
#include "server/ExecutablePath.h"
#include "server/ServerLog.h"
#include "server/ServerLogging.h"
#include "server/Service.h"
#include "server/TesmarinMediaServer.h"

namespace {

using tsm::str::EqualsNoCase;

// Heap arenas of the whole process. A thread per HTTP connection, the queues' workers
// and their analysis threads would make dozens (up to eight per core), each keeping
// its own free pages. Eight still serve the 8-connection Browse load at full speed;
// four made it a third slower (measured).
constexpr int kHeapArenas = 8;
// The C library's own starting thresholds, kept from moving: with them fixed, a first
// round of Browse runs left the server 3 MiB larger instead of 5-6 MiB, a second one
// 0.3 % instead of 3-5 %, at the same rates; with the threads' arenas' tops given back
// at the idle trim too (FixHeapThresholds), under 1 MiB (measured).
constexpr int kHeapThresholdBytes = 128 * 1024;

// The verb's exit code, or -1 when the argument names no verb.
int RunVerb(const std::string& verb, const std::string& argument) {
    CTesmarinMediaServer& server = CTesmarinMediaServer::Instance();
    if (EqualsNoCase(verb, "install")) return SvcInstall();
    if (EqualsNoCase(verb, "uninstall")) {
        server.ServiceStop();
        return SvcUninstall();
    }
    if (EqualsNoCase(verb, "stopasadmin")) {
        server.ServiceStopAsAdmin();
        return 0;
    }
    if (EqualsNoCase(verb, "deletefiles")) {
        server.DeleteFiles();
        return 0;
    }
    if (EqualsNoCase(verb, "start")) return server.ServiceStart();
    if (EqualsNoCase(verb, "stop")) {
        server.ServiceStop();
        return 0;
    }
    if (EqualsNoCase(verb, "firewall")) return server.OpenFirewall();
    if (EqualsNoCase(verb, "update")) return SvcSetDACL();
    if (EqualsNoCase(verb, "setrunauto")) return server.ServiceSetRunAuto();
    if (EqualsNoCase(verb, "setrunmanual")) return server.ServiceSetRunManual();
    if (EqualsNoCase(verb, "is64bit")) return 64;
    if (EqualsNoCase(verb, "movedbs")) return server.MoveDBs(argument);
    return -1;
}

int Fail(int code) {
    SvcLogError("_tmain", static_cast<unsigned long>(code));
    return code;
}

// The console run: the stop signals, once taken, set the stop event.
int RunInConsole(CTesmarinMediaServer& server) {
    if (!server.Start()) return Fail(4);
    while (!server.GetStopEvent()->Wait(0)) {
        const int signal = tsm::os::WaitForStopSignal(250);
        if (signal) {
            SERVER_LOG(INFO, "ConsoleCtrlHandler", "Request: 0x%X", static_cast<unsigned>(signal));
            server.SignalStop();
        }
    }
    server.Stop();
    return 0;
}

}  // namespace

int TesmarinMediaServerMain(int argc, char** argv) {
    SetExecutablePath(argc > 0 && argv[0] ? argv[0] : "");
    const std::string first = argc > 1 && argv[1] ? argv[1] : "";
    const std::string second = argc > 2 && argv[2] ? argv[2] : "";
    if (argc > 1) {
        const int code = RunVerb(first, second);
        if (code >= 0) return code;
    }

    tsm::os::LimitHeapArenas(kHeapArenas);
    tsm::os::FixHeapThresholds(kHeapThresholdBytes);
    // Before any thread exists: every thread inherits the blocked stop signals,
    // so only the waits below take them.
    if (!tsm::os::BlockStopSignals()) {
        SERVER_LOG(SEVERE, "_tmain", "Unable to install handler!");
        return Fail(6);
    }
    CDBFuncs::SetLocale();
    const std::string logsFolder = CDBConfig::GetLogsPath();
    CDBConfig* config = CDBConfig::GetDB(true, false);
    if (!config || !config->GetConnection()) return Fail(5);
    CTesmarinMediaServer& server = CTesmarinMediaServer::Instance();
    server.SetLoggingEnabled(config->GetLogging());
    const bool expanded = EqualsNoCase(second, "expandedlog");
    if (expanded) server.SetLoggingEnabled(true);
    CDBConfig::ReleaseDB(false);

    using tsm::server::RunLogging;
    const RunLogging logging =
        !server.IsLoggingEnabled() ? RunLogging::kOff : (expanded ? RunLogging::kExpanded : RunLogging::kNormal);
    tsm::server::ConfigureRunLogging(logging, logsFolder, std::time(nullptr));
    tsm::server::LogStartBanner();
    SERVER_LOG(INFO, "_tmain", "Version: %s, %s %s", CDBFuncs::GetFileVersionUTF8().c_str(),
               GetExecutablePath().c_str(), " (64 bits)");

    CDBConfig::GetDB(true, true);
    // One server per library: the lock also tells the desktop program and the
    // stop verb that a server runs on this data folder, and which process it is.
    tsm::os::ServerInstance instance(CDBConfig::GetDBPath());
    int lockError = 0;
    if (!instance.Acquire(&lockError)) {
        pid_t holder = 0;
        if (tsm::os::ServerInstance::IsRunning(CDBConfig::GetDBPath(), &holder)) {
            SERVER_LOG(SEVERE, "_tmain", "Another server (process %d) already runs on the data folder %s",
                       static_cast<int>(holder), CDBConfig::GetDBPath().c_str());
            // Said on the console too: with logging off the log keeps nothing.
            std::fprintf(stderr, "Another server (process %d) already runs on the data folder %s\n",
                         static_cast<int>(holder), CDBConfig::GetDBPath().c_str());
        } else {
            SERVER_LOG(SEVERE, "_tmain", "Cannot lock the data folder %s (%d)", CDBConfig::GetDBPath().c_str(),
                       lockError);
        }
        return Fail(8);
    }
    server.SetServiceMode(true);
    if (argc > 1) {
        SERVER_LOG(INFO, "_tmain", "Running with command line parameter: %s", first.c_str());
        if (EqualsNoCase(first, "foreground")) server.SetServiceMode(false);
    }

    int result = 0;
    if (server.IsServiceMode()) {
        if (!tsm::os::IsStartedByServiceManager()) {
            SERVER_LOG(SEVERE, "_tmain", "StartServiceCtrlDispatcher");
            result = Fail(7);
        } else {
            result = tsm::server::SvcMain();
            if (result != 0) Fail(result);
        }
    } else {
        result = RunInConsole(server);
        if (result != 0) return result;
    }
    tsm::server::LogEndBanner();
    server.CloseStopEvent();
    return result;
}
