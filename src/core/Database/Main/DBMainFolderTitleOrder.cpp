// A disk folder that holds most of the library is listed in natural title order by
// keeping the library's own title order (one walk of an index, shared by every
// such folder) to the folder's members, instead of sorting them: sorting 100,000
// titles with the natural collation takes a tenth of a second after every commit.
#include <algorithm>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Records/DBSQLClause.h"

namespace {

const char* const kTitleOrder = " ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC";
// The library in title order, all of it and as a filtering level (?2) sees it: a
// walk of the index Files5v1s, which holds the files in kTitleOrder (ties as the
// index keeps them, as sorting by it would), gathered by tsm_ids (DBIdList.h).
const char* const kLibraryOrder[2] = {
    "SELECT tsm_ids(?99, ID) FROM Files INDEXED BY Files5v1s",
    "SELECT tsm_ids(?99, ID) FROM Files INDEXED BY Files5v1s WHERE Parental<=?2 OR Parental IS NULL"};
const char* const kLargestID = "SELECT MAX(ID) FROM Files";
// The name the listing is kept under in the browse cache.
const char* const kListing = "folder files in title order";
// A folder below a quarter of the library, or this small, sorts faster.
constexpr long long kSmallFolder = 1000;
// File ids are marked in a table as long as the largest id.
constexpr long long kLargestMarkedID = 64LL * 1024 * 1024;

}  // namespace

std::shared_ptr<const std::vector<long long>> CDB::TitleOrderedFolderFiles(long long folderID, int level) {
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    const tsm::db::BrowseCache::Params id = {{1, folderID}};
    tsm::db::BrowseCache::Params filter;
    if (level != 0) filter.emplace_back(2, level);
    tsm::db::BrowseCache::Params params = id;
    params.insert(params.end(), filter.begin(), filter.end());
    // A folder listed this way before most likely still is: after a commit its
    // members and the library's order are read at once, the members beside.
    if (cache.Kept(m_DB, kListing, params))
        cache.FirstColumns(m_DB, {kLibraryOrder[level != 0], filter}, {kFolderMembers, id});

    // The members give the folder's size: reading them costs what counting them
    // would (one walk of the folder's index), and a large folder needs them anyway.
    const auto members = cache.FirstColumn(m_DB, kFolderMembers, id);
    const auto largest = cache.FirstColumn(m_DB, kLargestID, {});
    if (!members || !largest || largest->empty()) return nullptr;
    const long long size = static_cast<long long>(members->size());
    const long long last = largest->front();
    if (size < kSmallFolder || size * 4 < last || last > kLargestMarkedID) return nullptr;

    std::unique_ptr<CDBItemFolder> folder;
    if (!GetItemFolder(folderID, folder, false, nullptr) || !folder) return nullptr;
    CDBSQLClause order;
    CDBFuncs::GetSortOrderSQL(false, order, folder.get());
    if (order.Text != kTitleOrder || order.JoinFileStreams || order.JoinFilesToFolders || order.Condition != " ")
        return nullptr;

    return cache.Combined(m_DB, kListing, params, [&]() -> tsm::db::BrowseCache::Column {
        // Taken again, of the version the listing is kept as: a commit since they
        // were first taken must not reach the listing of the version after it.
        const auto library = cache.FirstColumn(m_DB, kLibraryOrder[level != 0], filter);
        const auto current = cache.FirstColumn(m_DB, kFolderMembers, id);
        const auto highest = cache.FirstColumn(m_DB, kLargestID, {});
        if (!library || !current || !highest || highest->empty() || highest->front() > kLargestMarkedID) return nullptr;
        const long long top = highest->front();
        std::vector<bool> member(static_cast<size_t>(std::max(top, 0LL)) + 1, false);
        for (const long long file : *current)
            if (file > 0 && file <= top) member[static_cast<size_t>(file)] = true;
        auto files = std::make_shared<std::vector<long long>>();
        files->reserve(current->size());
        for (const long long file : *library)
            if (file > 0 && file <= top && member[static_cast<size_t>(file)]) files->push_back(file);
        return files;
    });
}
