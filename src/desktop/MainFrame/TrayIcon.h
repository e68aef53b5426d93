#pragma once
// The notification-area icon. Where the desktop has no tray (yet), creation is
// tried again once a second in the background for up to a minute, never holding
// the start; the window then minimises normally, since hiding it without an icon
// would leave no way back.

#include <QObject>
#include <QTimer>
#include <memory>

class QMenu;
class QSystemTrayIcon;

class CTrayIcon : public QObject {
    Q_OBJECT
public:
    CTrayIcon(QMenu* menu, QObject* parent);
    ~CTrayIcon() override;

    // False (logged under `function`) when no icon could be made; with
    // `retry` it is tried again in the background.
    bool Create(const char* function, bool retry);
    bool Exists() const { return m_Icon != nullptr; }
    void SetVisible(bool visible);
    bool IsVisible() const;

    // Whether the desktop has a tray (a test without one answers in its place).
    static bool (*s_SystemTrayAvailable)();

    static constexpr int kRetries = 60;
    static constexpr int kRetryMs = 1000;

signals:
    void Activated();

private:
    QMenu* m_Menu;
    std::unique_ptr<QSystemTrayIcon> m_Icon;
    QTimer m_Retry;
    int m_RetriesLeft = 0;
    bool m_WantVisible = true;
};
