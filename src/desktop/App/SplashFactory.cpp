/*
 * Keeps one splash window between Create and Close; outside that span the text setters do nothing.
 */
#include "desktop/App/SplashFactory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

CSplashFactory::~CSplashFactory() { Close(nullptr); }

bool CSplashFactory::Create(bool show) {
    m_Show = show;
    m_Window = std::make_unique<CDlgSplashWindow>();
    // An 800 by 600 area at 0,0 has its centre at 399,299; a 400 by 200 splash has 199,99, so it
    // moves to 200,200.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_Window->move(screen->availableGeometry().center() - m_Window->rect().center());
    if (show) {
        m_Window->show();
        Flush();
    }
    return true;
}

void CSplashFactory::SetTexts(const QString& title, const QString& subtitle, const QString& status) {
    if (!m_Window) return;
    m_Window->SetTexts(title, subtitle, status);
    Flush();
}

void CSplashFactory::SetStatusText(const QString& status) {
    if (!m_Window) return;
    m_Window->SetStatusText(status);
    Flush();
}

void CSplashFactory::Flush() {
    if (m_Show) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A second call returns false and does not activate the window, so the destructor may follow an
// earlier Close.
bool CSplashFactory::Close(QWidget* activate) {
    if (!m_Window) return false;
    m_Window->hide();
    m_Window.reset();
    if (activate) {
        activate->raise();
        activate->activateWindow();
    }
    return true;
}
