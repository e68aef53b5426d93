#pragma once
// The Parental Ratings page: seven edits over CParentalOptionsPresenter; a name
// stored anew raises the sheet's flag, so the opener renames the rating folders.
#include <array>
#include <memory>

#include "desktop/Options/OptionsPage.h"
#include "desktop/Options/ParentalOptionsPresenter.h"

class QLineEdit;

class CPPOptionsParental : public COptionsPage {
    Q_OBJECT
public:
    explicit CPPOptionsParental(CPSOptions* sheet);
    ~CPPOptionsParental() override;

    tsm::dialogs::OkResult OnKillActive() override;
    void OnOK() override;
    std::string Explanation() const override;

private:
    void Read();

    std::unique_ptr<CParentalOptionsPresenter> m_Presenter;
    std::array<QLineEdit*, CParentalOptionsPresenter::kLevels> m_Names{};
};
