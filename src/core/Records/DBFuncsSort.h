#pragma once
// The ORDER BY of a folder's listing, and what a renderer may see now: its
// parental level and its daily block window.

#include <string>
#include <vector>

#include "platform/runtime/OleDateTime.h"

class CDBDevice;
class CDBItemFolder;
class CDBSQLClause;

class CDBFuncsSort {
public:
    // Parental levels 1 to 7 restrict; 0 shows everything.
    static constexpr int kMaxParentalLevel = 7;
    // What a stored level outside 0 to 7 becomes: the strictest level, since such a
    // value must never show everything.
    static constexpr int kStrictestParentalLevel = 1;

    // Replaces the clause text by the order of the folder's child folders (`folders`)
    // or of its files, and in files mode sets the joins and the extra condition that
    // order needs. A null folder leaves the clause as it is.
    static void GetSortOrderSQL(bool folders, CDBSQLClause& clause, const CDBItemFolder* folder);

    // The level that applies to the renderer now, always 0 to 7; 0 for no renderer.
    static int GetDeviceParentalRating(const CDBDevice* device);
    static int GetDeviceParentalRating(const CDBDevice* device, const tsm::OleDateTime& now);

    // Whether the renderer is inside its daily block window now.
    static bool IsDeviceBlocked(const CDBDevice* device);
    static bool IsDeviceBlocked(const CDBDevice* device, const tsm::OleDateTime& now);

    // Appends the paths of the transcoded copies of the file found in the folder and
    // below it ("<file id>-..."); returns the number of paths in the list.
    static int FindTranscodedFiles(long long fileID, const std::string& folder, std::vector<std::string>& paths);
};
