/*
 * Loads a dynamic list folder into an editable view, criteria rows and a picture, and writes them
 * back on OK. The constructor keeps opening values of each part; OnOK runs its checks, fills the
 * caller's record, inserts or updates the folder row, replaces the criteria, and sets the change
 * flags by comparing with those values. A new folder must have its id before the criteria are
 * saved, since they are stored under it.
 */
#include "desktop/Dialogs/DynamicListPresenter.h"

#include <climits>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/NameCollision.h"

using tsm::dialogs::OkResult;

namespace {
using tsm::dialogs::kEmptyName;
constexpr unsigned kCriteriaProblem = 61680;
constexpr unsigned kCheckCriteria = 61681;
constexpr unsigned kLimitBelowOne = 61682;
}  // namespace

// Both folder and db must be non-null and outlive the presenter, which keeps the raw pointers.
// OnOK uses names only for a new list.
CDynamicListPresenter::CDynamicListPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names)
    : m_Folder(folder), m_DB(db), m_Names(names), m_Opening(*folder) {
    // Set on the caller's record at once, not on OK, so these two fields change even if the dialog
    // is cancelled.
    folder->Type = kDynamicFolder;
    folder->Subtype = kDynamicPlaylist;
    if (!tsm::dialogs::LoadPicture(*db, folder->ThumbnailID, m_Picture)) m_Picture = {0, true, {}};
    m_OpeningHash = m_Picture.hash;
    m_View.isNew = folder->ID < 1;
    m_View.Open(*folder, View::kUntitledWhenEmpty);
    m_OpeningLimitType = folder->LimitType;
    m_OpeningLimitValue = folder->LimitValue;
    if (m_View.isNew) {
        m_Rows.Insert(0);
    } else {
        if (folder->CriteriaList.empty()) db->GetFolderCriteria(folder->CriteriaList, folder);
        m_Rows.Load(folder->CriteriaList);
    }
    // Taken after the rows are filled, so OnOK compares rows with rows rather than with the
    // criteria tree.
    m_OpeningRows = m_Rows.Rows();
    if (folder->LimitType == 1) {
        m_View.limit = true;
        m_View.limitText = std::to_string(folder->LimitValue);
    }
    if (folder->SortAttribute != 0) {
        m_View.orderBy = true;
        m_View.field = tsm::dialogs::SortFieldIndex(folder->SortAttribute);
        m_View.direction = folder->SortAscending ? 0 : 1;
    }
}

OkResult CDynamicListPresenter::OnOK(const tsm::dialogs::Ask& ask) {
    if (m_View.title.empty()) return OkResult::Refused(kEmptyName);
    if (!m_Rows.Valid()) return OkResult::Refused(kCriteriaProblem, CMsg(kCheckCriteria).Text());
    if (m_View.isNew && !tsm::dialogs::ResolveNameCollision(*m_Names, m_Folder->ParentID, m_View.title, ask))
        return OkResult::Kept();
    // The limit is parsed and checked before the record is touched, so a refusal leaves the
    // folder's title, limit and sort fields as they were.
    long long limit = 0;
    if (m_View.limit) {
        limit = tsm::desktop::LeadingNumber(m_View.limitText);
        if (limit < 1) return OkResult::Refused(kLimitBelowOne);
    }

    CDBItemFolder& folder = *m_Folder;
    m_View.Store(folder);
    folder.LimitType = m_View.limit ? 1 : 0;
    // LimitValue is an int: a typed 3000000000 is stored as 2147483647 instead of overflowing.
    folder.LimitValue = m_View.limit ? static_cast<int>(std::min<long long>(limit, INT_MAX)) : 0;
    if (m_View.orderBy) {
        folder.SortAttribute = tsm::dialogs::SortFieldCode(m_View.field);
        folder.SortAscending = m_View.direction == 0;
    } else {
        // A sort attribute of 0 means no order, which is how the constructor reads it;
        // SortAscending keeps its former value.
        folder.SortAttribute = 0;
    }
    if (m_View.isNew) {
        // The insert looks for a cover by the path, which a list has none of.
        const long long id = m_DB->AddFolder(&folder, nullptr, true);
        // A failed insert gives no id, so it returns before any criteria are written.
        if (id <= 0) return OkResult::Kept();
        folder.ID = id;
    } else {
        m_DB->UpdateFolder(&folder);
    }
    SaveCriteria();
    // Edited rows select other files: the list showing the folder has to be filled again.
    if (m_View.TextsChanged(folder) || m_Opening.Differs(folder) || folder.LimitType != m_OpeningLimitType ||
        folder.LimitValue != m_OpeningLimitValue || m_Rows.Rows() != m_OpeningRows)
        m_Changed = true;
    if (m_View.RatingChanged(folder)) m_Changed = m_RatingChanged = true;
    if (tsm::dialogs::StorePicture(*m_DB, m_OpeningHash, m_Picture, folder.ThumbnailID)) {
        m_Changed = true;
        if (m_View.isNew) m_DB->UpdateFolder(&folder);
    }
    return OkResult::Accepted();
}

// Replaces the whole tree instead of updating single rows: the old criteria are deleted, then the
// rows are rebuilt into the record and stored. The folder's ID must be valid by now.
void CDynamicListPresenter::SaveCriteria() {
    m_Folder->CriteriaList.clear();
    m_DB->DeleteFolderCriteria(m_Folder->ID);
    m_Folder->CriteriaList = m_Rows.Build(m_Folder->ID);
    m_DB->AddFolderCriteria(m_Folder->CriteriaList, m_Folder->ID);
}
