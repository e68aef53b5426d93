#pragma once
// The opening steps the three database classes share.

#include <string>

struct sqlite3;

namespace tsm::db {

// Before the schema: SQLite's process-wide set-up, whether the file exists, and the
// open itself. `firstOpenDone` is the class's first-open flag; until it is set, the
// main and helper classes (`logPath`) also point SQLite's temporary files at their
// folder and log the path. On failure *db is null and SQLite's code is returned.
int OpenDatabaseFile(const std::string& path, const char* functionText, bool firstOpenDone, bool logPath,
                     sqlite3** db, bool* existed);

// After the schema or upgrade: the busy time-out and the write durability every
// connection runs with.
void ApplyConnectionSettings(sqlite3* db);

}  // namespace tsm::db
