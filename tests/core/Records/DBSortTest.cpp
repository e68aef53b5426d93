/*
 * Checks the CDBFuncs helpers that turn folder and device settings into decisions: the SQL sort
 * order, the blocked hours, the parental level and the search for transcoded files. The tests fill
 * records by hand, pass in the current time and compare the result. Random seeds are shared by the
 * whole process, so the tests that depend on them clear them first. Where a decision is also
 * logged, a capture counts the message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBSQLClause.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::OleDateTime;

namespace {

// One row holds the input (folders or files, folder type, sort attribute, direction) and the
// expected clause: its text, the two join flags and the extra condition.
struct OrderCase {
    bool folders;
    int folderType;
    int sort;
    bool ascending;
    const char* text;
    bool fileStreams;
    bool filesToFolders;
    const char* condition;
};

// Sorting by width or height needs the FileStreams join and leaves out rows without a size. Folder
// types 30 and 33 need the FilesToFolders join, whose ROWID gives the order or breaks ties. An
// attribute without an order of its own, such as 0 or 23, falls back to the default text, and
// there the direction is ignored: the row with false still expects ASC.
TEST(DBSortTest, OrderTextsJoinsAndConditionsForEverySortAttribute) {
    const char* defaultFiles = "ORDER BY TrackOrder, lower(SortTitle) COLLATE DBNaturalSort ASC";
    const OrderCase cases[] = {
        {true, 32, 8, true, " ORDER BY Parental ASC", false, false, " "},
        {true, 32, 18, false, " ORDER BY lower(Path) COLLATE DBNaturalSort DESC", false, false, " "},
        {true, 32, 19, true, " ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC", false, false, " "},
        {true, 32, 17, false, "ORDER BY FolderOrder, lower(SortTitle) COLLATE DBNaturalSort ASC", false, false, " "},
        {false, 32, 1, true, " ORDER BY Type ASC", false, false, " "},
        {false, 32, 7, false, " ORDER BY Rating DESC", false, false, " "},
        {false, 32, 8, true, " ORDER BY Parental ASC", false, false, " "},
        {false, 32, 9, true, " ORDER BY Year ASC", false, false, " "},
        {false, 32, 10, true, " ORDER BY Month ASC", false, false, " "},
        {false, 32, 11, true, " ORDER BY FileSize ASC", false, false, " "},
        {false, 32, 12, false, " ORDER BY FileStreams.Width DESC", true, false, "AND FileStreams.Width>0"},
        {false, 32, 13, true, " ORDER BY FileStreams.Height ASC", true, false, "AND FileStreams.Height>0"},
        {false, 32, 14, true, " ORDER BY PlayCount ASC", false, false, " "},
        {false, 32, 17, false, " ORDER BY DateAdded DESC", false, false, " "},
        {false, 32, 18, true, " ORDER BY lower(Path) COLLATE DBNaturalSort ASC", false, false, " "},
        {false, 32, 19, true, " ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC", false, false, " "},
        {false, 32, 20, true, " ORDER BY Duration ASC", false, false, " "},
        {false, 32, 21, true, " ORDER BY Bitrate ASC", false, false, " "},
        {false, 32, 22, true, " ORDER BY DateLastPlayed ASC", false, false, " "},
        {false, 32, 25, true, " ORDER BY DateCreated ASC", false, false, " "},
        {false, 32, 26, false, " ORDER BY DateModified DESC", false, false, " "},
        {false, 32, 27, true, " ORDER BY TrackOrder ASC", false, false, " "},
        {false, 33, 22, false, " ORDER BY DateLastPlayed, FilesToFolders.ROWID DESC", false, true, " "},
        {false, 33, 19, true, " ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC", false, true, " "},
        {false, 31, 201, true, " ORDER BY ((Files.ROWID * 1) % 100343)", false, false, " "},
        {false, 30, 200, false, " ORDER BY FilesToFolders.ROWID ASC", false, true, " "},
        {false, 32, 0, false, defaultFiles, false, false, " "},
        {false, 32, 23, true, defaultFiles, false, false, " "},
    };
    // The row with attribute 201 expects the factor 1, which holds only while no seed is stored
    // for folder 77.
    CDBFuncs::ClearRandomSeeds();
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.folders) + " " + std::to_string(c.folderType) + " " + std::to_string(c.sort));
        CDBItemFolder folder;
        folder.ID = 77;
        folder.Type = c.folderType;
        folder.SortAttribute = c.sort;
        folder.SortAscending = c.ascending;
        CDBSQLClause clause;
        CDBFuncs::GetSortOrderSQL(c.folders, clause, &folder);
        EXPECT_EQ(clause.Text, c.text);
        EXPECT_EQ(clause.JoinFileStreams, c.fileStreams);
        EXPECT_EQ(clause.JoinFilesToFolders, c.filesToFolders);
        EXPECT_EQ(clause.Condition, c.condition);
    }
    // Without a folder the clause keeps the single blank it was created with.
    CDBSQLClause untouched;
    CDBFuncs::GetSortOrderSQL(false, untouched, nullptr);
    EXPECT_EQ(untouched.Text, " ");
}

// A refresh at 1000 returns false and one at 30000 returns true. The expected text takes the seed
// from GetRandomSeed, so the test does not depend on the number drawn.
TEST(DBSortTest, RandomOrderOfACriteriaFolderFollowsItsSeed) {
    CDBFuncs::ClearRandomSeeds();
    CDBItemFolder folder;
    folder.ID = 9;
    folder.Type = 31;
    folder.SortAttribute = 201;
    EXPECT_FALSE(CDBFuncs::RefreshRandomSeed(9, 1000));
    EXPECT_TRUE(CDBFuncs::RefreshRandomSeed(9, 30000));
    CDBSQLClause clause;
    CDBFuncs::GetSortOrderSQL(false, clause, &folder);
    EXPECT_EQ(clause.Text, " ORDER BY ((Files.ROWID * " + std::to_string(CDBFuncs::GetRandomSeed(9)) + ") % 100343)");
    // Leaves no seed behind for tests that run later in the same process.
    CDBFuncs::ClearRandomSeeds();
}

// Every time falls on the same date, so a window past midnight has an end that lies before its
// start, and the comparison must go by time of day.
OleDateTime At(int hour, int minute, int second = 0) { return OleDateTime(2024, 5, 17, hour, minute, second); }

// From 22:00 to 06:00 both 23:30 and 03:00 are blocked, noon is not. The last minute belongs to
// the window: with an end of 17:30 a device is blocked at 17:30 and free at 17:31. A window from
// 10:30 to 10:10 ends earlier in the same hour and blocks nothing at any of the three times tried.
TEST(DBSortTest, BlockWindowsPassingMidnightAndEndingInTheSameHour) {
    struct Case {
        int startHour, startMinute, endHour, endMinute;
        OleDateTime now;
        bool blocked;
    };
    const Case cases[] = {
        {22, 0, 6, 0, At(23, 30), true},     {22, 0, 6, 0, At(3, 0), true},       {22, 0, 6, 0, At(12, 0), false},
        {8, 0, 17, 30, At(17, 30), true},    {8, 0, 17, 30, At(17, 31), false},   {8, 0, 17, 30, At(7, 59, 59), false},
        {10, 30, 10, 10, At(10, 20), false}, {10, 30, 10, 10, At(10, 45), false}, {10, 30, 10, 10, At(10, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.Format("%H:%M:%S") + " in " + std::to_string(c.startHour) + ":" + std::to_string(c.endHour));
        CDBDevice device;
        device.BlockEnabled = true;
        device.BlockStart = At(c.startHour, c.startMinute);
        device.BlockEnd = At(c.endHour, c.endMinute);
        EXPECT_EQ(CDBFuncs::IsDeviceBlocked(&device, c.now), c.blocked);
        // The same window with the switch off must never block, whatever the hours say.
        device.BlockEnabled = false;
        EXPECT_FALSE(CDBFuncs::IsDeviceBlocked(&device, c.now));
    }
    EXPECT_FALSE(CDBFuncs::IsDeviceBlocked(nullptr, At(12, 0)));

    // Capturing starts after the loop, so the messages of the cases above do not enter the count.
    tsm::log::Capture capture;
    CDBDevice device;
    device.DeviceUUID = "uuid:tv";
    device.BlockEnabled = true;
    device.BlockStart = At(22, 0);
    device.BlockEnd = At(6, 15);
    EXPECT_TRUE(CDBFuncs::IsDeviceBlocked(&device, At(23, 0)));
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Device uuid:tv blocked from 22:00:00 to 06:15:00"), 1);
}

// Inside its window an enabled alternative level from 0 to 7 wins; -1 and 8 are passed over in
// favour of the device's own level. If that level is out of range as well, as 9 or -2 are, the
// strictest one is used and a warning logged. In the last row the valid alternative 2 hides the
// bad 9, so no warning is due.
TEST(DBSortTest, ParentalLevelOfARendererIsAlwaysOneOfTheEightLevels) {
    struct Case {
        int rating;
        bool altEnabled;
        int altRating;
        OleDateTime now;
        int level;
        bool warned;
    };
    // Alternative window 20:00 to 07:00.
    const Case cases[] = {
        {3, false, 1, At(21, 0), 3, false},
        {3, true, 1, At(21, 0), 1, false},
        {3, true, 1, At(12, 0), 3, false},
        {0, true, 5, At(6, 59), 5, false},
        {3, true, -1, At(21, 0), 3, false},  // a new device's alternative level is no level
        {4, true, 8, At(21, 0), 4, false},
        {9, false, 0, At(12, 0), CDBFuncs::kStrictestParentalLevel, true},
        {-2, false, 0, At(12, 0), CDBFuncs::kStrictestParentalLevel, true},
        {9, true, 2, At(22, 0), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rating) + "/" + std::to_string(c.altRating) + " at " + c.now.Format("%H:%M"));
        CDBDevice device;
        device.DeviceRating = c.rating;
        device.AltRatingEnabled = c.altEnabled;
        device.AltRating = c.altRating;
        device.AltRatingStart = At(20, 0);
        device.AltRatingEnd = At(7, 0);
        // A new capture for each case keeps the warnings of earlier rows out of the count.
        tsm::log::Capture capture;
        EXPECT_EQ(CDBFuncs::GetDeviceParentalRating(&device, c.now), c.level);
        EXPECT_EQ(capture.Count(tsm::log::WARNING, "Invalid parental level") == 1, c.warned);
    }
    // Without a device the level is 0, not the strictest one.
    EXPECT_EQ(CDBFuncs::GetDeviceParentalRating(nullptr), 0);
}

TEST(DBSortTest, TranscodedCopiesAreFoundByTheirExactPrefixInEverySubfolder) {
    tsm::test::TempDir dir;
    std::filesystem::create_directories(dir.File("format/deeper"));
    // Three of these names belong to item 12. "120-41.tsmv" shares the digits but not the dash,
    // "x12-41.tsmv" has the prefix in the wrong place, and "12-" has nothing after it.
    for (const char* name :
         {"12-41.tsmv", "120-41.tsmv", "format/12-13.tsmt", "format/deeper/12-42.jpg", "12-", "x12-41.tsmv"})
        std::ofstream(dir.File(name)) << "x";
    // A folder whose name fits the prefix must not be reported as a file.
    std::filesystem::create_directories(dir.File("12-folder"));
    std::vector<std::string> paths{"kept"};
    // The result is the length of the whole list, not the number of new hits: "kept" and three
    // files make 4. Paths already in the list stay there.
    EXPECT_EQ(CDBFuncs::FindTranscodedFiles(12, dir.Path(), paths), 4);
    // A directory walk promises no order, so the found paths are sorted before comparing; the
    // first element is left out to show that "kept" is still in front.
    std::sort(paths.begin() + 1, paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"kept", dir.File("12-41.tsmv"), dir.File("format/12-13.tsmt"),
                                               dir.File("format/deeper/12-42.jpg")}));
    // A missing folder adds nothing, and the returned length is still 4.
    EXPECT_EQ(CDBFuncs::FindTranscodedFiles(12, dir.File("missing/"), paths), 4);
}

}  // namespace
