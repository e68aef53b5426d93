/*
 * Translates the numeric codes of criteria nodes into pieces of SQL. A field code is looked up in
 * a constant table that gives its column and kind, and the operator functions then supply the
 * comparison with the value written into it. Numeric operators (1, 3, 5, 6) and text operators (2,
 * 4, 7, 8, 9) do not overlap, and each builder returns an empty string for a code outside its own
 * set. Text values are first escaped for LIKE where that is used and then quoted, so the result
 * can be appended to a column as it stands.
 */
#include "core/Records/DBFuncsCriteriaFields.h"

#include <sqlite3.h>

#include <memory>

#include "platform/runtime/StringUtil.h"

namespace tsm::db::criteria {

namespace {

// Rows are found by their code, not by position, and the codes have gaps: 23 and 24 have no row.
// The text columns are wrapped in lower() to pair with the lowered value that TextOperatorSQL
// produces for = and <>.
const Field kFields[] = {
    {1, "Files.Type", Kind::numeric, false, false},
    {2, "", Kind::text, true, false},
    {3, "", Kind::text, true, false},
    {4, "", Kind::text, true, false},
    {5, "", Kind::text, true, false},
    {6, "", Kind::text, true, false},
    {7, "Files.Rating", Kind::numeric, false, false},
    {8, "Files.Parental", Kind::numeric, false, false},
    {9, "Files.Year", Kind::numeric, false, false},
    {10, "Files.Month", Kind::numeric, false, false},
    {11, "Files.FileSize", Kind::numeric, false, false},
    {12, "FileStreams.Width", Kind::numeric, false, true},
    {13, "FileStreams.Height", Kind::numeric, false, true},
    {14, "Files.PlayCount", Kind::numeric, false, false},
    {15, "", Kind::text, true, false},
    {16, "", Kind::text, true, false},
    {17, "Files.DateAdded", Kind::numeric, false, false},
    {18, "lower(Files.Path)", Kind::text, false, false},
    {19, "lower(Files.Title)", Kind::text, false, false},
    {20, "Files.Duration", Kind::numeric, false, false},
    {21, "Files.Bitrate", Kind::numeric, false, false},
    {22, "Files.DateLastPlayed", Kind::numeric, false, false},
    {25, "Files.DateCreated", Kind::numeric, false, false},
    {26, "Files.DateModified", Kind::numeric, false, false},
    {27, "Files.TrackOrder", Kind::numeric, false, false},
};

// A LIKE pattern that matches the value literally: the escape character, % and _
// get the escape character in front.
std::string EscapeLike(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        // The backslash needs escaping as well, or one in the value would take the next character
        // as its own. "50%_a" becomes "50\%\_a".
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The value between single quotes, with its quotes doubled.
std::string Quoted(const std::string& value) {
    // The text comes from SQLite's allocator and has to go back through sqlite3_free, which the
    // deleter does. O'Brien becomes 'O''Brien'.
    std::unique_ptr<char, decltype(&sqlite3_free)> text(sqlite3_mprintf("'%q'", value.c_str()), &sqlite3_free);
    // sqlite3_mprintf gives null when memory runs out; the empty literal keeps the statement well
    // formed.
    return text ? std::string(text.get()) : std::string("''");
}

}  // namespace

// The pointer leads into the static table, so callers may keep it and must not free it.
const Field* FindField(int code) {
    for (const Field& field : kFields) {
        if (field.code == code) return &field;
    }
    return nullptr;
}

bool IsNumericOperator(int operand) { return operand == 1 || operand == 3 || operand == 5 || operand == 6; }

bool IsTextOperator(int operand) { return operand == 2 || operand == 4 || (operand >= 7 && operand <= 9); }

int PositiveTextOperator(int operand) {
    switch (operand) {
        case 2:
        case 7:
        case 8:
            return operand;
        case 4:
            return 2;
        case 9:
            return 7;
        default:
            return 0;
    }
}

std::string NumericOperatorSQL(int operand, long long value) {
    switch (operand) {
        case 1:
            return tsm::str::Format("=%lld", value);
        case 3:
            return tsm::str::Format("<>%lld", value);
        case 5:
            return tsm::str::Format("<%lld", value);
        case 6:
            return tsm::str::Format(">%lld", value);
        default:
            return std::string();
    }
}

std::string TextOperatorSQL(int operand, const std::string& value) {
    switch (operand) {
        case 2:
            // Lowering is left to SQLite, so the value is folded by the same rule as the column.
            return "=lower(" + Quoted(value) + ")";
        case 4:
            return "<>lower(" + Quoted(value) + ")";
        case 7:
            // The closing % is added after the escaping and so stays a wildcard: the value "50%"
            // gives LIKE '50\%%' ESCAPE '\'.
            return " LIKE " + Quoted(EscapeLike(value) + "%") + " ESCAPE '\\'";
        case 8:
            return " LIKE " + Quoted("%" + EscapeLike(value) + "%") + " ESCAPE '\\'";
        case 9:
            return " NOT LIKE " + Quoted(EscapeLike(value) + "%") + " ESCAPE '\\'";
        default:
            return std::string();
    }
}

}  // namespace tsm::db::criteria
