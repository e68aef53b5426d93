#include "core/Database/Main/DBMainBrowseCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/Database/Main/ListingChanges.h"
#include "core/Database/Main/ListingPatch.h"
#include "core/Database/Sql/DBIdList.h"
#include "core/Database/Sql/DBOpen.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/NaturalSort.h"

namespace tsm::db {

namespace {

// Enough for the ordered ids of a few large containers at several parental levels.
constexpr size_t kMaxEntries = 256;
constexpr size_t kMaxValues = 4 * 1000 * 1000;
// Library files in use at once: one, and now and then a second while a test or a
// tool opens another.
constexpr size_t kMaxWatchers = 4;
// Idle reader connections kept: one per file in use, a second for two browsing threads.
constexpr size_t kMaxReaders = 4;
// Commits remembered with the files they changed: a listing not asked for over more
// of them is read again whole.
constexpr size_t kRecentCommits = 32;
// Connections whose map is followed: the threads that answer renderers have one
// each; a closed one's entry may stay, and only makes one read go to a reader.
constexpr size_t kMaxMappingConnections = 256;

std::string KeyOf(const std::string& path, const std::string& sql, const BrowseCache::Params& params,
                  const BrowseCache::Texts& texts = {}) {
    std::string key = path;
    key += '\n';
    key += sql;
    for (const auto& [index, value] : params) key += "\n" + std::to_string(index) + "=" + std::to_string(value);
    // Its length first: a text holding a line break and "2=" names no other key.
    for (const auto& [index, text] : texts)
        key += "\n" + std::to_string(index) + ":" + std::to_string(text.size()) + ":" + text;
    return key;
}

void BindAll(sqlite3_stmt* statement, const BrowseCache::Query& query) {
    for (const auto& [index, value] : query.params) sqlite3_bind_int64(statement, index, value);
    for (const auto& [index, text] : query.texts)
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The parts the results read while a combined one is computed, and whether all of
// them could be kept.
struct Gathered {
    unsigned long long parts = 0;
    bool kept = true;
};
thread_local Gathered* t_Gathered = nullptr;

void Gather(unsigned long long parts, bool kept) {
    if (!t_Gathered) return;
    t_Gathered->parts |= parts;
    t_Gathered->kept = t_Gathered->kept && kept;
}

// A column that grew past its room doubled it: kept as it is, a 10,000-item folder
// would hold room for 16,384.
void DropUnusedRoom(std::vector<long long>& values) {
    if (values.capacity() > values.size() + values.size() / 8) values.shrink_to_fit();
}

}  // namespace

unsigned long long BrowseCache::Version::Of(Parts parts) const {
    unsigned long long sum = 0;
    for (size_t part = 0; part < kParts; ++part)
        if (parts & (Parts{1} << part)) sum += moves[part];
    return sum;
}

bool BrowseCache::Version::Keeps(const Version& later, Parts parts) const {
    return serial == later.serial && ((committing | later.committing) & parts) == 0 && Of(parts) == later.Of(parts);
}

void BrowseCache::CommitBegins(const std::string& path, Parts parts) {
    std::lock_guard<std::mutex> guard(m_Lock);
    Changes& changes = m_Changes[path];
    for (size_t part = 0; part < kParts; ++part)
        if (parts & (Parts{1} << part)) ++changes.committing[part];
}

void BrowseCache::CommitEnds(const std::string& path, Parts moved, Parts begun, bool committed,
                             const std::vector<long long>* files) {
    Commit commit;
    commit.moved = moved;
    commit.filesKnown = committed && files && files->size() <= ListingPatch::kMaxChanged;
    if (commit.filesKnown) {
        commit.files = *files;
        std::sort(commit.files.begin(), commit.files.end());
        commit.files.erase(std::unique(commit.files.begin(), commit.files.end()), commit.files.end());
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    Changes& changes = m_Changes[path];
    for (size_t part = 0; part < kParts; ++part) {
        if (moved & (Parts{1} << part)) ++changes.moves[part];
        if ((begun & (Parts{1} << part)) && changes.committing[part] > 0) --changes.committing[part];
    }
    if (!committed) return;
    commit.number = ++changes.commits;
    if (!moved) return;
    changes.recent.push_back(std::move(commit));
    if (changes.recent.size() > kRecentCommits) {
        changes.forgotten = changes.recent.front().number;
        changes.recent.pop_front();
    }
}

BrowseCache::Kind BrowseCache::KindOf(sqlite3* db, const std::string& path, const Query& query) {
    Kind kind;
    kind.key = KeyOf(path, query.sql, query.params, query.texts);
    kind.kept = ListingChanges::PartsOf(db, query.sql, kind.parts);
    return kind;
}

BrowseCache& BrowseCache::Instance() {
    static auto* cache = new BrowseCache();  // used by connections released at thread exit
    return *cache;
}

BrowseCache::~BrowseCache() { Clear(); }

void BrowseCache::Clear() {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (Watcher& watcher : m_Watchers) Close(watcher);
    m_Watchers.clear();
    for (Reader& reader : m_Readers) sqlite3_close_v2(reader.db);
    m_Readers.clear();
    m_Entries.clear();
    m_Values = 0;
}

BrowseCache::Column BrowseCache::Run(sqlite3* db, const Query& query, size_t expected) {
    Statement statement(db, query.sql.c_str());
    if (!statement.Ok()) return nullptr;
    for (const auto& [index, value] : query.params) statement.BindInt64(index, value);
    for (const auto& [index, text] : query.texts) statement.BindText(index, text);
    auto values = std::make_shared<std::vector<long long>>();
    // Room for what the last version held and a little more: a large column is not
    // copied again and again while it grows.
    values->reserve(expected + expected / 16);
    if (statement.AppendFirstColumn(*values) != SQLITE_DONE) return nullptr;
    DropUnusedRoom(*values);
    return values;
}

BrowseCache::Column BrowseCache::FirstColumn(sqlite3* db, const std::string& sql, const Params& params) {
    return FirstColumns(db, {sql, params, {}}, {}).first;
}

BrowseCache::Column BrowseCache::FirstColumn(sqlite3* db, const Query& query) {
    return FirstColumns(db, query, {}).first;
}

BrowseCache::Column BrowseCache::Combined(sqlite3* db, const std::string& name, const Params& params,
                                          const std::function<Column()>& compute) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const std::string path = file ? file : "";
    Reading reading;
    if (!Stamp(db, path, reading)) {
        Gather(0, false);
        return compute();
    }
    Kind kind{KeyOf(path, name, params), 0, true};
    size_t expected = 0;
    if (Column kept = Find(kind, reading.version, expected)) {
        Gather(kind.parts, true);
        return kept;
    }
    // Read outside the lock: other connections keep browsing meanwhile. What it
    // reads decides what it is kept for.
    Gathered inner;
    struct Scope {
        Gathered* outer = t_Gathered;
        ~Scope() { t_Gathered = outer; }
    } scope;
    t_Gathered = &inner;
    Column values = compute();
    t_Gathered = scope.outer;
    Gather(inner.parts, inner.kept);
    if (values && inner.kept) Store(path, kind.key, reading, inner.parts | ListingChanges::kEverything, values);
    return values;
}

bool BrowseCache::Kept(sqlite3* db, const std::string& name, const Params& params) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file) return false;
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Entries.count(KeyOf(file, name, params)) != 0;
}

