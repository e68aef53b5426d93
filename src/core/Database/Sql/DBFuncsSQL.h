#pragma once
// The statement layer every query of the three databases runs through: prepare,
// step and execute with the retry loops that let both programs and all their
// threads share the files, and one fixed way of logging failures.

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// Limits of the retry loops. Tests scale them down; the progress lines come at a
// tenth, a quarter and a half of maxTries (6000, 15000 and 30000 by default).
struct SQLRetrySettings {
    int maxTries = 60000;
    int pauseMs = 1;
    int busyTimeoutMs = 30000;
    // Replaces the pause between tries when set, so a test can act between two tries.
    std::function<void()> pause;
};

class CDBFuncsSQL {
public:
    static bool SQLPrepare(sqlite3* db, sqlite3_stmt** statement, const char* sql);
    static int SQLStep(sqlite3_stmt* statement);
    static int SQLExecute(sqlite3* db, const char* sql);

    // Process-wide and meant to be set before any connection opens.
    static SQLRetrySettings& RetrySettings();

    // SQLite's process-wide set-up (error log, multi-thread mode, initialise), run once
    // whichever database class opens first; failures are logged under that class's
    // function text.
    static void ConfigureSQLite(const char* functionText);
};

// Receives SQLite's own error log (registered with the argument text "Main").
void SQLiteErrorCallback(void* argument, int code, const char* message);
