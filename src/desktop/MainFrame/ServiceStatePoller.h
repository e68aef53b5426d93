#pragma once
// The server service's state for the GUI: the service manager's answer comes
// over the system bus and may be slow, so the question is asked off the GUI
// thread and at most once a second; the GUI reads the last answer (unknown until
// the first one arrives) and hears of each answer that differs from the one
// before (StateChanged, at the next second's look).

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "desktop/Base/ServerRunState.h"

class CServiceStatePoller : public QObject {
    Q_OBJECT
public:
    using Query = std::function<int()>;
    explicit CServiceStatePoller(Query query, QObject* parent = nullptr);
    ~CServiceStatePoller() override;

    int State() const { return m_Shared->state.load(); }
    // Tells a new answer, then asks again unless a question is still running.
    void Refresh();

signals:
    void StateChanged(int state);

private:
    struct Shared {
        std::atomic<int> state{tsm::desktop::kServerStateUnknown};
        std::atomic<bool> busy{false};
    };
    Query m_Query;
    // Shared with a running question, which may end after this object.
    std::shared_ptr<Shared> m_Shared;
    int m_Told = -1;
    QTimer m_Timer;
};
