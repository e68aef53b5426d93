#pragma once
// The rows of a dynamic file list's criteria, as the editor shows them: a field,
// an operator, a value in the control its field takes, and the And/Or that joins
// the row to what follows. "(" and ")" rows open and close the group of the
// criterion before them. The rows turn into the stored criteria tree and back.
//
// Rows are checked before they are stored: every row has a field, text and
// number values are filled, groups balance, and a "(" directly follows a
// criterion (after "((" or ")(" there is none for the group to belong to) with at
// most four groups open, as deep as the stored tree is read back.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records/DBCriteria.h"
#include "desktop/Dialogs/CriteriaFields.h"

namespace tsm::criteria {

constexpr int kMaxRows = 25;
constexpr int kMaxOpenGroups = 4;
constexpr int kAnd = 1;
constexpr int kOr = 2;

struct CriteriaRow {
    int field = kNoField;
    int op = 0;
    std::int64_t listValue = 0;  // the kind, level or month chosen
    std::string text, number, duration = "00:00:00";
    int relation = kAnd;
    bool operator==(const CriteriaRow&) const = default;
};

// What a row shows and allows.
struct RowState {
    ValueControl value = ValueControl::kNone;
    bool operatorShown = false;
    bool andOrShown = false;
    bool minusEnabled = false;
    bool plusEnabled = false;
};

class CCriteriaRows {
public:
    const std::vector<CriteriaRow>& Rows() const { return m_Rows; }
    int Count() const { return static_cast<int>(m_Rows.size()); }
    RowState StateOf(int row) const;

    // A new empty row at the index; the "+" of a row inserts directly below it.
    void Insert(int index);
    void OnPlus(int row) { Insert(row + 1); }
    void Remove(int row);

    // A new field takes its family's first operator and its list's first value;
    // values typed before stay in their hidden edits.
    void OnFieldChosen(int row, int field);
    void OnOperatorChosen(int row, int op) { m_Rows[row].op = op; }
    void OnListValueChosen(int row, std::int64_t value) { m_Rows[row].listValue = value; }
    void OnTextEdited(int row, const std::string& text) { m_Rows[row].text = text; }
    void OnNumberEdited(int row, const std::string& number) { m_Rows[row].number = number; }
    void OnDurationEdited(int row, const std::string& duration) { m_Rows[row].duration = duration; }
    void OnRelationChosen(int row, int relation) { m_Rows[row].relation = relation; }

    bool Valid() const;

    // The rows of a stored tree: one per criterion, in chain order, with "(" and
    // ")" around each group. A tree needing more rows than "+" allows loads whole.
    void Load(const CDBCriteriaList& criteria);
    // The tree of valid rows, every node of the folder.
    CDBCriteriaList Build(long long folderID) const;

    // The duration edit's text in microseconds, 0 when it does not read as h:m:s;
    // and back.
    static std::int64_t DurationOf(const std::string& text);
    static std::string DurationText(std::int64_t microseconds);

private:
    void AppendChain(const CDBCriteria* node);

    std::vector<CriteriaRow> m_Rows;
};

}  // namespace tsm::criteria
