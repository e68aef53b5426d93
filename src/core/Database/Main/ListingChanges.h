#pragma once
// What a commit changed of what listings read, so that the browse cache drops only
// the listings a commit can change. A library scan commits analysis results (a
// file's duration, its streams) many times a second; listings that read neither
// keep their place in the cache.
//
// Each library connection gets temporary triggers (its own, never stored in the
// file) on the tables listings read: Files and Folders column by column, the link
// tables as a whole. They mark the connection's open transaction with the parts it
// changed; when it commits, the browse cache moves the generations of those parts
// for the file. A listing is described by the parts its SQL text names.

#include <sqlite3.h>

#include <string>

namespace tsm::db {

class ListingChanges {
public:
    // One bit for each part of the file listings read.
    using Parts = unsigned long long;
    // Moved by commits the process cannot account for; every listing reads it.
    static constexpr Parts kEverything = 1;

    // Installs the triggers and the commit hooks on a library connection whose
    // schema is complete. False (and nothing installed) when that fails: the
    // connection's commits are then taken for another program's.
    static bool Watch(sqlite3* db);
    // The parts `sql` reads, kEverything included; false when it reads something
    // the triggers do not watch (a view, another table), and then it is not kept.
    static bool PartsOf(sqlite3* db, const std::string& sql, Parts& parts);
    // What changes of Files rows and of folders' links move; their commits tell the
    // browse cache the ids of the files they changed, up to a few hundred.
    static Parts PartsTellingFiles();
    // Whether a watched connection of this process committed within the last
    // `milliseconds` (a scan writing the library).
    static bool CommittedWithin(long long milliseconds);

    ListingChanges() = delete;
};

}  // namespace tsm::db
