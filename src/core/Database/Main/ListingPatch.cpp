/*
 * Updates an ordered list of file ids from the ids of the files that changed, without running the
 * whole listing again. FormOf reads the listing's SQL text and gives the order it keeps and a
 * members statement, which finds the changed files that belong in the listing now; text it does
 * not recognise gets an empty form. Apply runs that statement, drops the changed ids from a copy
 * of the old list and puts the members in at their places, or returns null when it cannot. The
 * changed ids must be ascending and include each file whose membership or place may have moved,
 * because the others are taken to be still listed and in order.
 */
#include "core/Database/Main/ListingPatch.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>

#include "core/Database/Sql/DBStatement.h"
#include "core/Records/NaturalSort.h"

namespace tsm::db {

namespace {

// The two forms title-ordered file listings take: a statement sorted by title, and
// a walk of the library's title index gathered by tsm_ids.
const std::regex& SortedListing() {
    // The captured condition has to stand on one line: in this regex syntax a dot does not match a
    // line break, while the spaces around it may be line breaks.
    static const std::regex form(
        R"(^SELECT Files\.ID FROM Files\s+WHERE\s+(.*?)\s*ORDER BY lower\(SortTitle\) COLLATE DBNaturalSort(?: ASC)?\s*$)");
    return form;
}
const std::regex& IndexWalk() {
    // Without a WHERE the group stays unmatched, which FormOf takes as no condition at all: every
    // file is a member.
    static const std::regex form(R"(^SELECT tsm_ids\(\?99, ID\) FROM Files INDEXED BY Files5v1s(?:\s+WHERE\s+(.*))?$)");
    return form;
}
// A search's files: those its condition chooses, found in a subquery (where SQLite
// walks the small title index instead of every row), sorted in the same order with
// its ties spelled out.
const std::regex& SortedSearch() {
    static const std::regex form(
        R"(^SELECT Files\.ID FROM Files WHERE Files\.ID IN \(SELECT Files\.ID FROM Files WHERE (.*)\) ORDER BY )"
        R"(\(lower\(Files\.SortTitle\)\|\|''\) COLLATE DBNaturalSort ASC, Files\.Parental, Files\.SortTitle, Files\.ID$)");
    return form;
}
// Which of the changed files a folder's links now name.
const char* const kFolderLinksOfFiles =
    "SELECT FileID FROM FilesToFolders INDEXED BY FilesToFolders3 WHERE FolderID=?1 AND FileID IN (SELECT value FROM "
    "json_each(?98))";

// Whether a condition tests only the columns of the file's own row: other tables,
// other rows or chance could change what it chooses while the file stays as it was.
bool OwnRowOnly(const std::string& condition) {
    // ?98 is the parameter ReadMembers fills with the changed ids, so a condition using it would
    // clash. A semicolon or a comment mark could cut off the text FormOf puts after the condition,
    // starting with its closing bracket.
    for (const char* text : {"?98", ";", "--", "/*"})
        if (condition.find(text) != std::string::npos) return false;
    // Compared as whole words in any case: "order" is refused, but a column such as SortOrder
    // passes, being one longer word. A word inside quoted text is refused too, which only means
    // that the listing is not patched.
    static const char* const words[] = {"SELECT", "JOIN",   "GROUP", "ORDER", "LIMIT",
                                        "UNION",  "HAVING", "OVER",  "RANDOM"};
    for (size_t i = 0; i < condition.size();) {
        if (!std::isalpha(static_cast<unsigned char>(condition[i])) && condition[i] != '_') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < condition.size() &&
               (std::isalnum(static_cast<unsigned char>(condition[end])) || condition[end] == '_'))
            ++end;
        for (const char* word : words)
            if (end - i == std::strlen(word) && strncasecmp(condition.c_str() + i, word, end - i) == 0) return false;
        i = end;
    }
    return true;
}

// What places a file in the title indexes, compared as SQLite compares their entries.
struct Place {
    long long id = 0;
    // The null flags are kept beside the values because NULL and an empty text are different
    // places in SQLite's order.
    bool keyNull = false;  // lower(SortTitle)
    std::string key;
    bool parentalNull = false;
    long long parental = 0;
    bool titleNull = false;  // SortTitle
    std::string title;
};

// Reads a place from columns `first` on; false for values whose order is not
// followed here (numbers as titles, fractional levels).
bool ReadPlace(const Statement& row, int first, Place& place) {
    // The columns must come as lower(SortTitle), Parental, SortTitle; both the members statement
    // and the single-file lookup select them so.
    const int keyType = row.Type(first);
    const int parentalType = row.Type(first + 1);
    const int titleType = row.Type(first + 2);
    if ((keyType != SQLITE_NULL && keyType != SQLITE_TEXT) ||
        (parentalType != SQLITE_NULL && parentalType != SQLITE_INTEGER) ||
        (titleType != SQLITE_NULL && titleType != SQLITE_TEXT))
        return false;
    place.keyNull = keyType == SQLITE_NULL;
    place.key = row.Text(first);
    place.parentalNull = parentalType == SQLITE_NULL;
    place.parental = row.Int64(first + 1);
    place.titleNull = titleType == SQLITE_NULL;
    place.title = row.Text(first + 2);
    return true;
}

// Negative when only the first is NULL (0 - 1 = -1), so NULLs come first, as in SQLite's ascending
// order.
int CompareNulls(bool firstNull, bool secondNull) { return static_cast<int>(secondNull) - static_cast<int>(firstNull); }

// Compares key, Parental, exact title and then id, each deciding only when those before it tie.
// "Alien" and "alien" share the key "alien"; with equal Parental the capital A (byte 65) comes
// before the small a (97). The id at the end keeps two different files from comparing equal, so
// the sorted order is fully determined.
bool Before(const Place& first, const Place& second) {
    if (first.keyNull != second.keyNull) return CompareNulls(first.keyNull, second.keyNull) < 0;
    if (!first.keyNull) {
        const int order = NaturalSortCompareN(first.key.data(), static_cast<int>(first.key.size()), second.key.data(),
                                              static_cast<int>(second.key.size()));
        if (order != 0) return order < 0;
    }
    if (first.parentalNull != second.parentalNull) return CompareNulls(first.parentalNull, second.parentalNull) < 0;
    if (first.parental != second.parental) return first.parental < second.parental;
    if (first.titleNull != second.titleNull) return CompareNulls(first.titleNull, second.titleNull) < 0;
    if (first.title != second.title) return first.title < second.title;  // bytes, as BINARY compares them
    return first.id < second.id;
}

// The rows of the members statement, each read by `read` (false to give up).
// The values a listing binds.
struct Bound {
    // Only references: the caller's maps must outlive it, as they do during a call of Apply.
    const ListingPatch::Params& params;
    const ListingPatch::Texts& texts;
};

template <class Read>
bool ReadMembers(sqlite3* db, const std::string& sql, const std::vector<long long>& changed, const Bound& bound,
                 Read read) {
    // Builds a JSON array for json_each, for example [3,7]; no changed ids give [], which chooses
    // no rows.
    std::string ids = "[";
    for (size_t i = 0; i < changed.size(); ++i) ids += (i ? "," : "") + std::to_string(changed[i]);
    ids += "]";
    Statement statement(db, sql.c_str());
    if (!statement.Ok()) return false;
    // The listing's own parameters keep their numbers inside the members statement. 98 is skipped
    // because it is bound to the ids below.
    for (const auto& [index, value] : bound.params)
        if (index != 98) statement.BindInt64(index, value);
    for (const auto& [index, text] : bound.texts)
        if (index != 98) statement.BindText(index, text);
    statement.BindText(98, ids);
    int rc;
    while ((rc = statement.Step()) == SQLITE_ROW)
        if (!read(statement)) return false;
    // A step that fails must not pass for the end of the rows: the members not yet read would look
    // like files that left the listing.
    return rc == SQLITE_DONE;
}

// Drops the changed files whether they left the listing or only moved; those still in it come back
// as members. The binary search needs `changed` ascending, and the order of `listed` is kept.
std::vector<long long> Unchanged(const std::vector<long long>& listed, const std::vector<long long>& changed) {
    std::vector<long long> kept;
    kept.reserve(listed.size());
    for (const long long id : listed)
        if (!std::binary_search(changed.begin(), changed.end(), id)) kept.push_back(id);
    return kept;
}

// Needs `listed` in ascending id order, since it merges two sorted runs. With 2, 5, 9 listed, 5
// and 7 changed and only 7 now a member, 2 and 9 are kept and the result is 2, 7, 9.
std::shared_ptr<const std::vector<long long>> PatchFileIdOrder(sqlite3* db, const std::vector<long long>& listed,
                                                               const std::vector<long long>& changed,
                                                               const std::string& membersSQL, const Bound& bound) {
    std::vector<long long> members;
    if (!ReadMembers(db, membersSQL, changed, bound, [&](const Statement& row) {
            members.push_back(row.Int64(0));
            return true;
        }))
        return nullptr;
    std::sort(members.begin(), members.end());
    const std::vector<long long> kept = Unchanged(listed, changed);
    auto values = std::make_shared<std::vector<long long>>();
    values->reserve(kept.size() + members.size());
    std::merge(kept.begin(), kept.end(), members.begin(), members.end(), std::back_inserter(*values));
    return values;
}

// Finds each member's place by binary search over the kept ids, reading the title of only the
// files it probes: about ten lookups for one member among a thousand. This needs `listed` to be in
// the order Before defines.
std::shared_ptr<const std::vector<long long>> PatchTitleOrder(sqlite3* db, const std::vector<long long>& listed,
                                                              const std::vector<long long>& changed,
                                                              const std::string& membersSQL, const Bound& bound) {
    std::vector<Place> members;
    if (!ReadMembers(db, membersSQL, changed, bound, [&](const Statement& row) {
            Place place;
            place.id = row.Int64(0);
            if (!ReadPlace(row, 1, place)) return false;
            members.push_back(std::move(place));
            return true;
        }))
        return nullptr;
    std::sort(members.begin(), members.end(), Before);
    const std::vector<long long> kept = Unchanged(listed, changed);

    // Each member comes after the previous one: its place is searched for from there.
    Statement read(db, "SELECT lower(SortTitle), Parental, SortTitle FROM Files WHERE ID=?1");
    if (!read.Ok()) return nullptr;
    bool readable = true;
    const auto placeOf = [&](long long id, Place& place) {
        read.BindInt64(1, id);
        place.id = id;
        // Fails for good once a probed file has no row or has values ReadPlace refuses; the whole
        // patch is then given up, as the order around that file is unknown. The place holds its
        // own copies of the texts, so the statement can be reset straight after.
        readable = readable && read.StepRow() && ReadPlace(read, 0, place);
        read.Reset();
        return readable;
    };
    auto values = std::make_shared<std::vector<long long>>();
    values->reserve(kept.size() + members.size());
    // Kept ids before `from` are already in the result. Because the members are sorted, none
    // belongs earlier than that.
    size_t from = 0;
    for (const Place& member : members) {
        size_t low = from;
        size_t high = kept.size();
        // Ends with `low` at the first kept file that does not come before the member, or at the
        // end of the list when all do.
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            Place there;
            if (!placeOf(kept[middle], there)) return nullptr;
            if (Before(there, member))
                low = middle + 1;
            else
                high = middle;
        }
        values->insert(values->end(), kept.begin() + static_cast<long>(from), kept.begin() + static_cast<long>(low));
        values->push_back(member.id);
        from = low;
    }
    values->insert(values->end(), kept.begin() + static_cast<long>(from), kept.end());
    return values;
}

}  // namespace

