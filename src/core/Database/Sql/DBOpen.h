#pragma once
// The opening steps the three database classes share.

#include <string>

struct sqlite3;

namespace tsm::db {

// Before the schema: SQLite's process-wide set-up, whether the file exists, and the
// open itself. `firstOpenDone` is the class's first-open flag; until it is set, the
// main and helper classes (`logPath`) also point SQLite's temporary files at their
// folder and log the path. On failure *db is null and SQLite's code is returned.
int OpenDatabaseFile(const std::string& path, const char* functionText, bool firstOpenDone, bool logPath, sqlite3** db,
                     bool* existed);

// Waits up to `timeoutMs` for a lock another connection holds, as SQLite's own busy
// time-out does, but with short first pauses: SQLite's sleeps 1 ms at the least, then
// 2, 5, 10 ms, where a writer of this process holds the lock for a few hundred
// microseconds, and two threads that write by turns would each spend more time
// asleep than working.
int SetBusyTimeout(sqlite3* db, int timeoutMs);

// After the schema or upgrade: the busy time-out and the write durability every
// connection runs with.
void ApplyConnectionSettings(sqlite3* db);

}  // namespace tsm::db
