/*
 * Creates the tray icon once a tray is available and remembers the wanted visibility until then.
 * Create either builds the icon or, on request, starts a timer that calls it again.
 */
#include "desktop/MainFrame/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "desktop/Base/DesktopLog.h"

namespace {
constexpr const char* kTrayIconSource = "MainFrm";
}

bool (*CTrayIcon::s_SystemTrayAvailable)() = &QSystemTrayIcon::isSystemTrayAvailable;

CTrayIcon::CTrayIcon(QMenu* menu, QObject* parent) : QObject(parent), m_Menu(menu) {
    m_Retry.setInterval(kRetryMs);
    connect(&m_Retry, &QTimer::timeout, this, [this] {
        // Passes false so a failed attempt cannot restart the countdown. From 60, the sixtieth
        // failure reaches 0 and stops the timer.
        if (Create("CMainFrame::OnCreate", false) || --m_RetriesLeft <= 0) m_Retry.stop();
    });
}

CTrayIcon::~CTrayIcon() = default;

bool CTrayIcon::Create(const char* function, bool retry) {
    if (m_Icon) return true;
    if (!s_SystemTrayAvailable()) {
        // The timer is active during retries, so their failures are not logged again.
        if (!m_Retry.isActive())
            DESKTOP_LOG(SEVERE, kTrayIconSource, function, "Failed to create tray icon, error: %ld", 0L);
        if (retry && !m_Retry.isActive()) {
            m_RetriesLeft = kRetries;
            m_Retry.start();
        }
        return false;
    }
    m_Icon = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    m_Icon->setToolTip("Tesmarin Media");
    m_Icon->setContextMenu(m_Menu);
    connect(m_Icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit Activated();
    });
    // Applies a SetVisible call made before the icon existed.
    m_Icon->setVisible(m_WantVisible);
    return true;
}

void CTrayIcon::SetVisible(bool visible) {
    m_WantVisible = visible;
    if (m_Icon) m_Icon->setVisible(visible);
}

bool CTrayIcon::IsVisible() const { return m_Icon && m_Icon->isVisible(); }