BrowseCache::Column BrowseCache::Find(Kind& kind, const Version& version, size_t& expected) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto found = m_Entries.find(kind.key);
    if (found == m_Entries.end()) return nullptr;
    Entry& entry = found->second;
    if (entry.serial != version.serial || (entry.parts & version.committing) ||
        entry.moves != version.Of(entry.parts)) {
        expected = entry.values->size();
        return nullptr;
    }
    entry.used = ++m_Clock;
    kind.parts = entry.parts;
    return entry.values;
}

std::pair<BrowseCache::Column, BrowseCache::Column> BrowseCache::FirstColumns(sqlite3* db, const Query& first,
                                                                              const Query& aside) {
    const bool both = !aside.sql.empty();
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const std::string path = file ? file : "";
    Reading reading;
    if (!Stamp(db, path, reading)) {
        Gather(0, false);
        return {Run(db, first, 0), both ? Run(db, aside, 0) : nullptr};
    }
    Kind firstKind = KindOf(db, path, first);
    Kind asideKind = both ? KindOf(db, path, aside) : Kind{{}, 0, true};
    Gather(firstKind.parts | asideKind.parts, firstKind.kept && asideKind.kept);
    size_t firstExpected = 0;
    size_t asideExpected = 0;
    Column firstValues = firstKind.kept ? Find(firstKind, reading.version, firstExpected) : nullptr;
    Column asideValues = both && asideKind.kept ? Find(asideKind, reading.version, asideExpected) : nullptr;
    if (!firstValues && firstExpected > 0) firstValues = Patched(db, path, reading, firstKind, first);
    if (both && !asideValues && asideExpected > 0) asideValues = Patched(db, path, reading, asideKind, aside);
    // Both columns to read take the time of the longer one, not of the two.
    if (!firstValues && both && !asideValues && firstKind.kept && asideKind.kept) {
        Column read;
        try {
            std::thread reader([&] { read = ReadAside(path, reading.version, aside, asideKind.parts, asideExpected); });
            struct Join {
                std::thread& thread;
                ~Join() { thread.join(); }
            } join{reader};
            firstValues = ReadOnce(db, path, reading.version, first, firstKind.parts, firstExpected);
        } catch (const std::system_error&) {
            // No thread to be had: both are read here, one after the other.
        }
        if (firstValues) Store(path, firstKind.key, reading, firstKind.parts, firstValues);
        if (read) Store(path, asideKind.key, reading, asideKind.parts, read);
        asideValues = read;
    }
    if (!firstValues && firstKind.kept) {
        firstValues = ReadOnce(db, path, reading.version, first, firstKind.parts, firstExpected);
        if (firstValues) Store(path, firstKind.key, reading, firstKind.parts, firstValues);
    } else if (!firstValues) {
        firstValues = Run(db, first, 0);
    }
    if (both && !asideValues) {
        asideValues = Run(db, aside, asideExpected);
        if (asideValues && asideKind.kept) Store(path, asideKind.key, reading, asideKind.parts, asideValues);
    }
    return {firstValues, asideValues};
}

