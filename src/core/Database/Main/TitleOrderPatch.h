#pragma once
// A listing of files in title order, brought up to date after a commit that
// changed a few files, without reading the whole order again. A scan or an edit
// that retitles or adds a file would otherwise send the next page of every large
// title-ordered container through a walk of 100,000 index entries.
//
// Only listings whose members are files chosen by their own columns qualify (no
// other table, no subquery), in the order of the title indexes: the natural order
// of lower(SortTitle), then Parental, SortTitle and the id, as the index entries
// come. Files that did not change keep their places; the changed ones leave the
// listing and come back where they now belong, when they are still members.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsm::db {

class TitleOrderPatch {
public:
    using Params = std::vector<std::pair<int, long long>>;

    // More changed files than this are read again with the whole listing: each
    // costs a binary search of the listing through the file's rows.
    static constexpr size_t kMaxChanged = 128;

    // The statement that reads which of the changed files (a JSON array bound at
    // ?98) are members of the listing `sql`, with what orders them; empty when the
    // listing is not one this can patch.
    static std::string MembersSQL(const std::string& sql);

    // `listed` with the `changed` files (sorted) put where they now belong, read on
    // db; null when a row could not be read or ordered.
    static std::shared_ptr<const std::vector<long long>> Apply(sqlite3* db, const std::vector<long long>& listed,
                                                               const std::vector<long long>& changed,
                                                               const std::string& membersSQL, const Params& params);

    TitleOrderPatch() = delete;
};

}  // namespace tsm::db
