#pragma once
// Results of the browse queries that scan or sort a whole container (the ordered
// file ids of a listing, child counts), kept for every connection of the process
// until a commit changes what they read. Renderers page through large containers a
// hundred items at a time and count them again with every page; with the ordered
// ids at hand a page is a slice, not a sort of the whole container.
//
// Commits of the library's own connections say which parts of the file they
// changed (ListingChanges.h); a result stays while none of the parts its SQL names
// moved. A listing of the forms ListingPatch.h knows whose parts moved only by
// commits of this process that changed a few files' rows or links is patched with
// those files instead of being read again. Other commits are noticed through a
// connection of the cache's own to the same file that never writes: its data
// version moves with every commit of any other connection. When it moved and no
// commit of this process ended since it was last read, the commit was another
// program's (or a tool's), and every result goes. A commit of another program that
// falls between the same two reads as one of this process is taken for this one's:
// its changes are seen only with the next listing change of this process that has
// a listing read whole, or the next commit of another program alone.

#include <sqlite3.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tsm::db {

class BrowseCache {
public:
    // Integer parameters by their number.
    using Params = std::vector<std::pair<int, long long>>;
    // Text parameters by their number (a search's values).
    using Texts = std::vector<std::pair<int, std::string>>;
    using Column = std::shared_ptr<const std::vector<long long>>;

    static BrowseCache& Instance();

    // The first column of every row of the statement. Null when it cannot be
    // prepared or does not run to its end (the SQL layer has logged why). A column
    // not kept is read on a connection of the cache's own to the same file when that
    // connection sees the version db reads throughout, else on db.
    Column FirstColumn(sqlite3* db, const std::string& sql, const Params& params);
    // What `compute` makes of other results read on db, kept and dropped as they
    // are; `name` (never an SQL text) and params tell it apart.
    Column Combined(sqlite3* db, const std::string& name, const Params& params, const std::function<Column()>& compute);
    // Whether a result of Combined is kept for name and params, of this version of
    // the file or of an older one: whether it was asked for before.
    bool Kept(sqlite3* db, const std::string& name, const Params& params);

    struct Query {
        std::string sql;
        Params params;
        Texts texts = {};
        // Read on the caller's connection even when a reader could take it: a query
        // that walks a small index to find few rows (a search) reads them faster
        // through the caller's map than a reader, which has no map and keeps no pages.
        bool onCaller = false;
    };
    // FirstColumn of a statement that also binds texts.
    Column FirstColumn(sqlite3* db, const Query& query);
    // Two results as FirstColumn gives them. When both must be read, `aside` is read
    // at the same time on a connection of the cache's own to the same file, and kept
    // only when that connection saw the version db reads throughout; a statement
    // that needs more than the id list and the natural sort registered is read on db
    // after `first`.
    std::pair<Column, Column> FirstColumns(sqlite3* db, const Query& first, const Query& aside);

    // BEGIN on db, and its snapshot taken at once: when no commit came between, the
    // snapshot is the version the watcher sees, and listings read inside the
    // transaction come from and go into the cache as outside one. False when BEGIN
    // fails. EndRead commits.
    bool BeginRead(sqlite3* db);
    void EndRead(sqlite3* db);

    // Forgets every result and closes the watching connections.
    void Clear();

    // How many kept listings were brought up to date with the files a commit changed
    // instead of being read again.
    unsigned long long Patches() const { return m_Patches.load(); }

    // A commit of a library connection of the file that changes `parts` begins: it
    // may become visible to other connections from now on, and until it ends no
    // result that reads those parts is taken or kept.
    void CommitBegins(const std::string& path, unsigned long long parts);
    // It is visible (or was rolled back): results that read `moved` are read again,
    // and the parts of CommitBegins (`begun`) are no longer being committed.
    // `committed` when it was a commit of this process, which explains a move of
    // the data version. `files`: the ids of the files whose rows or links it
    // changed, null when they are not all known.
    void CommitEnds(const std::string& path, unsigned long long moved, unsigned long long begun, bool committed,
                    const std::vector<long long>* files = nullptr);

    BrowseCache(const BrowseCache&) = delete;
    BrowseCache& operator=(const BrowseCache&) = delete;

private:
    BrowseCache() = default;
    ~BrowseCache();