BrowseCache::Column BrowseCache::Patched(sqlite3* db, const std::string& path, const Reading& reading, const Kind& kind,
                                         const Query& query) {
    Column listed;
    std::vector<long long> files;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto found = m_Entries.find(kind.key);
        if (found == m_Entries.end() || !ChangedFiles(path, found->second, reading.version, files)) return nullptr;
        listed = found->second.values;
    }
    const ListingPatch::Form form = ListingPatch::FormOf(query.sql);
    if (form.order == ListingPatch::Order::kNone) return nullptr;
    Column values = ListingPatch::Apply(db, *listed, files, form, query.params, query.texts);
    // Outside a read transaction the rows read are the file's latest: they are those
    // of the version patched to only when no commit came in between.
    Version now;
    if (!values || (!reading.fixed && (!WatcherStamp(path, now) || !reading.version.Keeps(now, kind.parts))))
        return nullptr;
    Store(path, kind.key, reading, kind.parts, values);
    ++m_Patches;
    return values;
}

bool BrowseCache::ChangedFiles(const std::string& path, const Entry& entry, const Version& version,
                               std::vector<long long>& files) {
    if (entry.serial != version.serial || (entry.parts & version.committing) || version.commits < entry.commits)
        return false;
    const Changes& changes = m_Changes[path];
    if (changes.forgotten > entry.commits) return false;
    // Every move of the entry's parts since it was read must be one of these commits':
    // a move of another program's or of a rollback has no files to tell.
    unsigned long long explained = 0;
    for (const Commit& commit : changes.recent) {
        if (commit.number <= entry.commits || commit.number > version.commits) continue;
        const Parts moved = commit.moved & entry.parts;
        if (!moved) continue;
        if (!commit.filesKnown || (moved & ~ListingChanges::PartsTellingFiles())) return false;
        explained += static_cast<unsigned long long>(__builtin_popcountll(moved));
        files.insert(files.end(), commit.files.begin(), commit.files.end());
    }
    if (entry.moves + explained != version.Of(entry.parts)) return false;
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files.size() <= ListingPatch::kMaxChanged;
}

BrowseCache::Column BrowseCache::ReadOnce(sqlite3* db, const std::string& path, const Version& version,
                                          const Query& query, Parts parts, size_t expected) {
    // A column is read again mostly after a commit of another connection (a scan's).
    // A connection that maps the file then drops its whole map and takes a fault for
    // every page it touches again: walking 100,000 ids that way takes twice as long
    // as reading their pages on a reader, which maps nothing. A map no commit dropped
    // serves them at once, where a reader copies each page in.
    Column values = query.onCaller || MapKept(db) ? nullptr : ReadAside(path, version, query, parts, expected);
    return values ? values : Run(db, query, expected);
}

void BrowseCache::NoteMap(sqlite3* db) {
    // The map is dropped when a read transaction begins after a change to the file;
    // the pager's data version moves then. The transaction that dropped it faults
    // its pages in again one by one; the next one without a change finds them mapped.
    sqlite3_int64 mapLimit = -1;
    unsigned dataVersion = 0;
    const bool mapped = sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &mapLimit) == SQLITE_OK &&
                        mapLimit > 0 &&
                        sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK;
    std::lock_guard<std::mutex> guard(m_Lock);
    m_WarmMaps.erase(db);
    if (!mapped) {
        m_MapVersions.erase(db);
        return;
    }
    const auto [known, added] = m_MapVersions.try_emplace(db, dataVersion);
    if (!added && known->second == dataVersion) m_WarmMaps.insert(db);
    known->second = dataVersion;
    if (added && m_MapVersions.size() > kMaxMappingConnections) m_MapVersions.clear();
}

