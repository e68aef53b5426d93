/*
 * Carries a playlist folder record into an editable view and, on OK, back again. The constructor
 * copies the record's schedule, sort order, code page and picture hash before anything is edited,
 * because OnOK overwrites the record and then needs the old values to tell whether it changed. The
 * setters in between touch only the view and the picture state. OnOK runs its checks first and
 * writes to the record once they have passed, so a refusal leaves the record as it was.
 */
#include "desktop/Dialogs/ExternalPlaylistPresenter.h"

#include <filesystem>

#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/NameCollision.h"
#include "platform/runtime/StringUtil.h"

using tsm::dialogs::OkResult;

namespace {
using tsm::dialogs::kEmptyName;
constexpr unsigned kNoSuchPath = 384;
constexpr unsigned kNoUnit = 386;
constexpr unsigned kBadFrequency = 388;

// The position in the sorted list, which is what the view holds in place of the code; -1 when the
// code is not listed.
int CodePageIndex(int code) {
    const std::vector<CodePageEntry> pages = CExternalPlaylistPresenter::CodePages();
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].code == code) return static_cast<int>(i);
    return -1;
}
}  // namespace

std::vector<CExternalPlaylistPresenter::CodePage> CExternalPlaylistPresenter::CodePages() {
    return CCodePageList::SortedByName();
}

// The extension is compared with its dot and in lower case, so "List.PLS" is matched as ".pls". A
// path without an extension falls through to XML.
int CExternalPlaylistPresenter::SubtypeOf(const std::string& path) {
    const std::string extension = tsm::str::ToLowerAscii(std::filesystem::path(path).extension().string());
    if (extension == ".m3u") return kM3uPlaylist;
    if (extension == ".pls") return kPlsPlaylist;
    if (extension == ".wpl") return kWplPlaylist;
    return kXmlPlaylist;
}

CExternalPlaylistPresenter::CExternalPlaylistPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names)
    : m_Folder(folder),
      m_DB(db),
      m_Names(names),
      m_Opening(*folder),
      m_OpeningUpdateType(folder->UpdateType),
      m_OpeningUpdateFrequency(folder->UpdateFrequency),
      m_OpeningExtraData(folder->ExtraData) {
    // When no picture can be loaded, the state becomes the built-in one with hash 0, and that 0 is
    // then the opening hash OnOK compares with.
    if (!tsm::dialogs::LoadPicture(*db, folder->ThumbnailID, m_Picture)) m_Picture = {0, true, {}};
    m_OpeningHash = m_Picture.hash;
    View& v = m_View;
    v.isNew = folder->ID < 1;
    v.Open(*folder, View::kUntitledWhenEmpty);
    if (!v.isNew) v.path = folder->Path;
    if (folder->UpdateType != 0) {
        v.autoUpdate = true;
        // The stored type is the unit's index plus one, as 0 means no automatic update: a stored 2
        // shows unit 1, hours, and OnOK adds the one back.
        v.unit = folder->UpdateType - 1;
        v.frequency = std::to_string(folder->UpdateFrequency);
    }
    // A code page the list does not offer is read as UTF-8 from now on.
    v.codePage = CodePageIndex(folder->ExtraData);
    if (v.codePage < 0) v.codePage = CodePageIndex(kUtf8);
    if (folder->SortAttribute != 0 && folder->SortAttribute != kPlaylistOrder) {
        v.orderBy = true;
        v.field = tsm::dialogs::SortFieldIndex(folder->SortAttribute);
        v.direction = folder->SortAscending ? 0 : 1;
    }
}

// Trailing slashes must go before the title is taken, since the stem of "/srv/Mix.m3u/" is empty
// while that of "/srv/Mix.m3u" is "Mix". A lone "/" is kept, and an empty path leaves the title
// alone.
void CExternalPlaylistPresenter::OnFileChosen(const std::string& path) {
    std::string unc = CDBFuncs::GetUNCPath(path);
    while (unc.size() > 1 && unc.back() == '/') unc.pop_back();
    m_View.path = unc;
    if (!unc.empty()) m_View.title = std::filesystem::path(unc).stem().string();
}

OkResult CExternalPlaylistPresenter::OnOK(const tsm::dialogs::Ask& ask) {
    View& v = m_View;
    if (v.title.empty()) return OkResult::Refused(kEmptyName);
    // Only a new folder is tested, as a stored one would collide with its own title. A proposal
    // the user accepts goes straight into the view's title and stays there even if a later check
    // refuses.
    if (v.isNew && !tsm::dialogs::ResolveNameCollision(*m_Names, m_Folder->ParentID, v.title, ask))
        return OkResult::Kept();
    v.path = CDBFuncs::GetUNCPath(v.path);
    // The overload with an error code makes exists() answer false on a file system error instead
    // of throwing.
    std::error_code error;
    if (v.path.empty() || !std::filesystem::exists(v.path, error)) return OkResult::Refused(kNoSuchPath, v.path);
    long long frequency = 0;
    if (v.autoUpdate) {
        if (v.unit < 0) return OkResult::Refused(kNoUnit);
        // The number is held as a long long so that the range test comes before the cast to int:
        // 3000000000 is refused here rather than narrowed.
        frequency = tsm::desktop::LeadingNumber(v.frequency);
        if (frequency < 1 || frequency > INT32_MAX) return OkResult::Refused(kBadFrequency);
    }

    CDBItemFolder& folder = *m_Folder;
    if (v.autoUpdate) {
        folder.UpdateFrequency = static_cast<int>(frequency);
        folder.UpdateType = v.unit + 1;
    } else {
        // Only the type is cleared; the record keeps its stored frequency.
        folder.UpdateType = 0;
    }
    folder.Type = kPlaylistFolder;
    // A stored playlist keeps the kind of its file; the caller gives a new one its own.
    if (v.isNew) folder.Subtype = kXmlPlaylist;
    v.Store(folder);
    if (v.orderBy) {
        folder.SortAttribute = tsm::dialogs::SortFieldCode(v.field);
        folder.SortAscending = v.direction == 0;
    } else {
        folder.SortAttribute = kPlaylistOrder;
    }
    // The index is -1 only if the view has no code page selected, and then UTF-8 is stored.
    folder.ExtraData = v.codePage >= 0 ? CodePages()[v.codePage].code : kUtf8;
    folder.Path = v.path;
    // The record holds the new values by now, so the comparison is with the copies made in the
    // constructor. A code page replaced by UTF-8 on opening therefore counts as a change.
    if (v.TextsChanged(folder) || m_Opening.Differs(folder) || folder.UpdateType != m_OpeningUpdateType ||
        folder.UpdateFrequency != m_OpeningUpdateFrequency || folder.ExtraData != m_OpeningExtraData)
        m_Changed = true;
    if (v.RatingChanged(folder)) m_Changed = m_RatingChanged = true;
    if (tsm::dialogs::StorePicture(*m_DB, m_OpeningHash, m_Picture, folder.ThumbnailID)) m_Changed = true;
    return OkResult::Accepted();
}
