#pragma once
// What the application object needs of the program's main window. The window
// lies above the application object (it is made of every pane and dialog), so
// main hands the application a factory of it: the application owns the window
// and drives its start and end without knowing its class.

#include <functional>
#include <memory>

class CLanguageSupport;
class QWidget;

class IMainWindow {
public:
    virtual ~IMainWindow() = default;

    virtual QWidget* Widget() = 0;
    // The window's, the devices view's and the remote player's devices view's
    // message handles (null while absent).
    virtual void* Handle() const = 0;
    virtual void* DevicesViewHandle() const = 0;
    virtual void* PlayerDevicesViewHandle() const = 0;

    virtual void SetLanguageSupport(CLanguageSupport* language) = 0;
    // Fills the tree and the panes; false: the window cannot be shown.
    virtual bool InitialPopulate() = 0;
    virtual void Activate() = 0;
    // Restores the saved placement (minimized: keep it minimized); false when none was saved.
    virtual bool LoadPlacement(bool minimized) = 0;
    virtual void SavePlacement() = 0;
    // Sends the window to the notification area, where the desktop has one.
    virtual void MinimizeToTray() = 0;
};

using MainWindowFactory = std::function<std::unique_ptr<IMainWindow>()>;
