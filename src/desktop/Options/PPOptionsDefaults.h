/*
 * Declares a page that keeps its values in a presenter and leaves checking and saving to it.
 */
#pragma once
// The Defaults page: the widgets over CDefaultsOptionsPresenter.
#include <memory>

#include "desktop/Options/DefaultsOptionsPresenter.h"
#include "desktop/Options/OptionsPage.h"

class QComboBox;
class CPatternEdit;

class CPPOptionsDefaults : public COptionsPage {
    Q_OBJECT
public:
    explicit CPPOptionsDefaults(CPSOptions* sheet);
    ~CPPOptionsDefaults() override;

    void OnInitDialog() override;
    tsm::dialogs::OkResult OnKillActive() override;
    void OnOK() override;
    std::string Explanation() const override;

private:
    // Must run after OnInitDialog, which makes the presenter it writes to.
    void Read();

    // Null until OnInitDialog.
    std::unique_ptr<CDefaultsOptionsPresenter> m_Presenter;
    QComboBox* m_DoubleClick;
    QComboBox* m_OnlineEngine;
    CPatternEdit* m_Languages;
};
