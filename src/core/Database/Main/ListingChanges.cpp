#include "core/Database/Main/ListingChanges.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "core/Database/Main/DBMainBrowseCache.h"

namespace tsm::db {

namespace {

using Parts = ListingChanges::Parts;

// Inserts and deletes of Files and Folders rows; the link tables change as a whole.
constexpr Parts kFileRows = Parts{1} << 1;
constexpr Parts kFolderRows = Parts{1} << 2;
const char* const kLinkTables[] = {"FilesToFolders", "Criteria", "Metadata", "MetadataToFiles", "FileStreams"};
constexpr int kFirstLinkBit = 3;
// Every column of the two tables, in their order: an update marks the ones it changed.
// clang-format off
const char* const kFileColumns[] = {
    "ID", "Type", "Subtype", "Path", "Title", "SortTitle", "FileName", "ThumbnailID", "ContainerID", "ExtensionID",
    "AlbumID", "FileSize", "Duration", "Bitrate", "DateAdded", "DateCreated", "DateModified", "Description",
    "PlayCount", "DateLastPlayed", "Rating", "Parental", "Year", "Month", "TrackOrder", "Advanced"};
const char* const kFolderColumns[] = {
    "ID", "Type", "Subtype", "ParentID", "FolderOrder", "SortAttribute", "SortAscending", "LimitType", "LimitValue",
    "Path", "Title", "SortTitle", "Description", "ThumbnailID", "FileExtensions", "UpdateType", "UpdateFrequency",
    "UpdateLast", "Parental", "ExtraData", "ProcessSubfolders"};
// clang-format on
constexpr int kFirstFileColumnBit = kFirstLinkBit + static_cast<int>(std::size(kLinkTables));
constexpr int kFirstFolderColumnBit = kFirstFileColumnBit + static_cast<int>(std::size(kFileColumns));
static_assert(kFirstFolderColumnBit + std::size(kFolderColumns) <= 63, "a part is a bit of a signed 64-bit value");

struct Table {
    const char* name;
    Parts rows;                  // inserts and deletes; updates too where there are no columns
    const char* const* columns;  // null for a link table
    size_t count;
    int firstBit;
    const char* file = nullptr;  // the column of the file a row is of: the triggers pass it
};

const std::vector<Table>& Tables() {
    static const std::vector<Table> tables = [] {
        std::vector<Table> all = {
            {"Files", kFileRows, kFileColumns, std::size(kFileColumns), kFirstFileColumnBit, "ID"},
            {"Folders", kFolderRows, kFolderColumns, std::size(kFolderColumns), kFirstFolderColumnBit}};
        // A folder's links are told by their files (ListingPatch.h).
        for (size_t i = 0; i < std::size(kLinkTables); ++i)
            all.push_back({kLinkTables[i], Parts{1} << (kFirstLinkBit + static_cast<int>(i)), nullptr, 0, 0,
                           std::strcmp(kLinkTables[i], "FilesToFolders") == 0 ? "FileID" : nullptr});
        return all;
    }();
    return tables;
}

const char* const kFunction = "tsm_listings_changed";

// Files whose rows or links a transaction changed are told to the browse cache by
// their ids; more than these make a listing read whole again anyway.
constexpr size_t kMaxFileIds = 512;

// The connection's transaction as the triggers marked it.
struct Transaction {
    std::string path;
    Parts marked = 0;
    Parts committing = 0;          // passed to the browse cache when the commit began
    std::vector<long long> files;  // whose rows or links it changed, while all are known
    bool filesKnown = true;

