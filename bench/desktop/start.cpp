// The desktop program's start as the user meets it: the real program (the
// program's own main with a probe that reports when it is usable, see
// UsableProbe.cpp) started afresh for each run on the generated library, timed
// from the exec to its event loop's first wait with the main window painted,
// after the instance lock, the configuration, library and helper databases,
// the device file, the folder tree, the library's threads and the UPnP engine.
// Every run is printed, then the worst against the target. Run it through
// run-start.sh (a network namespace of its own, offscreen or under Xvfb).
//   bench_desktop_start [--runs N] [--files N] [--folders N] [--smoke]
// TSM_BENCH_LIBRARY=<folder> keeps the library (made here when missing).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "DesktopBenchLibrary.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"

extern char** environ;

namespace {

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
    double usableMs = -1;
    double rssMb = -1;
    int threads = 0;
    int status = -1;
};

// One start of the program with settings of its own; its report read from a pipe.
Run StartOnce(const std::string& program) {
    Run run;
    char settings[] = "/tmp/tsmbench-settings-XXXXXX";
    if (!mkdtemp(settings)) return run;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return run;
    // The child keeps its end past the exec: a copy without close-on-exec.
    const int childEnd = ::fcntl(report[1], F_DUPFD, 10);
    ::setenv("XDG_CONFIG_HOME", settings, 1);
    ::setenv("TSM_BENCH_REPORT_FD", std::to_string(childEnd).c_str(), 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const long long exec = MonotonicNs();
    const int spawned = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);
    ::close(childEnd);
    ::close(report[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
        ::close(report[0]);
        return run;
    }
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(report[0]);
    // The program ends by itself after its report; a minute is far beyond any start.
    const long long deadline = MonotonicNs() + 60000000000LL;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (MonotonicNs() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(10000);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream fields(text);
    std::string word;
    long long usable = 0, rssKb = 0;
    while (fields >> word) {
        if (word == "usable") fields >> usable;
        if (word == "rss_kb") fields >> rssKb;
        if (word == "threads") fields >> run.threads;
    }
    if (usable > 0) run.usableMs = static_cast<double>(usable - exec) / 1e6;
    run.rssMb = static_cast<double>(rssKb) / 1024.0;
    std::filesystem::remove_all(settings);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    const DesktopBenchLibrary::Shape shape = DesktopBenchLibrary::FromArguments(argc, argv, smoke);
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    const char* program = std::getenv("TSM_BENCH_DESKTOP_PROGRAM");
    if (!program || !*program) {
        std::fprintf(stderr, "TSM_BENCH_DESKTOP_PROGRAM names the program with the probe (run-start.sh sets it)\n");
        return 2;
    }
    bool keep = false;
    std::string folder;
    {
        QCoreApplication app(argc, argv);
        folder = DesktopBenchLibrary::UseFolder("start", keep);
        DesktopBenchLibrary::Make(shape);
        CDB::ReleaseDB(true);
        CDBHelper::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    }
    std::printf("library: %d files, %d folders, in %s\n", shape.files, shape.folders, folder.c_str());

    std::vector<double> usable;
    bool allReported = true;
    for (int i = 0; i < runs; ++i) {
        const Run run = StartOnce(program);
        std::printf("run %d: usable %.0f ms after exec, RSS %.0f MB, %d threads, exit status %d\n", i + 1, run.usableMs,
                    run.rssMb, run.threads, run.status);
        std::fflush(stdout);
        const bool reported = run.usableMs >= 0 && run.status == 0;
        allReported &= reported;
        usable.push_back(reported ? run.usableMs : 1e9);
    }
    tsm::bench::Report("main window usable after exec (worst run)", *std::max_element(usable.begin(), usable.end()),
                       1500, "ms");
    if (!keep) std::filesystem::remove_all(folder);
    // A smoke run judges no figure, only that every start reported and ended well.
    return allReported && (smoke || tsm::bench::Failures() == 0) ? 0 : 1;
}
