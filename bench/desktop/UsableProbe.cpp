// Linked into the desktop program's own main (src/desktop/Main.cpp) for the start
// benchmark: it reports, on the descriptor TSM_BENCH_REPORT_FD names, the moment
// the program is usable, that is when its event loop first waits for input with
// the main window painted. The loop waits only after the start-up has returned
// (the splash's passes never wait), so by then the library's threads and the
// UPnP engine run. Then it ends the program as the user would, through the
// event loop's end. The report: "usable <CLOCK_MONOTONIC ns> rss_kb <n> threads <n>".
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>

#include "desktop/MainFrame/MainFrame.h"

namespace {

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long StatusValue(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size()));
    return -1;
}

class UsableProbe : public QObject {
public:
    explicit UsableProbe(int fd) : QObject(QCoreApplication::instance()), m_Fd(fd) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_Watching) Watch();
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            if (window && window->objectName() == QLatin1String(CMainFrame::kObjectName)) m_Painted = true;
        }
        return false;
    }

private:
    void Watch() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) return;
        m_Watching = true;
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!m_Painted || m_Reported) return;
            m_Reported = true;
            const long long at = MonotonicNs();
            const std::string line = "usable " + std::to_string(at) + " rss_kb " +
                                     std::to_string(StatusValue("VmRSS:")) + " threads " +
                                     std::to_string(StatusValue("Threads:")) + "\n";
            if (::write(m_Fd, line.data(), line.size()) < 0) std::perror("report");
            ::close(m_Fd);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        });
    }

    int m_Fd;
    bool m_Watching = false;
    bool m_Painted = false;
    bool m_Reported = false;
};

void InstallUsableProbe() {
    const char* fd = std::getenv("TSM_BENCH_REPORT_FD");
    if (fd && *fd) new UsableProbe(std::atoi(fd));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallUsableProbe)
