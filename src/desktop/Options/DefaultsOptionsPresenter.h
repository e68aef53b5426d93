#pragma once
// The Defaults page's values and rule without widgets: the library list's
// double-click action (user settings), the default online source of video
// metadata and the language order asked of TheMovieDB (configuration database).
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CDBConfig;

class CDefaultsOptionsPresenter {
public:
    struct Values {
        int doubleClick = 1;   // 0 Properties, 1 Play Locally, 2 Add to Device Queue, 3 Transcode
        int onlineEngine = 2;  // 0 IMDB, 1 Rotten Tomatoes, 2 TheMovieDB
        std::string languages;
    };
    // Two-letter codes separated by commas; the page's field underlines a text that fails it.
    static constexpr const char* kLanguagePattern = "^(^$|[a-z]{2}[',']{1},?|[a-z]{2}$)+";
    static constexpr unsigned kBadLanguages = 298;
    static constexpr unsigned kBadLanguagesHelp = 775;

    explicit CDefaultsOptionsPresenter(CDBConfig* config);

    static std::vector<std::string> DoubleClickNames();
    static std::vector<std::string> OnlineEngineNames();

    const Values& Get() const { return m_Values; }
    Values& Edit() { return m_Values; }
    tsm::dialogs::OkResult OnKillActive() const;
    void OnOK();

private:
    CDBConfig* m_Config;
    Values m_Values;
};
