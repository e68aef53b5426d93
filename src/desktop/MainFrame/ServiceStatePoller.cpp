#include "desktop/MainFrame/ServiceStatePoller.h"

#include <QThreadPool>

CServiceStatePoller::CServiceStatePoller(Query query, QObject* parent)
    : QObject(parent), m_Query(std::move(query)), m_Shared(std::make_shared<Shared>()) {
    m_Timer.setInterval(1000);
    connect(&m_Timer, &QTimer::timeout, this, &CServiceStatePoller::Refresh);
    m_Timer.start();
    Refresh();
}

CServiceStatePoller::~CServiceStatePoller() = default;

void CServiceStatePoller::Refresh() {
    // The answer is told here, on the GUI thread: a question still running when the
    // poller (or the application) has gone posts nothing anywhere.
    if (const int state = State(); state != m_Told) {
        m_Told = state;
        emit StateChanged(state);
    }
    if (m_Shared->busy.exchange(true)) return;
    QThreadPool::globalInstance()->start([shared = m_Shared, query = m_Query] {
        shared->state = query();
        shared->busy = false;
    });
}
