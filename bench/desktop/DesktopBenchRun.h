#pragma once
// What the desktop's view benchmarks share beyond the library: figures from a
// process that has done nothing else (a library just written is read again by a
// fresh process), the paints of the media list timed as the event loop runs
// them, and the first scroll over rows never shown, as the wheel scrolls.

#include <QApplication>
#include <QElapsedTimer>
#include <set>
#include <vector>

class CTesmarinMediaView;
class QWidget;

namespace tsm::bench {

// When this process wrote the library, starts the benchmark again in a fresh
// process on it (a temporary library is named to the new process and removed by
// it) and returns its exit status; -1 when the figures are to be taken here.
int RunAgainFreshIfMade(bool made, const std::string& folder, bool keep, char** argv);
// True in a process started by RunAgainFreshIfMade for a temporary library.
bool RemovesLibrary();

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