bool BrowseCache::MapKept(sqlite3* db) {
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_READ) return false;
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_WarmMaps.count(db) != 0;
}

BrowseCache::Column BrowseCache::ReadAside(const std::string& path, const Version& version, const Query& aside,
                                           Parts parts, size_t expected) {
    // The reader reads the file's latest version; it is the one db reads in the
    // parts read when the watcher sees that both before and after the read.
    struct stat status {};
    Version before;
    if (stat(path.c_str(), &status) != 0 || !WatcherStamp(path, before) || !version.Keeps(before, parts))
        return nullptr;
    sqlite3* reader = TakeReader(path, status.st_dev, status.st_ino);
    if (!reader) return nullptr;
    auto values = std::make_shared<std::vector<long long>>();
    values->reserve(expected + expected / 16);
    sqlite3_stmt* statement = nullptr;
    // A statement that needs what only the library's connections register does not
    // prepare here, and is read on db instead.
    int rc = sqlite3_prepare_v2(reader, aside.sql.c_str(), -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        BindAll(statement, aside);
        rc = AppendIds(statement, &sqlite3_step, *values);
    }
    sqlite3_finalize(statement);
    GiveBackReader(path, status.st_dev, status.st_ino, reader);
    Version after;
    if (rc != SQLITE_DONE || !WatcherStamp(path, after) || !version.Keeps(after, parts)) return nullptr;
    DropUnusedRoom(*values);
    return values;
}

sqlite3* BrowseCache::TakeReader(const std::string& path, dev_t device, ino_t inode) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (auto it = m_Readers.begin(); it != m_Readers.end();) {
            if (it->path != path) {
                ++it;
            } else if (it->device != device || it->inode != inode) {
                // A file put in the old one's place: the old one is read no more.
                sqlite3_close_v2(it->db);
                it = m_Readers.erase(it);
            } else {
                sqlite3* db = it->db;
                m_Readers.erase(it);
                return db;
            }
        }
    }
    // Not mapped, unlike the library connections: a connection that never writes
    // drops its map at every commit of another one and faults every page back in,
    // which costs more than reading the few pages it needs.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        tsm::db::SetBusyTimeout(db, 1000) != SQLITE_OK || !RegisterIdList(db) ||
        sqlite3_create_collation(db, "DBNaturalSort", SQLITE_UTF8, nullptr, DBNaturalSortCollation) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

void BrowseCache::GiveBackReader(const std::string& path, dev_t device, ino_t inode, sqlite3* db) {
    // Its page cache would hold a column's pages until the next commit: the next read
    // takes them from the system's cache again.
    sqlite3_db_release_memory(db);
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Readers.push_front(Reader{path, device, inode, db});
    if (m_Readers.size() > kMaxReaders) {
        sqlite3_close_v2(m_Readers.back().db);
        m_Readers.pop_back();
    }
}

bool BrowseCache::Stamp(sqlite3* db, const std::string& path, Reading& reading) {
    // Inside a transaction the connection sees its own changes before anyone else,
    // and it reads the snapshot it began with, which only BeginRead knows the
    // version of. While another statement of the connection is still being stepped,
    // it reads the snapshot that statement began with, which may predate the
    // version the watcher sees now: such a result is read but never kept.
    if (path.empty()) return false;
    if (!sqlite3_get_autocommit(db)) {
        if (sqlite3_txn_state(db, nullptr) != SQLITE_TXN_READ) return false;
        std::lock_guard<std::mutex> guard(m_Lock);
        auto found = m_Snapshots.find(db);
        if (found == m_Snapshots.end()) return false;
        reading.version = found->second;
        reading.fixed = true;
        return true;
    }
    if (sqlite3_txn_state(db, nullptr) != SQLITE_TXN_NONE) return false;
    reading.fixed = false;
    return WatcherStamp(path, reading.version);
}

