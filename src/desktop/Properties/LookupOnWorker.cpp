#include "desktop/Properties/LookupOnWorker.h"

#include <QApplication>
#include <QEventLoop>
#include <thread>

#include "desktop/Base/WaitCursor.h"

namespace tsm::properties {

void RunLookupOnWorker(const std::function<void()>& lookup) {
    const CWaitCursor wait;
    QEventLoop loop;
    std::thread worker([&] {
        lookup();
        // Queued, so a quit posted before exec() starts is still seen by it.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

}  // namespace tsm::properties
