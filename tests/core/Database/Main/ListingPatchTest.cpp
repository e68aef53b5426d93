/*
 * Checks how ListingPatch sorts listing statements into those that can be patched from changed
 * files and those that cannot. FormOf takes the statement's text and gives an order and a members
 * statement, which picks from a list of file IDs those that belong in the listing. No database is
 * opened; the texts alone are compared.
 */
#include <gtest/gtest.h>

#include "core/Database/Main/ListingPatch.h"

using tsm::db::ListingPatch;

// Which listings a commit's files can patch: files in title order chosen by their
// own columns alone, and a folder's links.
TEST(ListingPatchTest, PatchesTitleOrdersOfFilesChosenByTheirOwnRowsAndFoldersLinks) {
    struct Case {
        const char* sql;
        const char* condition;  // of the members statement; null when not patched
    };
    // Joins, subqueries, grouping, random() and any order but the ascending title are turned down.
    // Where a statement names an index instead of an order, Files5v1s counts as title order, but
    // Files3v1s does not, as it is sorted by type first.
    const Case cases[] = {
        {"SELECT Files.ID FROM Files WHERE Files.Type=10 AND Files.Parental<=?2 ORDER BY lower(SortTitle) COLLATE "
         "DBNaturalSort ASC",
         "Files.Type=10 AND Files.Parental<=?2"},
        {"SELECT Files.ID FROM Files  WHERE  ( ( Type = 10 ) )   ORDER BY lower(SortTitle) COLLATE DBNaturalSort",
         "( ( Type = 10 ) )"},
        {"SELECT tsm_ids(?99, ID) FROM Files INDEXED BY Files5v1s", ""},
        {"SELECT tsm_ids(?99, ID) FROM Files INDEXED BY Files5v1s WHERE Parental<=?2 OR Parental IS NULL",
         "Parental<=?2 OR Parental IS NULL"},
        {"SELECT Files.ID FROM Files WHERE Type=10 ORDER BY Duration", nullptr},
        {"SELECT Files.ID FROM Files WHERE Type=10 ORDER BY lower(SortTitle) COLLATE DBNaturalSort DESC", nullptr},
        {"SELECT Files.ID FROM Files WHERE Files.ID IN (SELECT FileID FROM FilesToFolders WHERE "
         "FilesToFolders.FolderID=?1) ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC",
         nullptr},
        {"SELECT Files.ID FROM Files LEFT JOIN FileStreams ON FileStreams.FileID=Files.ID WHERE Type=10 ORDER BY "
         "lower(SortTitle) COLLATE DBNaturalSort",
         nullptr},
        {"SELECT Files.ID FROM Files WHERE Type=10 GROUP BY Files.ID ORDER BY lower(SortTitle) COLLATE DBNaturalSort",
         nullptr},
        {"SELECT Files.ID FROM Files WHERE random()%2=0 ORDER BY lower(SortTitle) COLLATE DBNaturalSort", nullptr},
        {"SELECT tsm_ids(?99, ID) FROM Files INDEXED BY Files3v1s", nullptr},
    };
    const std::string members =
        "SELECT Files.ID, lower(SortTitle), Parental, SortTitle FROM Files WHERE Files.ID IN (SELECT value FROM "
        "json_each(?98))";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Null expects no members statement, and an empty condition the bare one. Any other
        // condition is put in brackets: without them "Parental<=?2 OR Parental IS NULL" would let
        // in files outside the ID list.
        const std::string expected = !c.condition   ? ""
                                     : *c.condition ? members + " AND (" + c.condition + ")"
                                                    : members;
        const ListingPatch::Form form = ListingPatch::FormOf(c.sql);
        EXPECT_EQ(form.members, expected);
        EXPECT_EQ(form.order, c.condition ? ListingPatch::Order::kTitle : ListingPatch::Order::kNone);
    }
    // A folder's links are ordered by file ID, and their members statement has to stay within the
    // folder.
    const ListingPatch::Form links = ListingPatch::FormOf(ListingPatch::kFolderLinks);
    EXPECT_EQ(links.order, ListingPatch::Order::kFileId);
    EXPECT_NE(links.members.find("FolderID=?1"), std::string::npos);
}
