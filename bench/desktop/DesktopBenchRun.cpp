/*
 * Opens or writes the library of a run, replaces the process after writing one, and times the
 * media list as it scrolls. FirstScroll drives the list with wheel events while the application
 * object times each paint of the watched viewport, so it has to run on the interface thread.
 * Percentile reduces collected times to one figure.
 */
#include "DesktopBenchRun.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/Report/ReportRecord.h"

namespace tsm::bench {

namespace {
constexpr const char* kRemoveLibrary = "TSM_BENCH_REMOVE_LIBRARY";
}  // namespace

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

BenchLibrary OpenBenchLibrary(int argc, char** argv) {
    BenchLibrary library;
    library.shape = DesktopBenchLibrary::FromArguments(argc, argv, library.smoke);
    library.folder = DesktopBenchLibrary::UseFolder("desktop", library.keep);
    bool made = false;
    library.all = DesktopBenchLibrary::Make(library.shape, &made);
    if (made) {
        // This comes back only when the restart failed, and rerun is then 2.
        library.rerun = RunAgainFreshIfMade(made, library.folder, library.keep, argv);
        return library;
    }
    std::printf("library: %d files, %d folders, in %s (found)\n", library.shape.files, library.shape.folders,
                library.folder.c_str());
    return library;
}

int RunAgainFreshIfMade(bool made, const std::string& folder, bool keep, char** argv) {
    if (!made) return -1;
    // The new process opens the library as written: every connection of this one closed first.
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
    std::printf("library written by this process: the figures come from a fresh one\n");
    // Output still buffered would be lost when execv replaces the process.
    std::fflush(stdout);
    ::setenv("TSM_BENCH_LIBRARY", folder.c_str(), 1);
    // The new process finds TSM_BENCH_LIBRARY set, as for a library that is to stay; this second
    // variable tells it that the folder is temporary.
    if (!keep) ::setenv(kRemoveLibrary, "1", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("execv");
    return 2;
}

bool RemovesLibrary() {
    const char* remove = std::getenv(kRemoveLibrary);
    return remove && *remove == '1';
}

bool PaintTimingApplication::notify(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::Paint || receiver != m_Watched) return QApplication::notify(receiver, event);
    QElapsedTimer clock;
    clock.start();
    const bool handled = QApplication::notify(receiver, event);
    m_Paints.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    return handled;
}

// Swapping leaves m_Paints empty, so each call returns only the paints since the one before.
std::vector<double> PaintTimingApplication::TakePaints() {
    std::vector<double> paints;
    paints.swap(m_Paints);
    return paints;
}

ScrollFigures FirstScroll(PaintTimingApplication& app, CTesmarinMediaView& list, int notches) {
    ScrollFigures figures;
    QWidget* viewport = list.viewport();
    QScrollBar* bar = list.verticalScrollBar();
    const int step = 3 * CTesmarinMediaView::kRowHeight;
    // A bar maximum of 1,000 and a step of 60 allow 16 notches, so that each notch can scroll a
    // full step.
    figures.notches = std::min(notches, bar->maximum() / std::max(1, step));
    app.Watch(viewport);
    QCoreApplication::processEvents();
    // Drops the paints that were pending before the first notch.
    app.TakePaints();
    const QPointF inside(viewport->width() / 2.0, viewport->height() / 2.0);
    for (int notch = 0; notch < figures.notches; ++notch) {
        QElapsedTimer tick;
        tick.start();
        const double cpuBefore = ThreadCpuMs();
        // An angle delta of -120 is one notch downwards. sendEvent delivers it at once and
        // processEvents lets the repaint follow, so the frame time covers both but not the wait
        // for the next tick.
        QWheelEvent wheel(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QCoreApplication::processEvents();
        figures.frames.push_back(static_cast<double>(tick.nsecsElapsed()) / 1e6);
        figures.framesCpu.push_back(ThreadCpuMs() - cpuBefore);
        while (tick.elapsed() < 16) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // The pictures still on their way arrive and are painted too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    figures.paints = app.TakePaints();
    app.Watch(nullptr);

    // rowAt gives -1 when the rows end above the viewport's bottom edge; the model's last row is
    // then taken. For an empty model that is -1 too, and the loop below does not run.
    const int lastRow =
        list.rowAt(viewport->height() - 1) >= 0 ? list.rowAt(viewport->height() - 1) : list.model()->rowCount() - 1;
    std::set<long long> pictures;
    const auto* model = list.Model();
    for (int row = 0; row <= lastRow; ++row) {
        const CReportRecord* record = model->Record(row);
        const CDBItemFile* file = record ? record->File() : nullptr;
        ++figures.rows;
        if (file && file->ThumbnailID > 0) {
            ++figures.rowsWithPicture;
            pictures.insert(file->ThumbnailID);
        }
    }
    figures.distinctPictures = static_cast<int>(pictures.size());
    return figures;
}

// Takes the value at the rounded-down position without interpolating: for 10 values and part 0.95,
// 0.95 * 9 = 8.55 gives index 8, the ninth smallest. part must lie in 0 to 1. Only the copy is
// sorted.
double Percentile(std::vector<double> values, double part) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(part * static_cast<double>(values.size() - 1))];
}

}  // namespace tsm::bench
