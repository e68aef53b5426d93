#pragma once
// What the criteria and external playlist dialogs compare on OK: the folder's
// title, description, rating and sort order as the dialog found them, and the
// sort-field index of the stored code in the sorted sort-field list.
#include <string>

class CDBItemFolder;

namespace tsm::dialogs {

struct FolderOpening {
    explicit FolderOpening(const CDBItemFolder& folder);
    // Title, description or sort order changed (the rating is told apart).
    bool Differs(const CDBItemFolder& folder) const;

    std::string title, description;
    int parental = 0, sortAttribute = 0;
    bool sortAscending = true;
};

// The index of the sort field of that code, -1 when none has it; and back, -1 for
// no index.
int SortFieldIndex(int code);
int SortFieldCode(int index);

}  // namespace tsm::dialogs
