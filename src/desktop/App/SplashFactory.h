#pragma once
// Owns the splash while the program starts. Widgets live on the GUI thread only,
// so the splash is painted there: every text change repaints at once and runs the
// pending events (no user input) so the window shows the progress while start-up
// goes on.

#include <QPointer>
#include <QString>
#include <memory>

#include "desktop/App/DlgSplashWindow.h"

class QWidget;

class CSplashFactory {
public:
    ~CSplashFactory();

    // Makes the splash window, shown or hidden; true when it exists.
    bool Create(bool show);
    void SetTexts(const QString& title, const QString& subtitle, const QString& status);
    void SetStatusText(const QString& status);
    // The splash window, or null when there is none.
    CDlgSplashWindow* GetSplashWnd() const { return m_Window.get(); }
    bool IsShown() const { return m_Show; }
    // Closes the splash and activates the window (when given); false without a splash.
    bool Close(QWidget* activate = nullptr);

private:
    void Flush();

    std::unique_ptr<CDlgSplashWindow> m_Window;
    bool m_Show = false;
};
