#pragma once
// The main window: for now its title and an empty list of the library; the
// panes, command bars, status bar and tray come with the frame's own work. It
// takes the registered messages posted to it and keeps its placement in the
// settings ("Settings/mainFrame", 44 bytes).

#include <QMainWindow>

class QTreeView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "Tesmarin Media Main Window";

    CMainFrame();
    ~CMainFrame() override;

    // The window handle worker threads post to.
    void* Handle() const { return const_cast<CMainFrame*>(this); }

    // Fills the folder tree and the devices view; true when both are filled.
    bool InitialPopulate();
    // Applies the saved placement (hidden when asked); false when none was applied.
    bool LoadPlacement(bool hidden);
    void SavePlacement();
    // Comes to the front for a second instance of the program.
    void Activate();

    int WelcomeRequests() const { return m_WelcomeRequests; }
    int Activations() const { return m_Activations; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QTreeView* m_List;
    int m_WelcomeRequests = 0;
    int m_Activations = 0;
};
