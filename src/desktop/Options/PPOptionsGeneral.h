/*
 * Declares a page whose Show and Read carry values both ways between the widgets and a presenter
 * that holds the rules.
 */
#pragma once
// The General page: the widgets over CGeneralOptionsPresenter.
#include <memory>

#include "desktop/Options/GeneralOptionsPresenter.h"
#include "desktop/Options/OptionsPage.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class CPPOptionsGeneral : public COptionsPage {
    Q_OBJECT
public:
    explicit CPPOptionsGeneral(CPSOptions* sheet);
    ~CPPOptionsGeneral() override;

    void OnInitDialog() override;
    void OnOK() override;
    std::string Explanation() const override;

private:
    // Also greys Minimize on closing while the tray icon box is clear.
    void Show();
    void Read();

    // Null until OnInitDialog, which both functions above need.
    std::unique_ptr<CGeneralOptionsPresenter> m_Presenter;
    QCheckBox* m_Autostart;
    QCheckBox* m_Splash;
    QCheckBox* m_StartMinimized;
    QCheckBox* m_MinimizeOnClose;
    QCheckBox* m_MinimizeToTray;
    QCheckBox* m_AlwaysShowTray;
    QCheckBox* m_CheckForUpdates;
    QComboBox* m_Theme;
    QCheckBox* m_LockLayout;
    QPushButton* m_ResetLayout;
    QPushButton* m_ResetColumns;
};
