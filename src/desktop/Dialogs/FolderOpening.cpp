/*
 * Remembers a folder's sort order by value, so it can still be compared after the record is
 * overwritten, and translates between sort codes and list positions.
 */
#include "desktop/Dialogs/FolderOpening.h"

#include <cstdint>
#include <vector>

#include "core/Records/DBItemFolder.h"
#include "desktop/Dialogs/ComboFinder.h"
#include "desktop/Dialogs/PlaylistPresenter.h"

namespace tsm::dialogs {

FolderOpening::FolderOpening(const CDBItemFolder& folder)
    : sortAttribute(folder.SortAttribute), sortAscending(folder.SortAscending) {}

bool FolderOpening::Differs(const CDBItemFolder& folder) const {
    return folder.SortAttribute != sortAttribute || folder.SortAscending != sortAscending;
}

int SortFieldIndex(int code) {
    // The codes are gathered in the list's own order, so the position found is also the index into
    // SortFields().
    std::vector<std::int64_t> codes;
    for (const CPlaylistPresenter::SortField& field : CPlaylistPresenter::SortFields()) codes.push_back(field.code);
    return FindItemData(codes, code);
}

int SortFieldCode(int index) {
    const auto& fields = CPlaylistPresenter::SortFields();
    // The range test turns -1, no field chosen, into the code -1 instead of reading outside the
    // list.
    return index >= 0 && index < static_cast<int>(fields.size()) ? fields[index].code : -1;
}

}  // namespace tsm::dialogs
