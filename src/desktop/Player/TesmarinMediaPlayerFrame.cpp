#include "desktop/Player/TesmarinMediaPlayerFrame.h"

#include <QSplitter>
#include <QVBoxLayout>

#include "desktop/Player/TesmarinMediaPlayerView.h"

CTesmarinMediaPlayerFrame::CTesmarinMediaPlayerFrame(CTesmarinMediaPlayerDevicesView::Hooks hooks, QWidget* parent)
    : QWidget(parent), m_Splitter(new QSplitter(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("PlayerFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Splitter);
    // The queue view refills from the devices view's selection: the devices view comes first.
    m_Devices = new CTesmarinMediaPlayerDevicesView(std::move(hooks), m_Splitter);
    m_Queue = new CTesmarinMediaPlayerView(m_Splitter);
    m_Splitter->addWidget(m_Devices);
    m_Splitter->addWidget(m_Queue);
    m_Splitter->setSizes({120, 250});
    m_Splitter->setChildrenCollapsible(false);
    setMinimumWidth(50);
}
