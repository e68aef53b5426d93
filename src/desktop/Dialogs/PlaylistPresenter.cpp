/*
 * Keeps the state of the dialog for one playlist folder and moves it between the view and the
 * CDBItemFolder record. The constructor fills the view and keeps the opening values, the handlers
 * change the view, and OnOK validates, writes the record and then works out what has changed.
 */
#include "desktop/Dialogs/PlaylistPresenter.h"

#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/NameCollision.h"

using tsm::dialogs::OkResult;

namespace {
using tsm::dialogs::kEmptyName;
}  // namespace

std::vector<CPlaylistPresenter::SortField> CPlaylistPresenter::SortFields() { return CCriteriaFieldList::SortFields(); }

long long CPlaylistPresenter::BuiltInPictureOf(int subtype) {
    switch (subtype) {
        case kVideoPlaceholder:
            return 139;
        case kPhotoPlaceholder:
            return 140;
        case kMusicPlaceholder:
            return 138;
        default:
            return 136;
    }
}

CPlaylistPresenter::CPlaylistPresenter(CDBItemFolder* folder, CDB* db, IFolderNames* names)
    : m_Folder(folder),
      m_DB(db),
      m_Names(names),
      m_BuiltInPicture(BuiltInPictureOf(folder->Subtype)),
      m_Opening(*folder) {
    if (!tsm::dialogs::LoadPicture(*db, folder->ThumbnailID, m_Picture)) m_Picture = {0, true, {}};
    m_OpeningHash = m_Picture.hash;
    m_View.isNew = folder->ID < 1;
    m_View.Open(*folder, View::kUntitledWhenEmpty);
    // A sort attribute of 0 stands for no ordering; the view then keeps its default field and
    // direction.
    if (folder->SortAttribute != 0) {
        m_View.orderBy = true;
        m_View.field = tsm::dialogs::SortFieldIndex(folder->SortAttribute);
        // The direction is a combo index: 0 is ascending, 1 descending.
        m_View.direction = folder->SortAscending ? 0 : 1;
    }
    m_View.combosEnabled = m_View.orderBy;
}

void CPlaylistPresenter::OnOrderByToggled(bool ticked) {
    m_View.orderBy = ticked;
    m_View.combosEnabled = ticked;
}

OkResult CPlaylistPresenter::OnOK(const tsm::dialogs::Ask& ask) {
    if (m_View.title.empty()) return OkResult::Refused(kEmptyName);
    // Only a new playlist is checked against existing names. This comes before the first write, so
    // backing out leaves the folder record untouched.
    if (m_View.isNew && !tsm::dialogs::ResolveNameCollision(*m_Names, m_Folder->ParentID, m_View.title, ask))
        return OkResult::Kept();

    CDBItemFolder& folder = *m_Folder;
    folder.Type = kUserPlaylistFolder;
    m_View.Store(folder);
    if (m_View.orderBy) {
        // No field chosen stores the combo's no-selection value.
        folder.SortAttribute = tsm::dialogs::SortFieldCode(m_View.field);
        folder.SortAscending = m_View.direction == 0;
    } else {
        // SortAscending is left as it was, since the 0 alone turns the ordering off.
        folder.SortAttribute = 0;
    }
    // The comparisons read the folder record, so they have to follow the writes above.
    if (m_View.TextsChanged(folder) || m_Opening.Differs(folder)) m_Changed = true;
    // A new rating is also flagged by itself, besides counting as a change.
    if (m_View.RatingChanged(folder)) m_Changed = m_RatingChanged = true;
    if (tsm::dialogs::StorePicture(*m_DB, m_OpeningHash, m_Picture, folder.ThumbnailID)) m_Changed = true;
    return OkResult::Accepted();
}
