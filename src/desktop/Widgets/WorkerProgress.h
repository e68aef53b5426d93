#pragma once
// Long work (stopping the server, moving a folder, deleting files) runs on a thread
// of its own while a progress dialog over the window shows it: the window's thread
// keeps painting and answering. Cancel raises a flag the work reads between its
// steps; Run returns once the work has ended, cancelled or not.
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>

class QWidget;

class CWorkerProgress {
public:
    // What the work sees: the cancel flag and where to report how far it is (any thread).
    class Progress {
    public:
        bool Cancelled() const { return m_Cancelled.load(); }
        void Report(std::size_t done, std::size_t total) {
            m_Done.store(done);
            m_Total.store(total);
        }

    private:
        friend class CWorkerProgress;
        std::atomic<bool> m_Cancelled{false};
        std::atomic<std::size_t> m_Done{0}, m_Total{0};
    };
    using Work = std::function<void(Progress&)>;

    // False when the user cancelled. The dialog is named "WorkerProgress".
    static bool Run(QWidget* parent, const QString& label, const Work& work);
};