    void Clear() {
        marked = committing = 0;
        files.clear();
        filesKnown = true;
    }
};

// tsm_listings_changed(parts, file ids...): a file id that is not a number is not known.
void Mark(sqlite3_context* context, int count, sqlite3_value** values) {
    auto* transaction = static_cast<Transaction*>(sqlite3_user_data(context));
    const auto parts = static_cast<Parts>(sqlite3_value_int64(values[0]));
    transaction->marked |= parts;
    if (parts == 0) return;
    for (int i = 1; i < count && transaction->filesKnown; ++i) {
        if (sqlite3_value_type(values[i]) != SQLITE_INTEGER || transaction->files.size() >= kMaxFileIds) {
            transaction->filesKnown = false;
            transaction->files.clear();
        } else {
            transaction->files.push_back(sqlite3_value_int64(values[i]));
        }
    }
}

void Forget(void* data) {
    auto* transaction = static_cast<Transaction*>(data);
    // A commit that wrote nothing to the log has no log hook to end it.
    if (transaction->committing)
        BrowseCache::Instance().CommitEnds(transaction->path, transaction->committing, transaction->committing, false);
    delete transaction;
}

int CommitBegins(void* data) {
    auto* transaction = static_cast<Transaction*>(data);
    // Once more when a busy commit is tried again: only what is new is added.
    const Parts added = transaction->marked & ~transaction->committing;
    transaction->committing |= added;
    if (added) BrowseCache::Instance().CommitBegins(transaction->path, added);
    return 0;
}

void RolledBack(void* data) {
    auto* transaction = static_cast<Transaction*>(data);
    if (transaction->committing)
        BrowseCache::Instance().CommitEnds(transaction->path, transaction->committing, transaction->committing, false);
    transaction->Clear();
}

// Runs after each commit, once it is visible to every other connection. Taking
// this hook over ends SQLite's own automatic checkpoint: it is kept here, as
// SQLite's default does it.
constexpr int kCheckpointFrames = 1000;

std::atomic<long long> s_LastCommitMs{std::numeric_limits<long long>::min() / 2};

long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Committed(void* data, sqlite3* db, const char* name, int frames) {
    auto* transaction = static_cast<Transaction*>(data);
    if (std::strcmp(name, "main") == 0) {
        s_LastCommitMs.store(SteadyMs(), std::memory_order_relaxed);
        // What was marked without a commit hook of ours (another one took its place)
        // still moves, if later than it should.
        BrowseCache::Instance().CommitEnds(transaction->path, transaction->marked | transaction->committing,
                                           transaction->committing, true,
                                           transaction->filesKnown ? &transaction->files : nullptr);
        transaction->Clear();
    }
    if (frames >= kCheckpointFrames) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The triggers of one table; a link table's columns come from the file itself.
bool AddTriggers(sqlite3* db, const Table& table) {
    const std::string on = " ON main." + Quoted(table.name);
    const std::string prefix = std::string("CREATE TEMP TRIGGER tsm_listings_") + table.name;
    // The files of the rows named (OLD, NEW), as further arguments.
    const auto filesOf = [&](std::initializer_list<const char*> rowNames) {
        std::string files;
        if (table.file)
            for (const char* row : rowNames) files += std::string(", ") + row + "." + Quoted(table.file);
        return files;
    };
    const auto rowsOf = [&](std::initializer_list<const char*> rowNames) {
        return " BEGIN SELECT " + std::string(kFunction) + "(" + std::to_string(table.rows) + filesOf(rowNames) +
               "); END";
    };
    const std::string rows = rowsOf({"NEW"});
    std::string update;
    if (table.columns) {
        update = " BEGIN SELECT " + std::string(kFunction) + "(0";
        for (size_t i = 0; i < table.count; ++i) {
            const std::string column = Quoted(table.columns[i]);
            update += "|((OLD." + column + " IS NOT NEW." + column + ")*" +
                      std::to_string(Parts{1} << (table.firstBit + static_cast<int>(i))) + ")";
        }
        update += filesOf({"OLD", "NEW"}) + "); END";
    } else {
        sqlite3_stmt* info = nullptr;
        const std::string pragma = "PRAGMA main.table_info(" + Quoted(table.name) + ")";
        std::string changed;
        if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &info, nullptr) == SQLITE_OK) {
            while (sqlite3_step(info) == SQLITE_ROW) {
                const std::string column = Quoted(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
                changed += (changed.empty() ? "" : " OR ") + ("OLD." + column + " IS NOT NEW." + column);
            }
        }
        sqlite3_finalize(info);
        if (changed.empty()) return false;
        // An update that writes what was there marks nothing: its commit may write no
        // log frame, and so never end.
        update = " WHEN " + changed + rowsOf({"OLD", "NEW"});
    }
    for (const std::string& sql :
         {prefix + "_insert AFTER INSERT" + on + rows, prefix + "_delete AFTER DELETE" + on + rowsOf({"OLD"}),
          prefix + "_update AFTER UPDATE" + on + update}) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    }
    return true;
}

// Whether the file has every column the triggers name (a file not yet upgraded is
// not watched), and a log whose hook says when a commit is visible.
bool Complete(sqlite3* db) {
    sqlite3_stmt* journal = nullptr;
    const bool logged = sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &journal, nullptr) == SQLITE_OK &&
                        sqlite3_step(journal) == SQLITE_ROW &&
                        strcasecmp(reinterpret_cast<const char*>(sqlite3_column_text(journal, 0)), "wal") == 0;
    sqlite3_finalize(journal);
    if (!logged) return false;
    for (const Table& table : Tables()) {
        if (sqlite3_table_column_metadata(db, "main", table.name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr) != SQLITE_OK)
            return false;
        for (size_t column = 0; column < table.count; ++column) {
            if (sqlite3_table_column_metadata(db, "main", table.name, table.columns[column], nullptr, nullptr, nullptr,
                                              nullptr, nullptr) != SQLITE_OK)
                return false;
        }
    }
    return true;
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Whether the "*" at `at` is COUNT(*)'s, which names no column.
bool Counted(const std::string& sql, size_t at) {
    size_t before = at;
    while (before > 0 && std::isspace(static_cast<unsigned char>(sql[before - 1]))) --before;
    size_t after = at + 1;
    while (after < sql.size() && std::isspace(static_cast<unsigned char>(sql[after]))) ++after;
    return before > 0 && sql[before - 1] == '(' && after < sql.size() && sql[after] == ')';
}

// Where the text value that opens at `at` ends ('' is a quote inside it).
size_t AfterTextValue(const std::string& sql, size_t at) {
    size_t i = at + 1;
    for (; i < sql.size(); ++i) {
        if (sql[i] == '\'' && (i + 1 >= sql.size() || sql[i + 1] != '\'')) break;
        if (sql[i] == '\'') ++i;
    }
    return i + 1;
}

// The words and signs of an SQL text, without its text values.
std::vector<std::string> Tokens(const std::string& sql) {
    std::vector<std::string> tokens;
    for (size_t i = 0; i < sql.size();) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'') {
            i = AfterTextValue(sql, i);
        } else if (std::isalnum(c) || c == '_') {
            size_t end = i;
            while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) ++end;
            tokens.push_back(sql.substr(i, end - i));
            i = end;
        } else {
            if (!std::isspace(c)) tokens.emplace_back(1, static_cast<char>(c));
            ++i;
        }
    }
    return tokens;
}

