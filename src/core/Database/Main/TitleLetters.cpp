#include "core/Database/Main/TitleLetters.h"

#include <bitset>

#include "core/Records/DBCriteria.h"
#include "core/Records/DBItemFolder.h"

namespace tsm::db {

namespace {

constexpr int kFieldType = 1;
constexpr int kFieldTitle = 19;
constexpr int kIs = 1;
constexpr int kAnd = 1;
constexpr int kStartsWith = 7;
constexpr int kDoesNotStartWith = 9;

// The letter a node's value names, 0 to 25; -1 for anything but one ASCII letter.
// The stored query compares with LIKE, which folds ASCII case only.
int LetterOf(const std::string& value) {
    if (value.size() != 1) return -1;
    const char c = value[0];
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

// Files of kind ?1 whose title lies in one range of the index on (Type, Title,
// Parental); `parental` is the level's condition.
std::string RangeCount(const std::string& range, const std::string& parental) {
    return "(SELECT COUNT(*) FROM Files WHERE Type=?1 AND " + range + parental + ")";
}

std::string Quoted(char c) { return std::string("'") + c + "'"; }

// lower(Title) starts with the letter when Title, as text, starts with either
// case of it (lower folds ASCII only): two ranges of the index. Numbers sort
// before text and are never a letter; a title stored as a blob sorts after all
// text and is tested as the stored query tests it, by lower() and LIKE.
std::string BuildCountsSQL(bool filtered) {
    const std::string parental = filtered ? " AND (Parental<=?2 OR Parental IS NULL)" : "";
    const std::string blobs = "Title>=x'' AND ";
    std::string sql;
    std::string notLetters;
    for (char upper = 'A'; upper <= 'Z'; ++upper) {
        const char lower = static_cast<char>(upper - 'A' + 'a');
        const std::string like = std::string("lower(Title) LIKE '") + lower + "%'";
        if (!sql.empty()) sql += " UNION ALL ";
        sql += "SELECT " + RangeCount("Title>=" + Quoted(upper) + " AND Title<" + Quoted(upper + 1), parental) + "+" +
               RangeCount("Title>=" + Quoted(lower) + " AND Title<" + Quoted(lower + 1), parental) + "+" +
               RangeCount(blobs + like, parental);
        notLetters += " AND NOT " + like;
    }
    // "*": titles that start with no letter; a NULL title is in no playlist.
    sql += " UNION ALL SELECT " + RangeCount("Title<'A'", parental) + "+" +
           RangeCount("Title>='[' AND Title<'a'", parental) + "+" + RangeCount("Title>='{' AND Title<x''", parental) +
           "+" + RangeCount("Title>=x''" + notLetters, parental);
    return sql;
}

}  // namespace

int TitleLetters::RowOf(const CDBItemFolder& folder, long long& kind) {
    if (folder.Type != 31 || folder.Subtype != 6) return -1;
    if (folder.LimitType != 0 && folder.LimitValue > 0) return -1;  // its count stops at the limit
    int kinds = 0;
    int starts = -1;
    int startsCount = 0;
    std::bitset<kLetters> excluded;
    int excludes = 0;
    size_t index = 0;
    for (const auto& node : folder.CriteriaList) {
        ++index;
        if (!node || node->Child || node->Next) return -1;
        // Every condition is joined to the next by AND; the last one's relation is
        // not written.
        if (index < folder.CriteriaList.size() && node->RelationSibling != kAnd) return -1;
        if (node->Type == kFieldType && node->Operand == kIs) {
            kind = node->NumericValue;
            ++kinds;
            continue;
        }
        if (node->Type != kFieldTitle) return -1;
        const int letter = LetterOf(node->Value);
        if (letter < 0) return -1;
        if (node->Operand == kStartsWith) {
            starts = letter;
            ++startsCount;
        } else if (node->Operand == kDoesNotStartWith) {
            excluded.set(static_cast<size_t>(letter));
            ++excludes;
        } else {
            return -1;
        }
    }
    if (kinds != 1) return -1;
    if (startsCount == 1 && excludes == 0) return starts;
    if (startsCount == 0 && excluded.all()) return kOthers;
    return -1;
}

const std::string& TitleLetters::CountsSQL(bool filtered) {
    static const std::string plain = BuildCountsSQL(false);
    static const std::string withLevel = BuildCountsSQL(true);
    return filtered ? withLevel : plain;
}

}  // namespace tsm::db