    static constexpr size_t kParts = 64;
    using Parts = unsigned long long;
    // A commit of this process that moved parts, numbered as Changes::commits counts.
    struct Commit {
        unsigned long long number = 0;
        Parts moved = 0;
        bool filesKnown = false;
        std::vector<long long> files;  // sorted
    };
    // How far each part of a file has moved, per process; it only grows.
    struct Changes {
        std::array<unsigned long long, kParts> moves{};
        std::array<unsigned, kParts> committing{};
        unsigned long long commits = 0;    // of this process, ended
        std::list<Commit> recent;          // the last ones that moved parts, oldest first
        unsigned long long forgotten = 0;  // commits up to this one may be missing from `recent`
    };
    // The file as a reader sees it: a result read at one version is that of another
    // when neither moved nor was being committed in the parts the result reads.
    struct Version {
        long long serial = 0;
        std::array<unsigned long long, kParts> moves{};
        Parts committing = 0;
        unsigned long long commits = 0;  // of this process, ended
        unsigned long long Of(Parts parts) const;
        bool Keeps(const Version& later, Parts parts) const;
    };
    struct Watcher {
        std::string path;
        dev_t device = 0;  // the file it opened: a file put in its place is another one
        ino_t inode = 0;
        long long serial = 0;
        sqlite3* db = nullptr;
        sqlite3_stmt* version = nullptr;
        bool seen = false;
        long long dataVersion = 0;       // when last read
        unsigned long long commits = 0;  // this process's, then
    };
    // A connection that reads beside the callers' own; taken by one reading thread at a time.
    struct Reader {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        sqlite3* db = nullptr;
    };
    struct Entry {
        long long serial = 0;
        Parts parts = 0;
        unsigned long long moves = 0;    // of the parts, when read
        unsigned long long commits = 0;  // of this process, when read
        unsigned long long used = 0;
        Column values;
    };
    // The version a caller reads: its read transaction's snapshot (fixed), or the
    // file's latest.
    struct Reading {
        Version version;
        bool fixed = false;
    };
    // A query as the cache keeps it.
    struct Kind {
        std::string key;
        Parts parts = 0;
        bool kept = false;  // its parts are watched
    };

    static Column Run(sqlite3* db, const Query& query, size_t expected);
    Kind KindOf(sqlite3* db, const std::string& path, const Query& query);
    // A kept result of this version, or null; `expected` is the size of the one kept
    // of an older version, 0 when none is. Sets kind.parts to the parts it read.
    Column Find(Kind& kind, const Version& version, size_t& expected);
    // A kept result of an older version brought to this one with the files that
    // changed since (ListingPatch.h), or null.
    Column Patched(sqlite3* db, const std::string& path, const Reading& reading, const Kind& kind, const Query& query);
    // The files changed between an entry's version and a later one, when only
    // commits of this process that told the files they changed moved its parts.
    bool ChangedFiles(const std::string& path, const Entry& entry, const Version& version,
                      std::vector<long long>& files);
    // The query read on a reader connection at the version, else on db.
    Column ReadOnce(sqlite3* db, const std::string& path, const Version& version, const Query& query, Parts parts,
                    size_t expected);
    // Notes, as a read transaction of BeginRead begins, whether db reads through the
    // memory map it read through in its last such transaction (no change to the file
    // dropped it since).
    void NoteMap(sqlite3* db);
    // Whether db is inside such a transaction.
    bool MapKept(sqlite3* db);
    // `aside` read on a reader connection at the version, or null.
    Column ReadAside(const std::string& path, const Version& version, const Query& aside, Parts parts, size_t expected);
    sqlite3* TakeReader(const std::string& path, dev_t device, ino_t inode);
    void GiveBackReader(const std::string& path, dev_t device, ino_t inode, sqlite3* db);
    // The version db reads; false when there is none to be had (a memory database,
    // a connection inside a transaction not begun by BeginRead or with a statement
    // still being stepped, an error).
    bool Stamp(sqlite3* db, const std::string& path, Reading& stamp);
    bool WatcherStamp(const std::string& path, Version& version);
    Watcher* WatcherOf(const std::string& path, dev_t device, ino_t inode);
    // Keeps what was read at the stamp's version when, for a latest version, the
    // file still is that version in the parts read.
    void Store(const std::string& path, const std::string& key, const Reading& stamp, Parts parts,
               const Column& values);
    static void Close(Watcher& watcher);

    std::mutex m_Lock;
    std::list<Watcher> m_Watchers;  // most recently used first
    std::list<Reader> m_Readers;    // idle ones, most recently used first
    long long m_Serial = 0;
    std::map<std::string, Entry> m_Entries;
    std::map<std::string, Changes> m_Changes;    // by path
    std::map<sqlite3*, Version> m_Snapshots;     // read transactions of BeginRead at a known version
    std::map<sqlite3*, unsigned> m_MapVersions;  // the data version each mapping connection read at last
    std::set<sqlite3*> m_WarmMaps;               // in a read transaction through a map kept since the last
    unsigned long long m_Clock = 0;
    size_t m_Values = 0;
    std::atomic<unsigned long long> m_Patches{0};
};

// One read transaction over a page: the listing and every item's rows read one
// snapshot, and SQLite takes its read lock once instead of per statement. The
// browse cache knows the snapshot's version, so a page is still a slice of a kept
// listing.
class PageReadTransaction {
public:
    explicit PageReadTransaction(sqlite3* db) : m_DB(db) { m_Open = m_DB && BrowseCache::Instance().BeginRead(m_DB); }
    ~PageReadTransaction() {
        if (m_Open) BrowseCache::Instance().EndRead(m_DB);
    }
    PageReadTransaction(const PageReadTransaction&) = delete;
    PageReadTransaction& operator=(const PageReadTransaction&) = delete;

private:
    sqlite3* m_DB;
    bool m_Open = false;
};

}  // namespace tsm::db
