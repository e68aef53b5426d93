/*
 * Builds the ORDER BY part of library queries from a folder's sort settings, and decides from a
 * device's settings and the time of day which parental level applies and whether the device is
 * blocked. The sort functions fill a CDBSQLClause: its text, plus flags for the joined tables that
 * text refers to, which the query has to honour. The device functions share InsideWindow for their
 * daily time spans and come in pairs, where the version without a time passes in the current one.
 * A separate search walks a folder tree for the copies that belong to a file id.
 */
#include "core/Records/DBFuncsSort.h"

#include <filesystem>
#include <system_error>

#include "core/Records/DBFuncsRandomOrder.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBSQLClause.h"
#include "platform/runtime/StringUtil.h"

namespace {

// These two are complete clauses with their own direction, so the folder's SortAscending has no
// effect when one of them is used.
const char* const kDefaultFolderOrder = "ORDER BY FolderOrder, lower(SortTitle) COLLATE DBNaturalSort ASC";
const char* const kDefaultFileOrder = "ORDER BY TrackOrder, lower(SortTitle) COLLATE DBNaturalSort ASC";

// Orders are written as "<order> <direction>"; those of the second table put the
// playlist's extra key between the column and the direction.
const char* FolderOrder(int sortAttribute) {
    switch (sortAttribute) {
        case 8:
            return " ORDER BY Parental";
        case 18:
            return " ORDER BY lower(Path) COLLATE DBNaturalSort";
        case 19:
            return " ORDER BY lower(SortTitle) COLLATE DBNaturalSort";
        default:
            return nullptr;
    }
}

// Null means the number is not in this table; GetFilesOrder then tries FileOrderWithKey, then the
// random order, and last the default.
const char* FileOrder(int sortAttribute) {
    switch (sortAttribute) {
        case 1:
            return " ORDER BY Type";
        case 7:
            return " ORDER BY Rating";
        case 8:
            return " ORDER BY Parental";
        case 9:
            return " ORDER BY Year";
        case 10:
            return " ORDER BY Month";
        case 11:
            return " ORDER BY FileSize";
        case 12:
            return " ORDER BY FileStreams.Width";
        case 13:
            return " ORDER BY FileStreams.Height";
        case 14:
            return " ORDER BY PlayCount";
        case 17:
            return " ORDER BY DateAdded";
        case 18:
            return " ORDER BY lower(Path) COLLATE DBNaturalSort";
        case 19:
            return " ORDER BY lower(SortTitle) COLLATE DBNaturalSort";
        case 20:
            return " ORDER BY Duration";
        case 21:
            return " ORDER BY Bitrate";
        default:
            return nullptr;
    }
}

const char* FileOrderWithKey(int sortAttribute) {
    switch (sortAttribute) {
        case 22:
            return " ORDER BY DateLastPlayed";
        case 25:
            return " ORDER BY DateCreated";
        case 26:
            return " ORDER BY DateModified";
        case 27:
            return " ORDER BY TrackOrder";
        default:
            return nullptr;
    }
}

// Sets the join flags and the condition but never resets them, so a clause that already served
// another order would carry those over.
void GetFilesOrder(CDBSQLClause& clause, const CDBItemFolder* folder) {
    const char* direction = folder->SortAscending ? "ASC" : "DESC";
    const char* key = "";
    if (folder->Type == kPlaylistFolder) {
        key = ", FilesToFolders.ROWID";
        // The join is requested for every playlist, whichever sort is chosen.
        clause.JoinFilesToFolders = true;
    }
    const int sort = folder->SortAttribute;
    if (const char* format = FileOrder(sort)) {
        clause.Text = std::string(format) + " " + direction;
        // Both orders read FileStreams, so the join is needed for the column as well as the
        // condition. The condition leaves out files without a positive width or height, and starts
        // with AND because it is meant to follow an existing WHERE test.
        if (sort == 12 || sort == 13) {
            clause.JoinFileStreams = true;
            clause.Condition = sort == 12 ? "AND FileStreams.Width>0" : "AND FileStreams.Height>0";
        }
    } else if (const char* withKey = FileOrderWithKey(sort)) {
        // Within a playlist, entries with an equal first column are ordered by their link row.
        // Sort 27 ascending gives " ORDER BY TrackOrder, FilesToFolders.ROWID ASC".
        clause.Text = std::string(withKey) + key + " " + direction;
    } else if (sort == 200 || sort == 201) {
        if (folder->Type == kDynamicFolder) {
            // Multiplying by the folder's number and taking the remainder shuffles the rows in a
            // repeatable way: with multiplier 3, row 40000 gets 120000 % 100343 = 19657 and sorts
            // behind row 10, which gets 30. The order holds until the multiplier changes. The
            // doubled percent sign becomes a single one in the SQL text.
            clause.Text = tsm::str::Format(" ORDER BY ((Files.ROWID * %lld) %% 100343)",
                                           CDBFuncsRandomOrder::GetRandomSeed(folder->ID));
        } else {
            // Outside dynamic folders the same two sort numbers list files by link row, always
            // ascending.
            clause.Text = " ORDER BY FilesToFolders.ROWID ASC";
            clause.JoinFilesToFolders = true;
        }
    } else {
        clause.Text = kDefaultFileOrder;
    }
}

int SecondsOfDay(int hour, int minute, int second) { return hour * 3600 + minute * 60 + second; }

// Daily window from the hour and minute of `start` to those of `end`; an end hour
// before the start hour means the window passes midnight.
bool InsideWindow(const tsm::OleDateTime& start, const tsm::OleDateTime& end, const tsm::OleDateTime& now) {
    // Seconds of the two limits are dropped but those of the current time count. A window ending
    // at 22:30 still includes 22:30:00, and 22:30:01 is outside.
    const int from = SecondsOfDay(start.GetHour(), start.GetMinute(), 0);
    const int to = SecondsOfDay(end.GetHour(), end.GetMinute(), 0);
    const int at = SecondsOfDay(now.GetHour(), now.GetMinute(), now.GetSecond());
    // From 22:00 to 06:00 the limits are 79200 and 21600 seconds. 23:00 (82800) passes the first
    // test and 05:00 (18000) the second, while noon (43200) fails both.
    if (end.GetHour() < start.GetHour()) return at >= from || at <= to;
    return at >= from && at <= to;
}

bool IsLevel(int level) { return level >= 0 && level <= CDBFuncsSort::kMaxParentalLevel; }

}  // namespace

