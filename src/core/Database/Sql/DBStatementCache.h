#pragma once
// The prepared statements of one connection: each text is parsed once per
// connection and only reset between uses.

#include <sqlite3.h>

#include <unordered_map>

namespace tsm::db {

// A statement in use is not handed out twice: a nested query with the same text (a
// recursive load) gets its own one.
class StatementCache {
public:
    StatementCache() = default;
    ~StatementCache() { Clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // Null when the text cannot be prepared (the SQL layer has logged why);
    // `cached` tells whether it must go back through Release.
    sqlite3_stmt* Acquire(sqlite3* db, const char* sql, bool& cached);
    void Release(const char* sql, sqlite3_stmt* statement);
    // Finalizes every statement; must run before the connection closes.
    void Clear();

private:
    struct Entry {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };
    // Keyed by the text's address: every text is a literal of the query code.
    std::unordered_map<const char*, Entry> m_Entries;
};

}  // namespace tsm::db
