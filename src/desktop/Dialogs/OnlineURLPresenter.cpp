/*
 * Keeps the state of the dialog for one online stream and moves it between the view and the
 * CDBItemFile record. OnChangeURL clears the enabled flag, OnTestURL probes the URL into the
 * record and sets the flag on success, and OnOK checks the input before it writes the view to the
 * record. The record's Type carries the outcome of a test, 0 meaning that nothing was found. The
 * picture's hash is taken at opening and compared at OK.
 */
#include "desktop/Dialogs/OnlineURLPresenter.h"

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/OnlinePlaylists.h"
#include "desktop/Dialogs/OnlineURLRules.h"

using tsm::dialogs::OkResult;

namespace {
constexpr int kFileItem = 10;
using tsm::dialogs::kEmptyName;
constexpr unsigned kEmptyURL = 421;
constexpr unsigned kExists = 422;
constexpr unsigned kUnreadable = 424;
}  // namespace

COnlineURLPresenter::COnlineURLPresenter(CDBItemFile* file, CDB* db, Services services)
    : m_File(file), m_DB(db), m_Services(std::move(services)) {
    // Without a stored picture the state is marked built-in with hash 0, so StorePicture leaves
    // the database alone unless the user sets another picture.
    if (!tsm::dialogs::LoadPicture(*db, file->ThumbnailID, m_Picture)) m_Picture = {0, true, {}};
    m_OpeningHash = m_Picture.hash;
    m_View.isNew = file->ID < 1;
    OnChangeURL(file->Path);
    m_View.Open(*file, View::kUntitledWhenEmpty);
    // Taken from the record and not from the view, so a prefix put in front on opening counts as a
    // change at OK.
    m_OpeningURL = file->Path;
    // Has to follow OnChangeURL, which clears the flag.
    m_View.fieldsEnabled = !m_View.isNew;
}

bool COnlineURLPresenter::OnChangeURL(const std::string& text) {
    m_View.fieldsEnabled = false;
    bool prefixed = false;
    const std::string completed = tsm::dialogs::ApplyHttpRule(text, &prefixed);
    // A text that was only trimmed stays as typed.
    m_View.url = prefixed ? completed : text;
    return prefixed;
}

void COnlineURLPresenter::OnTestURL() {
    m_URLs.clear();
    // The tests write their outcome into the record's Type, so the old value is kept for a
    // cancelled or failed test.
    const int savedType = m_File->Type;
    m_LastTested = m_Services.testURL(m_View.url, *m_File);
    if (!m_LastTested.empty() && m_File->Type != 0) {
        m_View.url = m_LastTested;
    } else {
        const std::string text = m_Services.downloadPlaylist(m_LastTested);
        tsm::dialogs::PlaylistFound found;
        if (!text.empty()) found = tsm::dialogs::ReadPlaylist(text, m_LastTested);
        // A playlist from the network may name local files: only network URLs are offered.
        for (std::string& url : found.urls)
            if (tsm::dialogs::NamesNetworkScheme(url)) m_URLs.push_back(std::move(url));
        if (!m_URLs.empty()) {
            const std::optional<std::string> chosen = m_Services.chooseURL(m_URLs);
            if (!chosen) {
                // Cancel there leaves everything as it was, without a word.
                m_File->Type = savedType;
                return;
            }
            // The playlist's texts are taken with the choice, not before it.
            if (found.title) m_View.title = *found.title;
            if (m_View.description.empty()) m_View.description = found.abstract;
            // This second test sets Type anew, and the check below judges the chosen URL by it.
            // Without a URL to offer, Type is still as the first test left it.
            m_LastTested = m_Services.testURL(*chosen, *m_File);
            if (m_File->Type != 0) m_View.url = m_LastTested;
        }
    }
    if (m_File->Type != 0) {
        m_View.fieldsEnabled = true;
    } else {
        m_Services.showError(kUnreadable, m_LastTested);
        m_File->Type = savedType;
    }
}

OkResult COnlineURLPresenter::OnOK() {
    if (m_View.url.empty()) return OkResult::Refused(kEmptyURL);
    if (m_View.title.empty()) return OkResult::Refused(kEmptyName);
    // The view keeps surrounding spaces when no prefix was added, so the text is trimmed here,
    // before it is compared with stored paths.
    const std::string url = tsm::dialogs::ApplyHttpRule(m_View.url);
    // Files.Path is unique: a new stream, or an existing one moved to another URL,
    // may not take the URL of another file.
    const bool moved = !m_View.isNew && url != m_File->Path;
    if (m_View.isNew || moved) {
        const long long owner = m_DB->GetFileID(url);
        if (owner > 0 && owner != m_File->ID) return OkResult::Refused(kExists, url);
    }

    CDBItemFile& file = *m_File;
    file.Type = kOnlineURL;
    file.Subtype = kOnlineAudio;
    file.Path = url;
    m_View.Store(file);
    m_PathChanged = moved;
    m_Changed = url != m_OpeningURL || m_View.TextsChanged(file) || m_View.RatingChanged(file);
    if (tsm::dialogs::StorePicture(*m_DB, m_OpeningHash, m_Picture, file.ThumbnailID)) {
        // An existing file's row is pointed to the new picture at once. A new one has no row yet,
        // so only the record carries the ID.
        if (file.ID > 0) m_DB->SetItemThumbnail(file.ID, kFileItem, file.ThumbnailID);
        m_Changed = true;
    }
    return OkResult::Accepted();
}
