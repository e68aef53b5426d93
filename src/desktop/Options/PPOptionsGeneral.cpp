/*
 * Builds the General page and keeps its widgets and the presenter in step. Show copies the
 * presenter's values to the widgets and Read copies them back, except for the theme, which reaches
 * the presenter through its own change handler. Ticks are saved only on OnOK, while theme changes
 * and the two reset buttons act as soon as they are used.
 */
#include "desktop/Options/PPOptionsGeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/Base/ColorTheme.h"
#include "desktop/Options/PSOptions.h"
#include "platform/os/ProgramPath.h"

CPPOptionsGeneral::CPPOptionsGeneral(CPSOptions* sheet)
    : COptionsPage(sheet),
      m_Autostart(new QCheckBox("Automatically run when you log in", this)),
      m_Splash(new QCheckBox("Show splash screen while loading", this)),
      m_StartMinimized(new QCheckBox("Start minimized", this)),
      m_MinimizeOnClose(new QCheckBox("Minimize on closing", this)),
      m_MinimizeToTray(new QCheckBox("Minimize to system tray", this)),
      m_AlwaysShowTray(new QCheckBox("Always show tray icon", this)),
      m_CheckForUpdates(new QCheckBox("Check for updates when program starts", this)),
      m_Theme(new QComboBox(this)),
      m_LockLayout(new QCheckBox("Lock current window layout", this)),
      m_ResetLayout(new QPushButton("Reset Layout", this)),
      m_ResetColumns(new QPushButton("Reset Columns", this)) {
    setObjectName("CPPOptionsGeneral");
    m_AlwaysShowTray->setObjectName("1017");
    m_MinimizeOnClose->setObjectName("1012");
    m_Theme->setObjectName("1021");
    m_ResetColumns->setObjectName("1034");
    m_ResetLayout->setObjectName("1035");
    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {m_Autostart, m_Splash, m_StartMinimized, m_MinimizeOnClose, m_MinimizeToTray,
                           m_AlwaysShowTray, m_CheckForUpdates})
        layout->addWidget(box);
    auto* theme = new QFormLayout;
    theme->addRow("Theme:", m_Theme);
    layout->addLayout(theme);
    layout->addWidget(m_LockLayout);
    auto* resets = new QHBoxLayout;
    resets->addWidget(m_ResetLayout);
    resets->addWidget(m_ResetColumns);
    resets->addStretch(1);
    layout->addLayout(resets);
    layout->addStretch(1);
}

CPPOptionsGeneral::~CPPOptionsGeneral() = default;

std::string CPPOptionsGeneral::Explanation() const {
    return "Use these settings to adjust how the program (GUI) is loaded.";
}

void CPPOptionsGeneral::OnInitDialog() {
    // The presenter calls CColorTheme::Apply with the normalized number whenever the theme
    // changes.
    m_Presenter = std::make_unique<CGeneralOptionsPresenter>(tsm::os::GetProgramPath(), &CColorTheme::Apply);
    for (const std::string& name : CGeneralOptionsPresenter::ThemeNames())
        m_Theme->addItem(QString::fromStdString(name));
    // Filled and shown before the connections below, so that selecting the stored theme, or Qt
    // selecting the first name added, does not start a preview.
    Show();
    // The clicked signal comes from the user and not from setChecked, so Show cannot start this
    // handler again. Read comes first because Show rewrites every box, and ticks not yet in the
    // presenter would be lost. Unticking the tray icon with Minimize on closing ticked ends with
    // that box cleared and disabled.
    connect(m_AlwaysShowTray, &QCheckBox::clicked, this, [this](bool ticked) {
        Read();
        m_Presenter->OnAlwaysShowTrayClicked(ticked);
        Show();
    });
    connect(m_Theme, &QComboBox::currentIndexChanged, this, [this](int index) { m_Presenter->OnThemeChanged(index); });
    connect(m_ResetLayout, &QPushButton::clicked, this, [this] {
        // The flag on the sheet is raised along with the deletion, and neither waits for OK.
        Sheet()->m_bResetLayout = true;
        m_Presenter->OnResetLayout();
    });
    connect(m_ResetColumns, &QPushButton::clicked, this, [this] {
        Sheet()->m_bResetColumns = true;
        m_Presenter->OnResetColumns();
    });
}

void CPPOptionsGeneral::Show() {
    const CGeneralOptionsPresenter::Values& v = m_Presenter->Get();
    m_Autostart->setChecked(v.autostart);
    m_Splash->setChecked(v.showSplash);
    m_StartMinimized->setChecked(v.startMinimized);
    m_MinimizeOnClose->setChecked(v.minimizeOnClose);
    m_MinimizeOnClose->setEnabled(m_Presenter->MinimizeOnCloseEnabled());
    m_MinimizeToTray->setChecked(v.minimizeToTray);
    m_AlwaysShowTray->setChecked(v.alwaysShowTray);
    m_CheckForUpdates->setChecked(v.checkForUpdates);
    const QSignalBlocker block(m_Theme);  // showing the stored theme is no preview
    m_Theme->setCurrentIndex(v.theme);
    m_LockLayout->setChecked(v.lockLayout);
}

// Leaves v.theme alone, since OnThemeChanged has already stored the normalized choice.
void CPPOptionsGeneral::Read() {
    CGeneralOptionsPresenter::Values& v = m_Presenter->Edit();
    v.autostart = m_Autostart->isChecked();
    v.showSplash = m_Splash->isChecked();
    v.startMinimized = m_StartMinimized->isChecked();
    v.minimizeOnClose = m_MinimizeOnClose->isChecked();
    v.minimizeToTray = m_MinimizeToTray->isChecked();
    v.alwaysShowTray = m_AlwaysShowTray->isChecked();
    v.checkForUpdates = m_CheckForUpdates->isChecked();
    v.lockLayout = m_LockLayout->isChecked();
}

void CPPOptionsGeneral::OnOK() {
    // Picks up ticks made since the last tray click; the other boxes have no handler of their own.
    Read();
    m_Presenter->OnOK();
}