// A null folder leaves the clause untouched. Folder lists know only three sort numbers, and any
// other gets the default folder order.
void CDBFuncsSort::GetSortOrderSQL(bool folders, CDBSQLClause& clause, const CDBItemFolder* folder) {
    if (!folder) return;
    if (!folders) {
        GetFilesOrder(clause, folder);
        return;
    }
    const char* format = FolderOrder(folder->SortAttribute);
    clause.Text = format ? std::string(format) + (folder->SortAscending ? " ASC" : " DESC") : kDefaultFolderOrder;
}

int CDBFuncsSort::GetDeviceParentalRating(const CDBDevice* device) {
    return GetDeviceParentalRating(device, tsm::OleDateTime::GetCurrentTime());
}

// The alternative level replaces the normal one only when it is enabled, lies in the valid range
// and the time is inside its window. Without a device the result is 0.
int CDBFuncsSort::GetDeviceParentalRating(const CDBDevice* device, const tsm::OleDateTime& now) {
    if (!device) return 0;
    int level = device->DeviceRating;
    // A new device has AltRating -1: no alternative level has been chosen yet.
    if (device->AltRatingEnabled && IsLevel(device->AltRating) &&
        InsideWindow(device->AltRatingStart, device->AltRatingEnd, now))
        level = device->AltRating;
    // A stored level outside the range falls back to the strictest one, so a damaged setting does
    // not open up restricted content.
    if (!IsLevel(level)) {
        DB_LOG(WARNING, "CDBFuncs::GetDeviceParentalRating", "Invalid parental level %d for device %s, using %d", level,
               device->DeviceUUID.c_str(), kStrictestParentalLevel);
        level = kStrictestParentalLevel;
    }
    return level;
}

bool CDBFuncsSort::IsDeviceBlocked(const CDBDevice* device) {
    return IsDeviceBlocked(device, tsm::OleDateTime::GetCurrentTime());
}

bool CDBFuncsSort::IsDeviceBlocked(const CDBDevice* device, const tsm::OleDateTime& now) {
    if (!device || !device->BlockEnabled) return false;
    if (!InsideWindow(device->BlockStart, device->BlockEnd, now)) return false;
    // These two times serve only the log line, which prints the time of day; today's date merely
    // completes the values. The decision has already been made above.
    const tsm::OleDateTime start(now.GetYear(), now.GetMonth(), now.GetDay(), device->BlockStart.GetHour(),
                                 device->BlockStart.GetMinute(), 0);
    const tsm::OleDateTime end(now.GetYear(), now.GetMonth(), now.GetDay(), device->BlockEnd.GetHour(),
                               device->BlockEnd.GetMinute(), 0);
    DB_LOG(INFO, "CDBFuncs::IsDeviceBlocked", "Device %s blocked from %s to %s", device->DeviceUUID.c_str(),
           start.Format("%H:%M:%S").c_str(), end.Format("%H:%M:%S").c_str());
    return true;
}

// Matches by file name alone: id 42 finds "42-a.mp4" at any depth, but not "142-a.mp4", nor a file
// named just "42-".
int CDBFuncsSort::FindTranscodedFiles(long long fileID, const std::string& folder, std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    const std::string prefix = tsm::str::Format("%lld-", fileID);
    std::error_code error;
    // Symbolic links to folders are not followed: the copies are written inside.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // Errors go into the code instead of being thrown. A folder that is missing or cannot be
    // opened skips the loop, and a failing step ends it with the paths found so far.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Kept apart from the loop's own error, so one entry whose type cannot be read does not
        // stop the walk; such an entry is still checked by name.
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            paths.push_back(it->path().string());
    }
    // Results are appended, so the count includes paths the caller had in the vector before the
    // call.
    return static_cast<int>(paths.size());
}
