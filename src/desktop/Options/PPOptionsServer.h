#pragma once
// The Server page: the widgets over CServerOptionsPresenter; each change goes to
// the presenter, which checks, stores and sends the service verbs.
#include <memory>

#include "desktop/Options/OptionsPage.h"
#include "desktop/Options/ServerOptionsPresenter.h"

class QCheckBox;
class QComboBox;
class CPatternEdit;
class QLineEdit;
class QPushButton;

class CPPOptionsServer : public COptionsPage {
    Q_OBJECT
public:
    explicit CPPOptionsServer(CPSOptions* sheet);
    ~CPPOptionsServer() override;

    void OnInitDialog() override;
    tsm::dialogs::OkResult OnKillActive() override;
    void OnOK() override;
    std::string Explanation() const override;

    CServerOptionsPresenter* Presenter() const { return m_Presenter.get(); }

private:
    void Show();
    void Read();

    std::unique_ptr<CServerOptionsPresenter> m_Presenter;
    CPatternEdit* m_Name;
    CPatternEdit* m_Port;
    QCheckBox* m_Allow;
    QCheckBox* m_DefaultRating;
    QComboBox* m_Rating;
    QCheckBox* m_OnlyMAC;
    QCheckBox* m_StartWithSystem;
    QLineEdit* m_Percent;
    QCheckBox* m_ShowPlayCount;
    QComboBox* m_PlayCountMode;
    QPushButton* m_Register;
};
