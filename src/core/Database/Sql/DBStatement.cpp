/*
 * Runs SQL through prepared statements that are either finalized after one use or kept in a
 * connection's cache. A Statement made with a cache calls Acquire in its constructor and Release
 * in its destructor; m_Cache is set only when the cache holds the statement, and that decides who
 * finalizes it. Each step leaves its result in m_LastStep, which InsertedRowId checks later.
 */
#include "core/Database/Sql/DBStatement.h"

#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBIdList.h"

namespace tsm::db {

sqlite3_stmt* StatementCache::Acquire(sqlite3* db, const char* sql, bool& cached) {
    cached = false;
    sqlite3_stmt* statement = nullptr;
    auto found = m_Entries.find(sql);
    if (found != m_Entries.end() && !found->second.inUse) {
        found->second.inUse = true;
        cached = true;
        return found->second.statement;
    }
    // Reached when the text is new or its entry is in use. In the second case the entry stays
    // untouched and `cached` stays false, so the caller must finalize the extra statement.
    if (!CDBFuncsSQL::SQLPrepare(db, &statement, sql)) return nullptr;
    if (found == m_Entries.end()) {
        m_Entries[sql] = Entry{statement, true};
        cached = true;
    }
    return statement;
}

void StatementCache::Release(const char* sql, sqlite3_stmt* statement) {
    auto found = m_Entries.find(sql);
    if (found == m_Entries.end() || found->second.statement != statement) return;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    found->second.inUse = false;
}

// Entries in use are finalized too, so a Statement still holding one must not be stepped or read
// afterwards.
void StatementCache::Clear() {
    for (auto& [sql, entry] : m_Entries) sqlite3_finalize(entry.statement);
    m_Entries.clear();
}

Statement::Statement(sqlite3* db, const char* sql) : m_DB(db), m_Sql(sql) {
    CDBFuncsSQL::SQLPrepare(db, &m_Statement, sql);
}

Statement::Statement(StatementCache& cache, sqlite3* db, const char* sql) : m_DB(db), m_Sql(sql) {
    bool cached = false;
    m_Statement = cache.Acquire(db, sql, cached);
    if (cached) m_Cache = &cache;
}

Statement::~Statement() {
    if (m_Cache)
        m_Cache->Release(m_Sql, m_Statement);
    else
        sqlite3_finalize(m_Statement);
}

int Statement::Step() {
    m_LastStep = m_Statement ? CDBFuncsSQL::SQLStep(m_Statement) : SQLITE_MISUSE;
    return m_LastStep;
}

int Statement::AppendFirstColumn(std::vector<long long>& values) {
    m_LastStep = m_Statement ? AppendIds(m_Statement, &CDBFuncsSQL::SQLStep, values) : SQLITE_MISUSE;
    return m_LastStep;
}

std::string_view Statement::TextView(int column) const {
    const unsigned char* text = m_Statement ? sqlite3_column_text(m_Statement, column) : nullptr;
    if (!text) return {};
    // The length is asked for after the text, because sqlite3_column_text may convert the value
    // and the byte count must be that of the converted form.
    return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(m_Statement, column))};
}

std::string Statement::Text(int column) const {
    const unsigned char* text = m_Statement ? sqlite3_column_text(m_Statement, column) : nullptr;
    if (!text) return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(m_Statement, column)));
}

}  // namespace tsm::db