// Whether the statement gives nothing but a count of the rows it selects: then the
// order in which it walks them cannot change what it gives. Its one result column
// is COUNT(...), and its only nested statements are sets (IN, EXISTS); anything that
// could keep or compare rows by their order (LIMIT, a compound, a window, an
// aggregate that concatenates) makes it read in order.
bool CountsOnly(const std::string& sql) {
    const std::vector<std::string> tokens = Tokens(sql);
    if (tokens.size() < 4 || !SameName(tokens[0], "SELECT") || !SameName(tokens[1], "COUNT") || tokens[2] != "(")
        return false;
    size_t close = 3;
    for (int depth = 1; close < tokens.size() && depth > 0; ++close) {
        if (tokens[close] == "(") ++depth;
        if (tokens[close] == ")") --depth;
    }
    if (close >= tokens.size() || !SameName(tokens[close], "FROM")) return false;
    // clang-format off
    static const char* const kInOrder[] = {
        "LIMIT", "OFFSET", "ORDER", "GROUP", "OVER", "WINDOW", "UNION", "INTERSECT", "EXCEPT", "group_concat",
        "string_agg", "json_group_array", "json_group_object", "jsonb_group_array", "jsonb_group_object"};
    // clang-format on
    for (size_t i = 3; i < tokens.size(); ++i) {
        for (const char* word : kInOrder)
            if (SameName(tokens[i], word)) return false;
        if (SameName(tokens[i], "SELECT") &&
            (i < 2 || tokens[i - 1] != "(" || !(SameName(tokens[i - 2], "IN") || SameName(tokens[i - 2], "EXISTS"))))
            return false;
    }
    return true;
}

