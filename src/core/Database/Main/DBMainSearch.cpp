// Search beyond the fixed class statements: the ordered ids a Search's query
// selects, kept by the browse cache until any commit, paged by slicing as the
// other listings are.
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Database/Main/SearchQuery.h"
#include "core/Database/Records/DBLog.h"

int CDB::SearchFiles(const SearchQuery& query, CDBItemFileList& files, unsigned& total, unsigned startIndex,
                     unsigned count) {
    total = 0;
    // The bound values tell one search from another; the key is never run as SQL.
    std::string key = "search\x1f" + query.sql;
    for (const SearchQuery::Bound& value : query.values)
        key += value.isText ? "\x1ft" + value.text : "\x1fn" + std::to_string(value.number);
    const tsm::db::BrowseCache::Column ids =
        tsm::db::BrowseCache::Instance().Combined(m_DB, key, {}, [&]() -> tsm::db::BrowseCache::Column {
            tsm::db::Statement statement(m_DB, query.sql.c_str());
            if (!statement.Ok()) return nullptr;
            for (size_t i = 0; i < query.values.size(); ++i) {
                const int index = static_cast<int>(i + 1);
                const SearchQuery::Bound& value = query.values[i];
                if (value.isText)
                    statement.BindText(index, value.text);
                else
                    statement.BindInt64(index, value.number);
            }
            auto found = std::make_shared<std::vector<long long>>();
            int rc = SQLITE_ROW;
            while ((rc = statement.Step()) == SQLITE_ROW) found->push_back(statement.Int64(0));
            if (rc != SQLITE_DONE) {
                DB_LOG(SEVERE, "CDB::SearchFiles", "Search query failed: %d", rc);
                return nullptr;
            }
            found->shrink_to_fit();
            return found;
        });
    if (!ids) return 0;
    total = static_cast<unsigned>(ids->size());
    const size_t before = files.size();
    ListFileIds(*ids, startIndex, count, files, false);
    return static_cast<int>(files.size() - before);
}
