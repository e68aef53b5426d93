#pragma once
// The playlists of a title placeholder ("A" to "Z" and "*") are each counted by
// their own stored query, which tests every title of the kind: 27 scans of the
// library to show one folder. TitleLetters tells such a playlist by its criteria
// and gives all 27 counts from one statement that walks the title index by ranges,
// with the same result as the stored queries.

#include <string>

class CDBItemFolder;

namespace tsm::db {

class TitleLetters {
public:
    static constexpr int kLetters = 26;
    static constexpr int kOthers = kLetters;  // the "*" playlist's row

    // The row of the folder's count among the statement's 27 rows (0 to 25 for the
    // letters, kOthers for "*") and the file kind its criteria ask for; -1 when the
    // folder's criteria are not exactly those of such a playlist (then its own
    // query counts it).
    static int RowOf(const CDBItemFolder& folder, long long& kind);

    // The 27 counts, one row each, of files of kind ?1, filtered by parental level
    // ?2 when `filtered`.
    static const std::string& CountsSQL(bool filtered);
};

}  // namespace tsm::db
