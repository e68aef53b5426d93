// Search beyond the fixed class statements: the files a Search's query selects,
// one page at a time. The ordered ids are kept by the browse cache with the values
// they were read with, like a listing: a page is then a slice of them until a
// commit changes what the query reads (and a commit of this process that changed a
// few files only moves those, where the query reads the files' own rows). The
// count of a search by classes is kept like a listing's count.
#include <sqlite3.h>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Database/Main/SearchQuery.h"
#include "core/Records/DBLog.h"

namespace {

void BindValues(tsm::db::Statement& statement, const SearchQuery& query) {
    for (size_t i = 0; i < query.values.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const SearchQuery::Bound& value = query.values[i];
        if (value.isText)
            statement.BindText(index, value.text);
        else
            statement.BindInt64(index, value.number);
    }
}

// The first column of every row; false when the statement fails.
bool ReadIds(tsm::db::Statement& statement, std::vector<long long>& ids) {
    int rc = SQLITE_ERROR;
    while (statement.Ok() && (rc = statement.Step()) == SQLITE_ROW) ids.push_back(statement.Int64(0));
    if (rc == SQLITE_DONE) return true;
    DB_LOG(SEVERE, "CDB::SearchFiles", "Search query failed: %d", rc);
    return false;
}

}  // namespace

int CDB::SearchFiles(const SearchQuery& query, CDBItemFileList& files, unsigned& total, unsigned startIndex,
                     unsigned count) {
    total = 0;
    const size_t before = files.size();
    std::vector<long long> ids;
    if (!query.countSql.empty()) {
        // Many files: counted, and only the page read, in the order of the title index.
        tsm::db::BrowseCache::Params params;
        for (size_t i = 0; i < query.values.size(); ++i) {
            if (query.values[i].isText) return 0;  // never built with texts
            params.emplace_back(static_cast<int>(i + 1), query.values[i].number);
        }
        const tsm::db::BrowseCache::Column counted =
            tsm::db::BrowseCache::Instance().FirstColumn(m_DB, query.countSql, params);
        if (!counted || counted->empty()) return 0;
        total = static_cast<unsigned>(counted->front());
        tsm::db::Statement page(m_DB, query.sql.c_str());
        BindValues(page, query);
        const int limit = static_cast<int>(query.values.size() + 1);
        page.BindInt64(limit, count == 0 ? -1 : static_cast<long long>(count)).BindInt64(limit + 1, startIndex);
        if (!ReadIds(page, ids)) return 0;
        ListFileIds(ids, 0, 0, files, false);
        return static_cast<int>(files.size() - before);
    }
    tsm::db::BrowseCache::Query listing{query.sql, {}, {}, true};
    for (size_t i = 0; i < query.values.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        if (query.values[i].isText)
            listing.texts.emplace_back(index, query.values[i].text);
        else
            listing.params.emplace_back(index, query.values[i].number);
    }
    const tsm::db::BrowseCache::Column found = tsm::db::BrowseCache::Instance().FirstColumn(m_DB, listing);
    if (!found) {
        DB_LOG(SEVERE, "CDB::SearchFiles", "Search query failed");
        return 0;
    }
    total = static_cast<unsigned>(found->size());
    ListFileIds(*found, startIndex, count, files, false);
    return static_cast<int>(files.size() - before);
}
