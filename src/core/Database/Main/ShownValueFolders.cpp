#include "core/Database/Main/ShownValueFolders.h"

namespace tsm::db {

std::string ShownValueFolders(const std::string& level) {
    // Files are linked into the deepest value folder only: the folders below
    // are walked (those the level lets through) and one shown file is enough.
    return " AND (Folders.Type<>31 OR Folders.Subtype<>8 OR EXISTS (WITH RECURSIVE Below(ID) AS (SELECT Folders.ID "
           "UNION ALL SELECT Child.ID FROM Folders AS Child JOIN Below ON Child.ParentID=Below.ID WHERE "
           "Child.Parental<=" +
           level +
           ") SELECT 1 FROM Below JOIN FilesToFolders INDEXED BY FilesToFolders3 ON FilesToFolders.FolderID=Below.ID "
           "JOIN Files ON Files.ID=FilesToFolders.FileID WHERE Files.Parental<=" +
           level + " OR Files.Parental IS NULL))";
}

}  // namespace tsm::db
