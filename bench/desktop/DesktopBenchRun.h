#pragma once
// What the desktop's view benchmarks share beyond the library: figures from a
// process that has done nothing else (a library just written is read again by a
// fresh process), the paints of the media list timed as the event loop runs
// them, and the first scroll over rows never shown, as the wheel scrolls.

#include <QApplication>
#include <QElapsedTimer>
#include <set>
#include <string>
#include <vector>

#include "DesktopBenchLibrary.h"

class CTesmarinMediaView;
class QWidget;

namespace tsm::bench {

// When this process wrote the library, starts the benchmark again in a fresh
// process on it (a temporary library is named to the new process and removed by
// it) and returns its exit status; -1 when the figures are to be taken here.
int RunAgainFreshIfMade(bool made, const std::string& folder, bool keep, char** argv);
// True in a process started by RunAgainFreshIfMade for a temporary library.
bool RemovesLibrary();

// The library of a run, as its arguments shape it ("--files N", "--folders N", "--smoke"):
// found and opened, or written and the benchmark started again fresh on it, whose exit
// status `rerun` then is (-1: the figures are to be taken here). Made after the application.
struct BenchLibrary {
    DesktopBenchLibrary::Shape shape;
    bool smoke = false;
    bool keep = false;
    std::string folder;
    long long all = 0;  // the folder holding every file
    int rerun = -1;
};
BenchLibrary OpenBenchLibrary(int argc, char** argv);

// The calling thread's processor time: on a busy machine the wall time is mostly waiting for a processor.
double ThreadCpuMs();

// The application, timing each paint of one widget (milliseconds, in order).
class PaintTimingApplication : public QApplication {
public:
    PaintTimingApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
    void Watch(QWidget* widget) { m_Watched = widget; }
    std::vector<double> TakePaints();

private:
    QWidget* m_Watched = nullptr;
    std::vector<double> m_Paints;
};

struct ScrollFigures {
    int notches = 0;
    int rows = 0;              // rows that came into view
    int distinctPictures = 0;  // distinct stored pictures among them
    int rowsWithPicture = 0;
    std::vector<double> frames;     // per notch: the wheel event until the list has painted it
    std::vector<double> framesCpu;  // the interface thread's processor time of each (the load leaves it out)
    std::vector<double> paints;     // every paint of the list meanwhile, the pictures' arrivals included
};

// The wheel's three rows a notch, `notches` notches from the top, one every 16 ms
// (a quick flick); between notches the event loop runs as it would for the user.
ScrollFigures FirstScroll(PaintTimingApplication& app, CTesmarinMediaView& list, int notches);

double Percentile(std::vector<double> values, double part);

}  // namespace tsm::bench