// The parts one word of an SQL text names, and those of a whole text; false when
// they name something not watched. Indexes and names in the schema are looked up
// for the statement's own words only (`lookUp`).
bool PartsOfWord(sqlite3* db, const std::string& word, bool lookUp, bool inOrder, Parts& parts, int depth);
bool PartsOfText(sqlite3* db, const std::string& sql, bool inOrder, Parts& parts, int depth);

// What the indexes of a table hold.
bool PartsOfIndexes(sqlite3* db, const char* table, Parts& parts, int depth) {
    sqlite3_stmt* indexes = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT ii.name, s.sql FROM pragma_index_list(?1) AS il JOIN pragma_index_xinfo(il.name) "
                           "AS ii LEFT JOIN main.sqlite_schema AS s ON s.name=il.name",
                           -1, &indexes, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(indexes, 1, table, -1, SQLITE_STATIC);
    bool watched = true;
    int rc = SQLITE_ROW;
    while (watched && (rc = sqlite3_step(indexes)) == SQLITE_ROW) {
        const char* column = reinterpret_cast<const char*>(sqlite3_column_text(indexes, 0));
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(indexes, 1));
        if (column) watched = PartsOfWord(db, column, false, true, parts, depth + 1);
        if (watched && text) watched = PartsOfText(db, text, true, parts, depth + 1);
    }
    sqlite3_finalize(indexes);
    return watched && rc == SQLITE_DONE;
}

bool PartsOfText(sqlite3* db, const std::string& sql, bool inOrder, Parts& parts, int depth) {
    for (size_t i = 0; i < sql.size();) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'') {
            // A text value names nothing.
            i = AfterTextValue(sql, i);
        } else if (c == '*' && !Counted(sql, i)) {
            // Rows of "*" are kept by their first column: the id of Files and Folders
            // rows; other columns are read by name where they are compared or sorted.
            for (const Table& table : Tables())
                if (table.columns) parts |= Parts{1} << table.firstBit;
            ++i;
        } else if (std::isalpha(c) || c == '_') {
            size_t end = i;
            while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) ++end;
            if (!PartsOfWord(db, sql.substr(i, end - i), depth == 0, inOrder, parts, depth)) return false;
            i = end;
        } else if (std::isdigit(c)) {
            while (i < sql.size() && std::isalnum(static_cast<unsigned char>(sql[i]))) ++i;
        } else {
            ++i;
        }
    }
    return true;
}

