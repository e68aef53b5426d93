#pragma once
// The Parental Ratings page without widgets: the names of levels 1 to 7. A name
// is stored only when it differs from the current one other than in letter case.
#include <array>
#include <map>
#include <string>

#include "desktop/Dialogs/OkResult.h"

class CDBConfig;

class CParentalOptionsPresenter {
public:
    static constexpr int kLevels = 7;
    static constexpr unsigned kEmptyName = 291;

    // `current` maps each level 1-7 to its name now.
    explicit CParentalOptionsPresenter(std::map<int, std::string> current);

    // The label of a level: its name when the configuration database is made.
    static const char* DefaultName(int level);
    std::string& Name(int level) { return m_Names[level - 1]; }
    tsm::dialogs::OkResult OnKillActive() const;
    // True when at least one name was stored anew.
    bool OnOK(CDBConfig* config);

private:
    std::map<int, std::string> m_Current;
    std::array<std::string, kLevels> m_Names;
};
