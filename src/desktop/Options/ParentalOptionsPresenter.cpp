/*
 * Keeps an editable copy of the rating names beside the names at opening, and stores those that
 * changed. Callers edit through Name and must have OnKillActive accept the names before OnOK,
 * which does not look for empty ones itself.
 */
#include "desktop/Options/ParentalOptionsPresenter.h"

#include "core/Database/Config/DBConfig.h"
#include "platform/runtime/StringUtil.h"

CParentalOptionsPresenter::CParentalOptionsPresenter(std::map<int, std::string> current)
    : m_Current(std::move(current)) {
    // A level missing from the map gets an empty name, which OnKillActive refuses until it is
    // filled.
    for (int level = 1; level <= kLevels; ++level) m_Names[level - 1] = m_Current[level];
}

const char* CParentalOptionsPresenter::DefaultName(int level) {
    static const char* const kNames[kLevels] = {"G", "PG", "PG-13", "R", "NC-17", "CUSTOM1", "CUSTOM2"};
    return level >= 1 && level <= kLevels ? kNames[level - 1] : "";
}

tsm::dialogs::OkResult CParentalOptionsPresenter::OnKillActive() const {
    for (const std::string& name : m_Names)
        if (name.empty()) return tsm::dialogs::OkResult::Refused(kEmptyName);
    return tsm::dialogs::OkResult::Accepted();
}

bool CParentalOptionsPresenter::OnOK(CDBConfig* config) {
    bool renamed = false;
    for (int level = 1; level <= kLevels; ++level) {
        const std::string& name = m_Names[level - 1];
        // PG changed to pg is skipped and keeps its old spelling; PG changed to Teen is stored.
        if (tsm::str::ToLowerAscii(name) == tsm::str::ToLowerAscii(m_Current[level])) continue;
        config->SetParentalRatingName(level, name);
        renamed = true;
    }
    return renamed;
}
