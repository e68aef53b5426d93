#pragma once
// After the rating names changed: each level's rating folders take the level's
// name, in the library and in the folder tree.
class CDB;
class CTesmarinMediaTreeView;

class CRatingFolderTitles {
public:
    // Reloads the names from the configuration and renames levels 1 to 7.
    static void Apply(CDB& db, CTesmarinMediaTreeView* tree);
};
