#pragma once
// A kept listing brought up to date after a commit that changed a few files,
// without reading it whole again. A scan that adds a batch of files, or an edit
// that retitles one, would otherwise send the next page of every large container
// through a walk of 100,000 index entries.
//
// Two forms qualify:
// - files in title order chosen by their own columns (no other table, no
//   subquery but a search's one over Files with the same condition), in the order
//   of the title indexes: the natural order of lower(SortTitle), then Parental,
//   SortTitle and the id, as the index entries come. Files that did not change
//   keep their places; the changed ones leave the listing and come back where they
//   now belong, when they are still members;
// - a folder's links (its members) in the order of the folder index: by file id.
// A row that a REPLACE deletes fires no trigger, so its file is not told: the
// library never writes Files or FilesToFolders that way.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsm::db {

class ListingPatch {
public:
    using Params = std::vector<std::pair<int, long long>>;
    using Texts = std::vector<std::pair<int, std::string>>;

    // More changed files than this are read again with the whole listing: each
    // costs a binary search of a title-ordered listing through the files' rows.
    static constexpr size_t kMaxChanged = 512;

    // Every link of folder ?1 in file id order, gathered by tsm_ids (DBIdList.h).
    // The folder index is named: where one folder holds most of the library, the
    // statistics make every other folder's lookup a scan of all links.
    static constexpr const char* kFolderLinks =
        "SELECT tsm_ids(?99, FileID) FROM FilesToFolders INDEXED BY FilesToFolders3 WHERE FolderID=?1";

    enum class Order { kNone, kTitle, kFileId };
    struct Form {
        Order order = Order::kNone;
        // Reads which of the changed files (a JSON array bound at ?98) the listing
        // now holds; in title order with what orders them.
        std::string members;
    };
    // How the listing `sql` is patched; kNone when it is not.
    static Form FormOf(const std::string& sql);

    // `listed` with the `changed` files (sorted) put where they now belong, read on
    // db; null when a row could not be read or ordered.
    static std::shared_ptr<const std::vector<long long>> Apply(sqlite3* db, const std::vector<long long>& listed,
                                                               const std::vector<long long>& changed, const Form& form,
                                                               const Params& params, const Texts& texts = {});

    ListingPatch() = delete;
};

}  // namespace tsm::db
