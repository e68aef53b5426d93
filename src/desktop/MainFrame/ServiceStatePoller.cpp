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
    if (m_Shared->busy.exchange(true)) return;
    QThreadPool::globalInstance()->start([shared = m_Shared, query = m_Query] {
        shared->state = query();
        shared->busy = false;
    });
}
