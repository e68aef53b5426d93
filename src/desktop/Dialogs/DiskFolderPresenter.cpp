/*
 * Holds the editable state of one disk folder record and decides what each edit, and finally OK,
 * does to it. The constructor copies the record into m_View and keeps the opening extensions,
 * schedule and picture hash. The edit handlers then change only m_View and m_Picture, and one edit
 * can alter other fields, so the view has to be read again afterwards. OnOK checks that state,
 * writes it to the record and sets the change flags for the caller.
 */
#include "desktop/Dialogs/DiskFolderPresenter.h"

#include <filesystem>
#include <memory>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBFuncsExtensions.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Dialogs/ExtensionList.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/NameCollision.h"

using tsm::dialogs::OkResult;

namespace {
constexpr int kRealTimeType = 4;
using tsm::dialogs::kEmptyName;
constexpr unsigned kPathMissing = 384;
constexpr unsigned kNoFrequency = 386;
constexpr unsigned kBadFrequency = 388;
constexpr unsigned kNoExtensions = 412;

// The array follows the order of Kind, so a new kind needs its list at the matching position; kind
// must be 0 to 2.
const std::string& DefaultsOf(int kind) {
    static const std::string* lists[] = {&CDBFuncsExtensions::s_VideoExtensions, &CDBFuncsExtensions::s_ImageExtensions,
                                         &CDBFuncsExtensions::s_AudioExtensions};
    return *lists[kind];
}

// Ends a list with a semicolon so that joined lists do not run together: avi;mkv and jpg become
// avi;mkv;jpg; and not avi;mkvjpg. An empty list stays empty and adds no stray separator.
std::string WithSeparator(const std::string& list) { return list.empty() || list.back() == ';' ? list : list + ";"; }
}  // namespace

CDiskFolderPresenter::CDiskFolderPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names)
    : m_Folder(folder), m_DB(db), m_Names(names) {
    if (!tsm::dialogs::LoadPicture(*db, folder->ThumbnailID, m_Picture)) m_Picture = {0, true, {}};
    m_OpeningHash = m_Picture.hash;

    m_View.isNew = folder->ID < 1;
    if (m_View.isNew) {
        for (bool& kind : m_View.kinds) kind = true;
        m_View.extensions = WithSeparator(CDBFuncsExtensions::s_VideoExtensions) +
                            WithSeparator(CDBFuncsExtensions::s_ImageExtensions) +
                            WithSeparator(CDBFuncsExtensions::s_AudioExtensions);
    } else {
        m_View.kindsEnabled = false;
        m_View.folderReadOnly = true;
        m_View.chooserEnabled = false;
        m_View.configureEnabled = false;
        m_View.subfoldersEnabled = false;
        m_View.extensions = folder->FileExtensions;
        m_View.folder = folder->Path;
    }
    // As stored: a new folder takes its title from the chosen path.
    m_View.Open(*folder, View::kTitleAsStored);
    if (folder->UpdateType != 0) {
        m_View.scheduled = true;
        m_View.frequency = std::to_string(folder->UpdateFrequency);
        // Stored types 1 to 4 map to units 0 to 3, so type 2 opens as kHours. Another nonzero type
        // leaves kNoUnit, and OnOK then refuses while the schedule is ticked and no unit is
        // chosen.
        if (folder->UpdateType >= 1 && folder->UpdateType <= 4) m_View.unit = folder->UpdateType - 1;
        if (m_View.unit == kRealTime) m_View.frequency.clear();
    }
    m_View.subfolders = folder->ProcessSubfolders;
    ApplyScheduleRules();

    m_OpeningExtensions = m_View.extensions;
    m_OpeningUpdateType = folder->UpdateType;
    m_OpeningUpdateFrequency = folder->UpdateFrequency;
}

