#include "desktop/Widgets/WorkerProgress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <memory>
#include <thread>

#include "desktop/Base/Msg.h"

namespace {
constexpr int kRefreshMs = 50;
constexpr unsigned kCancel = 335;
}  // namespace

bool CWorkerProgress::Run(QWidget* parent, const QString& label, const Work& work) {
    QProgressDialog dialog(label, QString::fromStdString(CMsg(kCancel).Text()), 0, 0, parent);
    dialog.setObjectName("WorkerProgress");
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Shown at once: until it shows, a second click could start the work again.
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    auto progress = std::make_shared<Progress>();

    QEventLoop loop;
    std::atomic<bool> ended{false};
    std::thread worker([&work, progress, &ended] {
        work(*progress);
        ended.store(true);
    });
    // The dialog follows the work from the window's thread; nothing crosses threads but atomics.
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&] {
        if (ended.load()) return loop.quit();
        if (dialog.wasCanceled()) return progress->m_Cancelled.store(true);
        const auto total = static_cast<int>(progress->m_Total.load());
        if (dialog.maximum() != total) dialog.setMaximum(total);
        dialog.setValue(static_cast<int>(progress->m_Done.load()));
    });
    refresh.start(kRefreshMs);
    dialog.setValue(0);
    loop.exec();
    worker.join();
    return !progress->Cancelled();
}
