/*
 * Loads the General page's values from the profile, applies the rules between them and saves them
 * on OK. Edits stay in m_Values until OnOK, except that a theme change is previewed at once and
 * the two resets delete their profile sections immediately. The start-up entry is kept apart from
 * these values' profile section and is looked up, written or removed through its own functions.
 */
#include "desktop/Options/GeneralOptionsPresenter.h"

#include "desktop/Base/ColorTheme.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Options/AutostartEntry.h"

namespace profile = tsm::desktop::profile;

namespace {
const QString kSection = "Settings";
// Any nonzero stored number counts as true, so 2 reads like 1.
bool Flag(const char* entry, int defaultValue) { return profile::GetInt(kSection, entry, defaultValue) != 0; }
}  // namespace

CGeneralOptionsPresenter::CGeneralOptionsPresenter(std::string program, ThemePreview preview)
    : m_Program(std::move(program)), m_Preview(std::move(preview)) {
    m_Values.autostart = tsm::options::AutostartExists();
    m_Values.showSplash = Flag("showSplashWhileLoading", 1);
    m_Values.startMinimized = Flag("startMinimized", 0);
    m_Values.minimizeOnClose = Flag("minimizeOnClose", 0);
    m_Values.minimizeToTray = Flag("minimizeToSystemTray", 0);
    m_Values.alwaysShowTray = Flag("alwaysShowTrayIcon", 1);
    m_Values.checkForUpdates = Flag("checkForUpdates", 1);
    m_Values.theme = CColorTheme::Normalize(profile::GetInt(kSection, "colorTheme", 0));
    m_Values.lockLayout = Flag("lockCurrentLayout", 0);
    // Applies the tray rule to stored values too: minimizeOnClose 1 with alwaysShowTrayIcon 0
    // loads as false.
    OnAlwaysShowTrayClicked(m_Values.alwaysShowTray);
}

// The position in this list is the theme number that OnThemeChanged receives, so reordering the
// names would change what a stored colorTheme means.
std::vector<std::string> CGeneralOptionsPresenter::ThemeNames() {
    return {CMsg(782).Text(),  "Office 2000",        "Office XP",          "Office 2003",        "Office 2007",
            "Visual Studio 6", "Visual Studio 2005", "Visual Studio 2008", "Visual Studio 2010", "Windows XP"};
}

void CGeneralOptionsPresenter::OnAlwaysShowTrayClicked(bool ticked) {
    m_Values.alwaysShowTray = ticked;
    // Closing to the tray needs the tray icon.
    if (!ticked) m_Values.minimizeOnClose = false;
}

void CGeneralOptionsPresenter::OnThemeChanged(int theme) {
    m_Values.theme = CColorTheme::Normalize(theme);
    if (m_Preview) m_Preview(m_Values.theme);
}

void CGeneralOptionsPresenter::OnResetLayout() { profile::RemoveSection("DockingPaneLayouts"); }

void CGeneralOptionsPresenter::OnResetColumns() {
    profile::RemoveSection("Settings_MainView");
    profile::RemoveSection("Settings_PlayerView");
}

void CGeneralOptionsPresenter::OnOK() {
    // A ticked box writes the entry even when one exists, using the path given to this object; an
    // unticked one removes only an entry that is there.
    if (m_Values.autostart)
        tsm::options::WriteAutostart(m_Program);
    else if (tsm::options::AutostartExists())
        tsm::options::RemoveAutostart();
    profile::WriteInt(kSection, "startMinimized", m_Values.startMinimized);
    profile::WriteInt(kSection, "minimizeToSystemTray", m_Values.minimizeToTray);
    profile::WriteInt(kSection, "minimizeOnClose", m_Values.minimizeOnClose);
    profile::WriteInt(kSection, "alwaysShowTrayIcon", m_Values.alwaysShowTray);
    profile::WriteInt(kSection, "checkForUpdates", m_Values.checkForUpdates);
    profile::WriteInt(kSection, "showSplashWhileLoading", m_Values.showSplash);
    profile::WriteInt(kSection, "colorTheme", m_Values.theme);
    profile::WriteInt(kSection, "lockCurrentLayout", m_Values.lockLayout);
}