std::string CDiskFolderPresenter::TrimFolder(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

// The path /media/films gives films, a path without a slash is returned whole, and / gives an
// empty title, which OnOK refuses.
std::string CDiskFolderPresenter::TitleOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

OkResult CDiskFolderPresenter::OnFolderChosen(const std::string& path) {
    if (path.find('|') != std::string::npos) return OkResult::Refused(kBarInPath, path);
    const std::string folder = TrimFolder(CDBFuncs::GetUNCPath(path));
    // An empty folder still passes through here and clears the text, but title and picture stay as
    // they were.
    OnFolderEdited(folder);
    if (folder.empty()) return OkResult::Accepted();
    m_View.title = TitleOf(folder);
    std::unique_ptr<unsigned char[]> data;
    unsigned size = 0;
    // Without a thumbnail the current picture stays. The hash is renewed together with the bytes,
    // because OnOK hands the picture to StorePicture along with the opening hash.
    if (m_DB->FindFolderThumbnail(folder, data, size) && size > 0) {
        m_Picture.bytes.assign(reinterpret_cast<const char*>(data.get()), size);
        m_Picture.hash = tsm::dialogs::PictureHash(m_Picture.bytes);
        m_Picture.builtIn = false;
    }
    return OkResult::Accepted();
}

OkResult CDiskFolderPresenter::OnFolderAdded(const std::string& path) {
    if (path.empty()) return OkResult::Accepted();
    if (path.find('|') != std::string::npos) return OkResult::Refused(kBarInPath, path);
    std::string text = m_View.folder;
    if (text.empty()) {
        text = path;
    } else {
        if (text.back() != '|') text += "|";
        text += path;
    }
    OnFolderEdited(text);
    // Must follow OnFolderEdited, which would enable the chooser again for a single path.
    m_View.chooserEnabled = false;
    return OkResult::Accepted();
}

void CDiskFolderPresenter::OnFolderEdited(const std::string& text) {
    m_View.folder = text;
    // The chooser replaces the whole text with one path, so it is switched off while the text
    // joins several.
    if (m_View.isNew) m_View.chooserEnabled = text.find('|') == std::string::npos;
}

void CDiskFolderPresenter::OnKindToggled(Kind kind, bool ticked) {
    m_View.kinds[kind] = ticked;
    m_View.extensions = tsm::dialogs::ToggleExtensions(m_View.extensions, DefaultsOf(kind), ticked);
}

void CDiskFolderPresenter::OnScheduleToggled(bool ticked) {
    m_View.scheduled = ticked;
    ApplyScheduleRules();
}

void CDiskFolderPresenter::OnUnitChosen(int unit) {
    m_View.unit = unit;
    ApplyScheduleRules();
}

// Both flags derive from scheduled and unit, so whatever changes either must call this. Real time
// takes no frequency, and OnOK relies on frequencyEnabled to skip the number check for it.
void CDiskFolderPresenter::ApplyScheduleRules() {
    m_View.unitEnabled = m_View.scheduled;
    m_View.frequencyEnabled = m_View.scheduled && m_View.unit != kRealTime;
}

OkResult CDiskFolderPresenter::OnOK(const tsm::dialogs::Ask& ask) {
    if (m_View.title.empty()) return OkResult::Refused(kEmptyName);
    if (m_View.isNew && !tsm::dialogs::ResolveNameCollision(*m_Names, m_Folder->ParentID, m_View.title, ask))
        return OkResult::Kept();
    // Each folder of the text must exist; the message shows the whole text.
    size_t start = 0;
    // Walks the pieces between bars: /a||/b is checked as /a and /b, with the empty piece skipped.
    // The error_code overload of exists does not throw and gives false on failure, so a path that
    // cannot be queried is refused as missing.
    while (start < m_View.folder.size()) {
        size_t bar = m_View.folder.find('|', start);
        if (bar == std::string::npos) bar = m_View.folder.size();
        const std::string piece = m_View.folder.substr(start, bar - start);
        std::error_code error;
        if (!piece.empty() && !std::filesystem::exists(CDBFuncs::GetUNCPath(piece), error))
            return OkResult::Refused(kPathMissing, m_View.folder);
        start = bar + 1;
    }
    const int frequency = tsm::desktop::LeadingInt(m_View.frequency);
    if (m_View.scheduled) {
        if (m_View.unit == kNoUnit) return OkResult::Refused(kNoFrequency);
        if (m_View.frequencyEnabled && frequency < 1) return OkResult::Refused(kBadFrequency);
    }
    if (m_View.extensions.empty()) return OkResult::Refused(kNoExtensions);

    // The refusals end above; from here on the record is written, so a new check belongs before
    // this line.
    CDBItemFolder& folder = *m_Folder;
    folder.Type = kDiskFolder;
    folder.Subtype = kWatchedDiskFolder;
    m_View.Store(folder);
    folder.ProcessSubfolders = m_View.subfolders;
    folder.Path = m_View.folder;
    if (!m_View.scheduled) {
        folder.UpdateType = 0;
        folder.UpdateFrequency = 0;
    } else if (m_View.unit == kRealTime) {
        folder.UpdateType = kRealTimeType;
        folder.UpdateFrequency = -1;
    } else {
        // The inverse of the constructor's mapping: kHours (1) is stored as 2.
        folder.UpdateType = m_View.unit + 1;
        folder.UpdateFrequency = frequency;
    }
    m_FolderText = m_View.folder;
    m_ExtensionsText = m_View.extensions;

    if (m_View.TextsChanged(folder)) m_Changed = true;
    if (m_View.RatingChanged(folder)) m_Changed = m_RatingChanged = true;
    if (folder.UpdateType != m_OpeningUpdateType || folder.UpdateFrequency != m_OpeningUpdateFrequency)
        m_Changed = true;
    if (!tsm::dialogs::SameExtensionEntries(m_OpeningExtensions, m_View.extensions)) {
        m_Changed = m_ExtensionsChanged = true;
        folder.FileExtensions = m_View.extensions;
    }
    if (tsm::dialogs::StorePicture(*m_DB, m_OpeningHash, m_Picture, folder.ThumbnailID)) m_Changed = true;
    m_Configure = m_View.configure;
    return OkResult::Accepted();
}
