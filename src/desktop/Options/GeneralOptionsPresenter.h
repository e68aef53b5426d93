#pragma once
// The General page's values and rules without widgets: the desktop program's
// start, minimise and close behaviour, version check, colour theme and layout
// lock in the "Settings" section, its start-up entry, and the two resets, which
// act at once and raise the sheet's flags.
#include <functional>
#include <string>
#include <vector>

class CGeneralOptionsPresenter {
public:
    struct Values {
        bool autostart = false;
        bool showSplash = true;
        bool startMinimized = false;
        bool minimizeOnClose = false;
        bool minimizeToTray = false;
        bool alwaysShowTray = true;
        bool checkForUpdates = true;
        int theme = 0;
        bool lockLayout = false;
    };
    // Shows a theme at once (the main window's theme setter).
    using ThemePreview = std::function<void(int theme)>;

    // `program` is the path the start-up entry names.
    CGeneralOptionsPresenter(std::string program, ThemePreview preview);

    static std::vector<std::string> ThemeNames();

    const Values& Get() const { return m_Values; }
    Values& Edit() { return m_Values; }
    bool MinimizeOnCloseEnabled() const { return m_Values.alwaysShowTray; }

    void OnAlwaysShowTrayClicked(bool ticked);
    void OnThemeChanged(int theme);
    // Each returns after deleting the saved state; the caller raises the sheet's flag.
    void OnResetLayout();
    void OnResetColumns();
    void OnOK();

private:
    std::string m_Program;
    ThemePreview m_Preview;
    Values m_Values;
};
