#pragma once
// What the folder dialogs with a sort order compare on OK: the folder's sort
// order as the dialog found it; and the sort-field index of the stored code in
// the sorted sort-field list.
class CDBItemFolder;

namespace tsm::dialogs {

struct FolderOpening {
    explicit FolderOpening(const CDBItemFolder& folder);
    // The sort field or its direction changed.
    bool Differs(const CDBItemFolder& folder) const;

    int sortAttribute = 0;
    bool sortAscending = true;
};

// The index of the sort field of that code, -1 when none has it; and back, -1 for
// no index.
int SortFieldIndex(int code);
int SortFieldCode(int index);

}  // namespace tsm::dialogs
