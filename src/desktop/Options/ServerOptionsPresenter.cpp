/*
 * Loads the server settings into editable values, checks them and writes them back. Load turns
 * stored numbers into ticks, positions and text, and OnOK reverses this, so the two must change
 * together. OnOK relies on OnKillActive having accepted the same values. The service's start type
 * is not written to the configuration but requested through launched verbs.
 */
#include "desktop/Options/ServerOptionsPresenter.h"

#include "core/Database/Config/DBConfig.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Dialogs/PatternRule.h"

using tsm::dialogs::OkResult;

namespace {
constexpr int kDefaultPercent = 30;

using tsm::desktop::WholeNumber;
}  // namespace

CServerOptionsPresenter::CServerOptionsPresenter(CDBConfig* config, int startType,
                                                 tsm::options::ServerVerbLauncher launcher)
    : m_Config(config), m_StartType(startType), m_Launch(std::move(launcher)) {
    Load();
}

void CServerOptionsPresenter::Load() {
    int port = 0;
    m_Config->GetServerNamePort(m_Values.name, port);
    m_Values.port = std::to_string(port);
    int level = 0;
    m_Config->GetAccessSettings(m_Values.allowNewDevices, level);
    m_Values.ratingLevel = level >= 0 && level <= 7 ? level : 0;
    m_Values.defaultRatingTicked = level != 0;
    m_Values.useOnlyMAC = m_Config->GetUseOnlyMAC();
    m_Values.startWithSystem = m_StartType == kStartAutomatic;
    const int percent = m_Config->GetPlayCountPercent();
    // A stored percent of 0 or less is shown as 30. A stored 5 is shown as it is, and OnKillActive
    // refuses it until it lies between 10 and 100.
    m_Values.percent = std::to_string(percent > 0 ? percent : kDefaultPercent);
    // Stored 0 means unticked, 1 ticked at position 0 and 2 ticked at position 1; OnOK stores the
    // position plus one.
    const int shown = m_Config->GetShowPlayCounter();
    m_Values.showPlayCount = shown != 0;
    m_Values.playCountMode = shown == 2 ? 1 : 0;
}

// Checks name, port and percent in that order and reports only the first failure.
OkResult CServerOptionsPresenter::OnKillActive() const {
    if (!tsm::dialogs::PatternAccepts(kNamePattern, m_Values.name)) return OkResult::Refused(kInvalidName);
    // The pattern alone lets 0 and 65536-99999 through, which no socket can use.
    const int port = WholeNumber(m_Values.port);
    if (!tsm::dialogs::PatternAccepts(kPortPattern, m_Values.port) || port < 1 || port > 65535)
        return OkResult::Refused(kInvalidPort);
    const int percent = WholeNumber(m_Values.percent);
    if (percent < 10 || percent > 100) return OkResult::Refused(kPercentOutOfRange);
    return OkResult::Accepted();
}

void CServerOptionsPresenter::OnOK() {
    m_Config->SetServerNamePort(m_Values.name, WholeNumber(m_Values.port));
    // An unticked box is stored as level 0, which Load reads back as unticked.
    m_Config->SetAccessSettings(m_Values.allowNewDevices, m_Values.defaultRatingTicked ? m_Values.ratingLevel : 0);
    m_Config->SetUseOnlyMAC(m_Values.useOnlyMAC);
    // The verb that makes the service start as the box says, unless it already does;
    // a start type that could not be read is not taken for either.
    if (m_Values.startWithSystem && m_StartType != kStartAutomatic) m_Launch("setrunauto");
    if (!m_Values.startWithSystem && m_StartType != kStartManual) m_Launch("setrunmanual");
    m_Config->SetPlayCountPercent(WholeNumber(m_Values.percent));
    m_Config->SetShowPlayCounter(m_Values.showPlayCount ? m_Values.playCountMode + 1 : 0);
}

void CServerOptionsPresenter::OnRegister() { m_Launch("update"); }
