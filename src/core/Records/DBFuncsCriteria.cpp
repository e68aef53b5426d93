// Criteria trees into SQL. Every value a node carries is written into the text
// through SQLite's quoting, and LIKE patterns escape their wildcards, so a value
// matches exactly what the in-memory test of the same node matches.
#include "core/Records/DBFuncsCriteria.h"

#include "core/Records/DBFuncsCriteriaFields.h"
#include "core/Records/DBFuncsSort.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBSQLClause.h"
#include "platform/runtime/StringUtil.h"

namespace {

const char* Relation(int relation) {
    switch (relation) {
        case 1:
            return " AND ";
        case 2:
            return " OR ";
        default:
            return "";
    }
}

// A metadata value kind tested against the file's linked values. Each node asks
// on its own whether the file has such a value, so two metadata nodes joined by
// AND find the files that have both; "is not" and "does not start with" need a
// value of the kind that is not the one named, as the in-memory test does.
std::string MetadataCondition(const CDBCriteria& node, int dataType) {
    const int positive = tsm::db::criteria::PositiveTextOperator(node.Operand);
    if (positive == 0) return std::string();
    const std::string values =
        "Files.ID IN (SELECT MetadataToFiles.FileID FROM MetadataToFiles WHERE MetadataToFiles.DataID IN (SELECT "
        "Metadata.ID FROM Metadata WHERE Metadata.DataType=" +
        std::to_string(dataType);
    const std::string matching =
        values + " AND lower(Metadata.Data)" + tsm::db::criteria::TextOperatorSQL(positive, node.Value) + "))";
    if (positive == node.Operand) return matching;
    return values + ")) AND NOT " + matching;
}

void AppendCondition(const CDBCriteria& node, CDBSQLClause& clause) {
    namespace criteria = tsm::db::criteria;
    const criteria::Field* field = criteria::FindField(node.Type);
    if (!field) return;
    if (field->metadata) {
        clause.Text += MetadataCondition(node, node.Type);
        return;
    }
    std::string comparison;
    if (field->sqlKind == criteria::Kind::numeric)
        node.CompareNumber(node.NumericValue, comparison);
    else
        node.CompareText(node.Value, comparison);
    // A column without its comparison would test the column's truth: leave both out.
    if (comparison.empty()) return;
    clause.Text += field->sqlColumn;
    clause.Text += comparison;
    if (field->streams) clause.JoinFileStreams = true;
}

}  // namespace

void CDBCriteria::BuildSQL(const CDBItemFolder* folder, CDBSQLClause& clause) const {
    // The chain is walked in a loop, each group by recursion: groups nest as deep
    // as the editor nests parentheses, chains can be long.
    for (const CDBCriteria* node = this; node; node = node->Next.get()) {
        clause.Text += " ( ";
        AppendCondition(*node, clause);
        clause.Text += " ) ";
        if (node->Child) {
            clause.Text += node->RelationChild == 1 ? " AND (" : node->RelationChild == 2 ? " OR (" : "";
            node->Child->BuildSQL(folder, clause);
            clause.Text += " ) ";
        }
        if (node->Next) clause.Text += Relation(node->RelationSibling);
    }
}

void CDBFuncsCriteria::BuildCriteriaSQL(CDBItemFolder* folder, const CDBCriteriaList& criteria) {
    CDBSQLClause where;
    int previous = 0;
    for (const auto& node : criteria) {
        if (!node) continue;
        where.Text += Relation(previous);
        node->BuildSQL(folder, where);
        previous = node->RelationSibling;
    }
    const std::string limit = folder->LimitType != 0 && folder->LimitValue > 0
                                  ? tsm::str::Format(" LIMIT %d", folder->LimitValue)
                                  : std::string();
    if (folder->SortAttribute == 12 || folder->SortAttribute == 13) where.JoinFileStreams = true;

    std::string joins;
    std::string grouping;
    if (where.JoinFileStreams) {
        joins = " LEFT JOIN FileStreams ON FileStreams.FileID=Files.ID ";
        // Grouped by the file, not by the stream's file id: files without streams
        // would otherwise fall into one group and all but one would be lost.
        grouping = " GROUP BY Files.ID ";
    }

    CDBSQLClause order;
    CDBFuncsSort::GetSortOrderSQL(false, order, folder);

    for (int level = 0; level < CDBItemFolder::kParentalLevels; ++level) {
        std::string select = level == 0 ? "SELECT * FROM Files " + joins + " WHERE " + where.Text + " " + grouping
                                        : "SELECT * FROM Files " + joins + " WHERE (" + where.Text +
                                              ") AND (Parental<=" + std::to_string(level) + " OR Parental IS NULL) " +
                                              grouping;
        folder->CountSQL[level] = "SELECT COUNT (ID) FROM (" + select + " " + limit + ")";
        folder->SelectSQL[level] = select + order.Text;
    }
}
