#pragma once
// One prepared statement through the SQL layer, finalized (or handed back to its
// connection's cache) when it goes out of scope, so no early return can leak it.
// A statement that could not be prepared (the SQL layer has logged why) binds
// nothing, steps to SQLITE_MISUSE and reads as zero or empty; callers test Ok()
// only where they must tell the cases apart.
//
// Binders are named by width: a 64-bit id can never be cut to 32 bits by picking
// the wrong overload.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/Database/Sql/DBStatementCache.h"

namespace tsm::db {

class Statement {
public:
    // Prepared for this use only.
    Statement(sqlite3* db, const char* sql);
    // Taken from the connection's cache and handed back reset: for queries that run
    // again and again (listings, counts, criteria loads).
    Statement(StatementCache& cache, sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_Statement != nullptr; }

    Statement& BindInt(int index, int value) {
        if (m_Statement) sqlite3_bind_int(m_Statement, index, value);
        return *this;
    }
    Statement& BindInt64(int index, long long value) {
        if (m_Statement) sqlite3_bind_int64(m_Statement, index, value);
        return *this;
    }
    Statement& BindBool(int index, bool value) { return BindInt(index, value ? 1 : 0); }
    Statement& BindDouble(int index, double value) {
        if (m_Statement) sqlite3_bind_double(m_Statement, index, value);
        return *this;
    }
    Statement& BindText(int index, const std::string& value) {
        if (m_Statement)
            sqlite3_bind_text(m_Statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }

    // The bytes are copied; no bytes bind an empty blob.
    Statement& BindBlob(int index, const void* data, int size) {
        if (m_Statement)
            sqlite3_bind_blob(m_Statement, index, size > 0 ? data : "", size > 0 ? size : 0, SQLITE_TRANSIENT);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE, SQLITE_CONSTRAINT or the error the SQL layer gave up on.
    int Step();
    bool StepRow() { return Step() == SQLITE_ROW; }
    // Ends a statement stepped only part of the way, so that the connection's next
    // statements read the file's latest state rather than this one's snapshot.
    void Reset() {
        if (m_Statement) sqlite3_reset(m_Statement);
    }
    bool StepDone() { return Step() == SQLITE_DONE; }
    // Steps to the end, appending every row's first column or what tsm_ids gathers
    // (DBIdList.h); returns what the last step gave.
    int AppendFirstColumn(std::vector<long long>& values);

    // The row id the last step inserted; 0 unless that step completed, so a failed
    // insert never hands back the id of an earlier insert on this connection.
    long long InsertedRowId() const {
        return m_LastStep == SQLITE_DONE && sqlite3_changes(m_DB) > 0 ? sqlite3_last_insert_rowid(m_DB) : 0;
    }

    int Int(int column) const { return m_Statement ? sqlite3_column_int(m_Statement, column) : 0; }
    long long Int64(int column) const { return m_Statement ? sqlite3_column_int64(m_Statement, column) : 0; }
    bool Bool(int column) const { return Int64(column) != 0; }
    double Double(int column) const { return m_Statement ? sqlite3_column_double(m_Statement, column) : 0.0; }
    // NULL reads as an empty text.
    std::string Text(int column) const;
    // The text without a copy; valid until the next step or reset.
    std::string_view TextView(int column) const;
    bool IsNull(int column) const { return !m_Statement || sqlite3_column_type(m_Statement, column) == SQLITE_NULL; }
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int Type(int column) const { return m_Statement ? sqlite3_column_type(m_Statement, column) : SQLITE_NULL; }
    int ColumnCount() const { return m_Statement ? sqlite3_column_count(m_Statement) : 0; }

private:
    StatementCache* m_Cache = nullptr;
    sqlite3* m_DB;
    const char* m_Sql;
    sqlite3_stmt* m_Statement = nullptr;
    int m_LastStep = SQLITE_MISUSE;
};

}  // namespace tsm::db
