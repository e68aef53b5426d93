#pragma once
// An online stream being added or edited. The URL is completed with "http://"
// while typed; Test URL probes it and, when it holds no media, reads it as a
// playlist whose network URLs are offered for a choice and the chosen one tested.
// Title, description, rating and OK are enabled by a successful test (at once
// for an existing stream, until its URL is changed). OK refuses an empty URL, an
// empty title and a URL another library file has; the record changes on an
// accepted OK only, but for what the tests filled in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Dialogs/TitleDescriptionRating.h"

class CDB;
class CDBItemFile;

class COnlineURLPresenter {
public:
    static constexpr int kHelpTopic = 58;
    static constexpr long long kBuiltInPicture = 257;

    struct View : tsm::dialogs::CTitleDescriptionRating {
        bool isNew = true;
        std::string url;
        bool fieldsEnabled = false;  // Title, Description, MPAA Rating and OK
    };
    // What lies outside the presenter: the probe, the download and the dialogs.
    struct Services {
        // Tests the URL into the record (Type 0: nothing found); the URL as tested.
        std::function<std::string(const std::string& url, CDBItemFile& record)> testURL;
        // The text of the playlist at that URL, capped; "" when nothing came.
        std::function<std::string(const std::string& url)> downloadPlaylist;
        // The test dialog on these URLs: the chosen one, nothing when cancelled.
        std::function<std::optional<std::string>(const std::vector<std::string>& urls)> chooseURL;
        std::function<void(unsigned id, const std::string& content)> showError;
    };

    COnlineURLPresenter(CDBItemFile* file, CDB* db, Services services);

    const View& GetView() const { return m_View; }
    const tsm::dialogs::PictureState& Picture() const { return m_Picture; }
    const std::vector<std::string>& PlaylistURLs() const { return m_URLs; }
    const std::string& LastTestedURL() const { return m_LastTested; }

    // Returns whether the box's text was replaced (the "http://" prefix put).
    bool OnChangeURL(const std::string& text);
    void OnTestURL();
    void OnTitleEdited(const std::string& text) { m_View.title = text; }
    void OnDescriptionEdited(const std::string& text) { m_View.description = text; }
    void OnParentalChosen(int level) { m_View.parental = level; }
    void OnPictureChanged(const tsm::dialogs::PictureState& picture) { m_Picture = picture; }
    tsm::dialogs::OkResult OnOK();

    bool Changed() const { return m_Changed; }
    // An existing stream whose URL was changed: its row's Path is to be written.
    bool PathChanged() const { return m_PathChanged; }

private:
    CDBItemFile* m_File;
    CDB* m_DB;
    Services m_Services;
    View m_View;
    tsm::dialogs::PictureState m_Picture;
    std::uint64_t m_OpeningHash = 0;
    std::string m_OpeningURL;
    std::vector<std::string> m_URLs;
    std::string m_LastTested;
    bool m_Changed = false, m_PathChanged = false;
};
