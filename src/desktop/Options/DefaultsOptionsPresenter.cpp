/*
 * Loads three default settings into an editable copy and writes them back on OK. Edits touch only
 * m_Values, so nothing is stored until OnOK runs. The language check is separate, in OnKillActive;
 * OnOK stores the values as they stand. The configuration pointer is used again on OK, so it must
 * outlive the presenter.
 */
#include "desktop/Options/DefaultsOptionsPresenter.h"

#include "core/Database/Config/DBConfig.h"
#include "desktop/Base/DoubleClickAction.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Dialogs/PatternRule.h"

namespace {
constexpr int kTheMovieDB = 2;
}  // namespace

CDefaultsOptionsPresenter::CDefaultsOptionsPresenter(CDBConfig* config) : m_Config(config) {
    m_Values.doubleClick = static_cast<int>(StoredDoubleClickAction());
    const int engine = m_Config->GetDefaultOnlineVideoEngine();
    // Only 0 to 2 have a name in OnlineEngineNames, so a stored 7, say, becomes 2.
    m_Values.onlineEngine = engine >= 0 && engine <= 2 ? engine : kTheMovieDB;
    m_Values.languages = m_Config->GetTheMovieDBLanguage();
}

std::vector<std::string> CDefaultsOptionsPresenter::DoubleClickNames() {
    return {CMsg(747).Text(), CMsg(748).Text(), CMsg(749).Text(), CMsg(750).Text()};
}

std::vector<std::string> CDefaultsOptionsPresenter::OnlineEngineNames() {
    return {"IMDB", "Rotten Tomatoes", "TheMovieDB"};
}

tsm::dialogs::OkResult CDefaultsOptionsPresenter::OnKillActive() const {
    // Lower-case pairs need a comma between them: "en,de" passes, "ende" is refused.
    if (!tsm::dialogs::PatternAccepts(kLanguagePattern, m_Values.languages))
        return tsm::dialogs::OkResult::Refused(kBadLanguages, CMsg(kBadLanguagesHelp).Text());
    return tsm::dialogs::OkResult::Accepted();
}

void CDefaultsOptionsPresenter::OnOK() {
    tsm::desktop::profile::WriteInt("Settings", "defaultDoubleClick", m_Values.doubleClick);
    m_Config->SetDefaultOnlineVideoEngine(m_Values.onlineEngine);
    m_Config->SetTheMovieDBLanguage(m_Values.languages);
}
