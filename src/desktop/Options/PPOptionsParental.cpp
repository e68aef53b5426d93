/*
 * Puts one line edit per parental rating level on an options page and leaves the rules to the
 * presenter. The edits are filled once, in the constructor; after that text flows only back,
 * through Read, which both OnKillActive and OnOK call before they ask the presenter.
 */
#include "desktop/Options/PPOptionsParental.h"

#include <QFormLayout>
#include <QLineEdit>

#include "core/Database/Config/DBConfig.h"
#include "core/Records/DBFuncsRatingNames.h"
#include "desktop/Options/PSOptions.h"

CPPOptionsParental::CPPOptionsParental(CPSOptions* sheet)
    : COptionsPage(sheet),
      m_Presenter(std::make_unique<CParentalOptionsPresenter>(CDBFuncsRatingNames::GetParentalRatingNames())) {
    setObjectName("CPPOptionsParental");
    auto* form = new QFormLayout(this);
    for (int level = 1; level <= CParentalOptionsPresenter::kLevels; ++level) {
        QLineEdit*& edit = m_Names[level - 1];
        edit = new QLineEdit(QString::fromStdString(m_Presenter->Name(level)), this);
        edit->setObjectName(QString("level%1").arg(level));
        form->addRow(QString(CParentalOptionsPresenter::DefaultName(level)) + ":", edit);
    }
}

CPPOptionsParental::~CPPOptionsParental() = default;

std::string CPPOptionsParental::Explanation() const { return "These settings allow you to rename parental ratings."; }

// Levels start at 1 and array slots at 0, so level 3 is read from m_Names[2].
void CPPOptionsParental::Read() {
    for (int level = 1; level <= CParentalOptionsPresenter::kLevels; ++level)
        m_Presenter->Name(level) = m_Names[level - 1]->text().toStdString();
}

tsm::dialogs::OkResult CPPOptionsParental::OnKillActive() {
    Read();
    return m_Presenter->OnKillActive();
}

void CPPOptionsParental::OnOK() {
    Read();
    // The flag is only raised here, so an OK without a rename leaves it as it was.
    if (m_Presenter->OnOK(CDBConfig::GetDB(false, false))) Sheet()->m_bRatingsRenamed = true;
}