ListingPatch::Form ListingPatch::FormOf(const std::string& sql) {
    if (sql == kFolderLinks) return {Order::kFileId, kFolderLinksOfFiles};
    std::smatch match;
    if (!std::regex_match(sql, match, SortedListing()) && !std::regex_match(sql, match, IndexWalk()) &&
        !std::regex_match(sql, match, SortedSearch()))
        return {};
    // Each of the three forms captures its condition as group 1.
    const std::string condition = match[1].matched ? match[1].str() : std::string();
    if (!OwnRowOnly(condition)) return {};
    std::string members =
        "SELECT Files.ID, lower(SortTitle), Parental, SortTitle FROM Files WHERE Files.ID IN (SELECT value FROM "
        "json_each(?98))";
    // The brackets matter: with a condition like "Parental=1 OR Parental=2", AND would bind to the
    // first half only, and unchanged files matching the second would come back as members and be
    // listed twice.
    if (!condition.empty()) members += " AND (" + condition + ")";
    return {Order::kTitle, members};
}

std::shared_ptr<const std::vector<long long>> ListingPatch::Apply(sqlite3* db, const std::vector<long long>& listed,
                                                                  const std::vector<long long>& changed,
                                                                  const Form& form, const Params& params,
                                                                  const Texts& texts) {
    // A null result means that no patched list could be made; `listed` itself is never altered.
    const Bound bound{params, texts};
    switch (form.order) {
        case Order::kTitle:
            return PatchTitleOrder(db, listed, changed, form.members, bound);
        case Order::kFileId:
            return PatchFileIdOrder(db, listed, changed, form.members, bound);
        default:
            return nullptr;
    }
}

}  // namespace tsm::db