bool BrowseCache::WatcherStamp(const std::string& path, Version& version) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    std::lock_guard<std::mutex> guard(m_Lock);
    Watcher* watcher = WatcherOf(path, status.st_dev, status.st_ino);
    if (!watcher) return false;
    const int rc = sqlite3_step(watcher->version);
    const bool ok = rc == SQLITE_ROW;
    const long long dataVersion = ok ? sqlite3_column_int64(watcher->version, 0) : 0;
    sqlite3_reset(watcher->version);
    if (!ok) return false;
    Changes& changes = m_Changes[path];
    // A move no commit of this process explains is another program's: it may have
    // changed anything. (A commit of this process read between its visibility and
    // its log hook counts as such too: everything is read again, needlessly.)
    if (watcher->seen && dataVersion != watcher->dataVersion && changes.commits == watcher->commits) ++changes.moves[0];
    watcher->seen = true;
    watcher->dataVersion = dataVersion;
    watcher->commits = changes.commits;
    version.serial = watcher->serial;  // tells files apart
    version.moves = changes.moves;
    version.commits = changes.commits;
    version.committing = 0;
    for (size_t part = 0; part < kParts; ++part)
        if (changes.committing[part] > 0) version.committing |= Parts{1} << part;
    return true;
}

bool BrowseCache::BeginRead(sqlite3* db) {
    if (!db || sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    const char* file = sqlite3_db_filename(db, "main");
    const std::string path = file ? file : "";
    Version before;
    Version after;
    // The snapshot is taken by the first read; in the parts that did not move or
    // were not being committed between the watcher's reads before and after it,
    // the snapshot is the version the watcher saw.
    if (!path.empty() && WatcherStamp(path, before) &&
        sqlite3_exec(db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_txn_state(db, nullptr) == SQLITE_TXN_READ && WatcherStamp(path, after) &&
        before.serial == after.serial) {
        before.committing |= after.committing;
        for (size_t part = 0; part < kParts; ++part)
            if (before.moves[part] != after.moves[part]) before.committing |= Parts{1} << part;
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Snapshots[db] = before;
    }
    if (sqlite3_txn_state(db, nullptr) == SQLITE_TXN_READ) NoteMap(db);
    return true;
}

void BrowseCache::EndRead(sqlite3* db) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Snapshots.erase(db);
        m_WarmMaps.erase(db);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

BrowseCache::Watcher* BrowseCache::WatcherOf(const std::string& path, dev_t device, ino_t inode) {
    for (auto it = m_Watchers.begin(); it != m_Watchers.end(); ++it) {
        if (it->path != path) continue;
        if (it->device != device || it->inode != inode) {
            Close(*it);
            m_Watchers.erase(it);
            break;
        }
        m_Watchers.splice(m_Watchers.begin(), m_Watchers, it);
        return &m_Watchers.front();
    }
    Watcher watcher;
    watcher.path = path;
    watcher.device = device;
    watcher.inode = inode;
    watcher.serial = ++m_Serial;
    if (sqlite3_open_v2(path.c_str(), &watcher.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        tsm::db::SetBusyTimeout(watcher.db, 1000) != SQLITE_OK ||
        sqlite3_prepare_v2(watcher.db, "PRAGMA data_version", -1, &watcher.version, nullptr) != SQLITE_OK) {
        Close(watcher);
        return nullptr;
    }
    if (m_Watchers.size() >= kMaxWatchers) {
        Close(m_Watchers.back());
        m_Watchers.pop_back();
    }
    m_Watchers.push_front(watcher);
    return &m_Watchers.front();
}

void BrowseCache::Store(const std::string& path, const std::string& key, const Reading& reading, Parts parts,
                        const Column& values) {
    // A commit of the parts read may have been visible to the read already while
    // it was being committed; the latest version is the one read only when those
    // parts stayed as they were throughout.
    if (reading.version.committing & parts) return;
    Version now;
    if (!reading.fixed && (!WatcherStamp(path, now) || !reading.version.Keeps(now, parts))) return;
    std::lock_guard<std::mutex> guard(m_Lock);
    Entry& entry = m_Entries[key];
    if (entry.values) m_Values -= entry.values->size();
    entry = Entry{reading.version.serial, parts, reading.version.Of(parts), reading.version.commits, ++m_Clock, values};
    m_Values += values->size();
    while (m_Entries.size() > 1 && (m_Entries.size() > kMaxEntries || m_Values > kMaxValues)) {
        auto oldest = m_Entries.begin();
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
            if (it->second.used < oldest->second.used) oldest = it;
        }
        m_Values -= oldest->second.values->size();
        m_Entries.erase(oldest);
    }
}

void BrowseCache::Close(Watcher& watcher) {
    sqlite3_finalize(watcher.version);
    sqlite3_close_v2(watcher.db);
    watcher.version = nullptr;
    watcher.db = nullptr;
}

}  // namespace tsm::db