bool PartsOfWord(sqlite3* db, const std::string& word, bool lookUp, bool inOrder, Parts& parts, int depth) {
    bool known = false;
    const bool rowid = SameName(word, "rowid") || SameName(word, "oid") || SameName(word, "_rowid_");
    // Columns matched by their names alone.
    if (SameName(word, "NATURAL")) return false;
    for (const Table& table : Tables()) {
        if (SameName(word, table.name)) {
            // Rows come in the order of the index the plan walks, also where the
            // statement leaves it open or the sort has ties: what the table's
            // indexes hold is read too, unless the statement only counts rows.
            if (table.columns && lookUp && inOrder && !(parts & table.rows) &&
                !PartsOfIndexes(db, table.name, parts, depth))
                return false;
            parts |= table.rows;
            known = true;
        }
        for (size_t column = 0; column < table.count; ++column) {
            if (SameName(word, table.columns[column]) || (rowid && column == 0)) {
                parts |= Parts{1} << (table.firstBit + static_cast<int>(column));
                known = true;
            }
        }
    }
    if (known || rowid) return true;
    // A column the lists above do not know would change unseen.
    for (const char* table : {"Files", "Folders"}) {
        if (sqlite3_table_column_metadata(db, "main", table, word.c_str(), nullptr, nullptr, nullptr, nullptr,
                                          nullptr) == SQLITE_OK)
            return false;
    }
    if (!lookUp) return true;
    sqlite3_stmt* schema = nullptr;
    bool watched = true;
    if (sqlite3_prepare_v2(db, "SELECT type, sql FROM main.sqlite_schema WHERE name=?1 COLLATE NOCASE", -1, &schema,
                           nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(schema, 1, word.c_str(), -1, SQLITE_TRANSIENT);
    while (watched && sqlite3_step(schema) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(schema, 0));
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(schema, 1));
        // An index a statement names holds its rows in the order of what it indexes.
        if (type == "index")
            watched = text && PartsOfText(db, text, true, parts, depth + 1);
        else if (type == "table" || type == "view")
            watched = false;
    }
    sqlite3_finalize(schema);
    return watched;
}

}  // namespace

bool ListingChanges::Watch(sqlite3* db) {
    const char* file = sqlite3_db_filename(db, "main");
    if (!file || !*file || !Complete(db)) return false;
    auto* transaction = new Transaction();
    transaction->path = file;
    if (sqlite3_create_function_v2(db, kFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, transaction, Mark, nullptr,
                                   nullptr, Forget) != SQLITE_OK)
        return false;  // SQLite has called Forget
    bool added = sqlite3_exec(db, "SAVEPOINT tsm_listings", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (added) {
        for (const Table& table : Tables()) added = added && AddTriggers(db, table);
        sqlite3_exec(db, added ? "RELEASE tsm_listings" : "ROLLBACK TO tsm_listings; RELEASE tsm_listings", nullptr,
                     nullptr, nullptr);
    }
    if (!added) {
        sqlite3_create_function_v2(db, kFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
        return false;
    }
    sqlite3_commit_hook(db, CommitBegins, transaction);
    sqlite3_rollback_hook(db, RolledBack, transaction);
    sqlite3_wal_hook(db, Committed, transaction);
    return true;
}

ListingChanges::Parts ListingChanges::PartsTellingFiles() {
    Parts parts = kFileRows;
    for (const Table& table : Tables())
        if (table.file && !table.columns) parts |= table.rows;
    for (size_t column = 0; column < std::size(kFileColumns); ++column)
        parts |= Parts{1} << (kFirstFileColumnBit + static_cast<int>(column));
    return parts;
}

bool ListingChanges::CommittedWithin(long long milliseconds) {
    return SteadyMs() - s_LastCommitMs.load(std::memory_order_relaxed) < milliseconds;
}

bool ListingChanges::PartsOf(sqlite3* db, const std::string& sql, Parts& parts) {
    // The same few statements are asked about again with every page.
    static std::mutex lock;
    static std::map<std::string, std::pair<bool, Parts>> known;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = known.find(sql);
        if (found != known.end()) {
            parts = found->second.second;
            return found->second.first;
        }
    }
    Parts read = kEverything;
    const bool watched = PartsOfText(db, sql, !CountsOnly(sql), read, 0);
    std::lock_guard<std::mutex> guard(lock);
    if (known.size() >= 4096) known.clear();
    known[sql] = {watched, read};
    parts = read;
    return watched;
}

}  // namespace tsm::db
