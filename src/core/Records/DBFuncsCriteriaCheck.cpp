// The in-memory test of one criteria node against one file record, used by the
// criteria thread for the folders it fills itself. Metadata kinds compare the ids
// of the file's linked values with the node's number.
#include <cmath>

#include "core/Records/DBCriteria.h"
#include "core/Records/DBFuncsCriteria.h"
#include "core/Records/DBFuncsCriteriaFields.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/StringUtil.h"

namespace {

// The whole days of an OLE date, scaled as the nodes store dates.
long long DateNumber(const tsm::OleDateTime& date) {
    // An OLE date counts days in its whole part and holds the clock time in its fraction.
    const double days = date.Value();
    // NaN and infinity have no integer form and converting them is undefined, so such a date
    // counts as 0.
    if (!std::isfinite(days)) return 0;
    // The fraction is cut before the scaling, so 40000.25 and 40000.75 both become 40000 * 10^12
    // and two times of one day compare as equal. Scaling first would carry the clock time into the
    // number.
    return static_cast<long long>(std::trunc(days)) * 1000000000000LL;
}

}  // namespace

// The operator text goes into sql before the decision, so it is there for a failed test too. With
// Operand 5 and NumericValue 2000, the value 1999 appends "<2000" and gives true. An operator
// outside 1, 3, 5 and 6 appends nothing and gives false.
bool CDBCriteria::CompareNumber(long long value, std::string& sql) const {
    sql += tsm::db::criteria::NumericOperatorSQL(Operand, NumericValue);
    switch (Operand) {
        case 1:
            return value == NumericValue;
        case 3:
            return value != NumericValue;
        case 5:
            return value < NumericValue;
        case 6:
            return value > NumericValue;
        default:
            return false;
    }
}

bool CDBCriteria::CompareInt(int value, std::string& sql) const { return CompareNumber(value, sql); }

// The file's date is reduced to its day first, so "equal" can only hit when the node's number is a
// whole day in the same scale.
bool CDBCriteria::CompareDate(const tsm::OleDateTime& value, std::string& sql) const {
    return CompareNumber(DateNumber(value), sql);
}

// The appended SQL is only a description here: the answer comes from the string functions, which
// ignore case and treat % and _ in Value as plain characters. Operators 4 and 9 are the exact
// opposites of 2 and 7.
bool CDBCriteria::CompareText(const std::string& value, std::string& sql) const {
    sql += tsm::db::criteria::TextOperatorSQL(Operand, Value);
    switch (Operand) {
        case 2:
            return tsm::str::EqualsNoCase(value, Value);
        case 4:
            return !tsm::str::EqualsNoCase(value, Value);
        case 7:
            return tsm::str::StartsWithNoCase(value, Value);
        case 8:
            return tsm::str::FindNoCase(value, Value) != std::string::npos;
        case 9:
            return !tsm::str::StartsWithNoCase(value, Value);
        default:
            return false;
    }
}

// A file may have several linked values, so one matching id is enough; null entries are passed
// over.
bool CDBCriteria::CompareMetadata(const CDBMetadataList& values, std::string& sql) const {
    sql += tsm::db::criteria::NumericOperatorSQL(Operand, NumericValue);
    bool found = false;
    for (const auto& value : values) {
        if (value && value->ID == NumericValue) found = true;
    }
    switch (Operand) {
        case 1:
            return found;
        case 3:
        case 5:
        case 6:
            // These three codes share one answer. A file with no linked values fails here as well:
            // ids 4 and 9 against the number 7 give true, an empty list gives false.
            return !values.empty() && !found;
        default:
            return false;
    }
}

// Each "description +=" hands the same string on, so the compare method appends its operator right
// behind the column name. Type 9 with Operand 6 and NumericValue 2000, for a file of the year
// 2010, gives " ( Year>2000 ) " and true.
bool CDBCriteria::CheckFile(const CDBItemFile* file, std::string& description) const {
    description = " ( ";
    bool result = false;
    switch (Type) {
        case 1:
            result = CompareInt(file->Type, description += "Type");
            break;
        case 7:
            result = CompareInt(file->Rating, description += "Rating");
            break;
        case 8:
            result = CompareInt(file->Parental, description += "Parental");
            break;
        case 9:
            result = CompareInt(file->Year, description += "Year");
            break;
        case 10:
            result = CompareInt(file->Month, description += "Month");
            break;
        case 27:
            result = CompareInt(file->TrackOrder, description += "TrackOrder");
            break;
        case 2:
            result = CompareNumber(file->ExtensionID, description += "ExtensionID");
            break;
        case 6:
            result = CompareNumber(file->AlbumID, description += "AlbumID");
            break;
        case 3:
        case 4:
        case 5:
        case 15:
        case 16:
            // The result is dereferenced unchecked, which holds because these five labels are the
            // ones GetFileMetadata answers with a list. A label added here must be added there
            // too.
            result = CompareMetadata(*CDBFuncsCriteria::GetFileMetadata(file, Type), description);
            break;
        case 17:
            result = CompareDate(file->DateAdded, description += "DateAdded");
            break;
        case 22:
            result = CompareDate(file->DateLastPlayed, description += "DateLastPlayed");
            break;
        case 25:
            result = CompareDate(file->DateCreated, description += "DateCreated");
            break;
        case 26:
            result = CompareDate(file->DateModified, description += "DateModified");
            break;
        case 19:
            result = CompareText(file->Title, description += "lower(Title)");
            break;
        default:
            break;
    }
    description += " ) ";
    return result;
}

// The pointer leads into the file record itself, so it lasts no longer than the file.
const CDBMetadataList* CDBFuncsCriteria::GetFileMetadata(const CDBItemFile* file, int kind) {
    switch (kind) {
        case 3:
            return &file->Genres;
        case 4:
            return &file->Artists;
        case 5:
            return &file->AlbumArtists;
        case 15:
            return &file->Authors;
        case 16:
            return &file->Studios;
        default:
            return nullptr;
    }
}
