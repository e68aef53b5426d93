#pragma once
// The Server page's values and rules without widgets: the Config row's server
// name, port, admission of new renderers, MAC-only recognition, play-count rule
// and display, and the service's start type, which only the server program may
// change (a verb sent when the box disagrees with the service).
#include <string>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Options/ServerVerbLauncher.h"

class CDBConfig;

class CServerOptionsPresenter {
public:
    struct Values {
        std::string name;
        std::string port;  // as typed
        bool allowNewDevices = true;
        bool defaultRatingTicked = false;
        int ratingLevel = 0;  // the rating combo's position, a level 0-7
        bool useOnlyMAC = false;
        bool startWithSystem = false;
        std::string percent;  // as typed
        bool showPlayCount = false;
        int playCountMode = 0;  // position in {Asterisk, Play Count}
    };
    // The rules of the name and the port as typed; the page's fields underline a text that fails one.
    static constexpr const char* kNamePattern = "[0-9a-zA-Z' '()_-]{3,}";
    static constexpr const char* kPortPattern = "[0-9]{1,5}";
    static constexpr unsigned kInvalidName = 646;
    static constexpr unsigned kInvalidPort = 647;
    static constexpr unsigned kPercentOutOfRange = 61571;
    static constexpr int kStartAutomatic = 2;
    static constexpr int kStartManual = 3;

    // `startType` is the service's start type as read when the page opens.
    CServerOptionsPresenter(CDBConfig* config, int startType, tsm::options::ServerVerbLauncher launcher);

    Values& Edit() { return m_Values; }
    const Values& Get() const { return m_Values; }
    bool RatingComboEnabled() const { return m_Values.defaultRatingTicked; }
    bool PlayCountComboEnabled() const { return m_Values.showPlayCount; }

    tsm::dialogs::OkResult OnKillActive() const;
    void OnOK();
    // "Register": lets the users' group control the service.
    void OnRegister();

private:
    void Load();

    CDBConfig* m_Config;
    int m_StartType;
    tsm::options::ServerVerbLauncher m_Launch;
    Values m_Values;
};
