/*
 * Keeps the editor's rows as a flat list and converts them to and from a tree of criteria. In the
 * tree, Child leads to the first criterion of a group and Next to the following one, while Build
 * puts each top-level criterion in the list as its own entry. Load walks the tree depth first and
 * writes groups out as bracket rows; Build reads the rows in order and tracks the depth with a
 * counter. Valid checks the rules Build depends on, so call it first: Build reports no error and
 * leaves out criteria it cannot place.
 */
#include "desktop/Dialogs/CriteriaRows.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "desktop/Base/WholeNumber.h"

namespace tsm::criteria {

namespace {
constexpr std::int64_t kMicroseconds = 1000000;

using tsm::desktop::LeadingNumber;

// A criterion's relation as its row shows it: to its group when it has one.
int ShownRelation(const CDBCriteria& node) { return node.Child ? node.RelationChild : node.RelationSibling; }
}  // namespace

// The row must exist; the index is not checked.
RowState CCriteriaRows::StateOf(int row) const {
    const CriteriaRow& r = m_Rows[row];
    RowState state;
    state.value = ValueControlOf(r.field, r.op);
    state.operatorShown = !IsGroupOrNone(r.field);
    const int count = Count();
    state.minusEnabled = count > 1;
    // And/Or shows only where something follows at the same depth. In A ( B ) C it shows on A and
    // on ")", but not on "(", B or C.
    state.andOrShown = count > 1 && row + 1 < count && r.field != kNoField && r.field != kOpenGroup &&
                       m_Rows[row + 1].field != kCloseGroup;
    state.plusEnabled = count < kMaxRows;
    return state;
}

void CCriteriaRows::Insert(int index) {
    // An index out of range appends. The row limit is not applied here; StateOf only reports when
    // "+" should be disabled.
    if (index < 0 || index > Count()) index = Count();
    m_Rows.insert(m_Rows.begin() + index, CriteriaRow());
}

void CCriteriaRows::Remove(int row) {
    if (row >= 0 && row < Count()) m_Rows.erase(m_Rows.begin() + row);
}

void CCriteriaRows::OnFieldChosen(int row, int field) {
    CriteriaRow& r = m_Rows[row];
    r.field = field;
    // Bracket and empty rows keep their old operator and values, which StateOf hides.
    if (IsGroupOrNone(field)) return;
    r.op = static_cast<int>(OperatorsOf(field).front().code);
    const std::vector<Choice> values = ValueListOf(field);
    // Without this the row could keep a value from another field's list, such as month 12 after a
    // change to rating.
    if (!values.empty()) r.listValue = values.front().code;
}

// Walks all rows once, checking values and brackets together. Number and text values are tested
// only for being filled, not for what they contain.
bool CCriteriaRows::Valid() const {
    bool valid = true;
    int opened = 0, closed = 0;
    for (int j = 0; j < Count(); ++j) {
        const CriteriaRow& r = m_Rows[j];
        switch (ValueControlOf(r.field, r.op)) {
            case ValueControl::kNumber:
                if (r.number.empty()) valid = false;
                break;
            case ValueControl::kText:
                if (r.text.empty()) valid = false;
                break;
            default:
                break;
        }
        if (r.field == kNoField) valid = false;
        if (r.field == kOpenGroup) {
            // The group belongs to the criterion directly before it.
            if (j == 0 || IsGroupOrNone(m_Rows[j - 1].field)) valid = false;
            ++opened;
            // Counts groups open at this moment: with 5 opened and 1 closed, four are open and the
            // row passes.
            if (opened - closed > kMaxOpenGroups) valid = false;
        }
        // Checked at each ")" because the final totals alone would accept a ")" that comes before
        // its "(".
        if (r.field == kCloseGroup && ++closed > opened) valid = false;
    }
    return valid && opened == closed;
}

// Follows Next in a loop and goes into Child by recursion, so a criterion A whose group holds B
// and C becomes the rows A ( B C ).
void CCriteriaRows::AppendChain(const CDBCriteria* node) {
    for (; node; node = node->Next.get()) {
        CriteriaRow row;
        row.field = node->Type;
        row.op = node->Operand;
        row.relation = ShownRelation(*node);
        switch (ValueControlOf(node->Type, node->Operand)) {
            case ValueControl::kList:
                row.listValue = node->NumericValue;
                break;
            case ValueControl::kDuration:
                row.duration = DurationText(node->NumericValue);
                break;
            case ValueControl::kNumber:
                row.number = std::to_string(node->NumericValue);
                break;
            case ValueControl::kText:
                row.text = node->Value;
                break;
            case ValueControl::kNone:
                break;
        }
        m_Rows.push_back(row);
        if (node->Child) {
            CriteriaRow open;
            open.field = kOpenGroup;
            open.relation = ShownRelation(*node->Child);
            m_Rows.push_back(open);
            AppendChain(node->Child.get());
            CriteriaRow close = open;
            close.field = kCloseGroup;
            m_Rows.push_back(close);
        }
    }
}

void CCriteriaRows::Load(const CDBCriteriaList& criteria) {
    m_Rows.clear();
    for (const auto& node : criteria) AppendChain(node.get());
}

CDBCriteriaList CCriteriaRows::Build(long long folderID) const {
    CDBCriteriaList list;
    // The last criterion placed at each depth: a criterion inside a group joins
    // the group of the one a level up.
    CDBCriteria* last[kMaxOpenGroups + 1] = {};
    int level = 0;
    // For A ( B C ) D: A goes into the list and last[0]; at level 1, B becomes A's Child and C is
    // linked behind B; after ")" the level is 0 again and D goes into the list.
    for (const CriteriaRow& r : m_Rows) {
        if (r.field == kOpenGroup) {
            ++level;
            continue;
        }
        if (r.field == kCloseGroup) {
            --level;
            continue;
        }
        // Keeps the index inside last, which has slots for levels 0 to 4.
        if (level < 0 || level > kMaxOpenGroups) continue;  // refused by Valid
        auto node = std::make_unique<CDBCriteria>();
        node->FolderID = folderID;
        node->Type = r.field;
        node->Operand = r.op;
        switch (ValueControlOf(r.field, r.op)) {
            case ValueControl::kList:
                node->NumericValue = r.listValue;
                break;
            case ValueControl::kDuration:
                node->NumericValue = DurationOf(r.duration);
                break;
            case ValueControl::kNumber:
                node->NumericValue = LeadingNumber(r.number);
                break;
            case ValueControl::kText:
                node->Value = r.text;
                break;
            case ValueControl::kNone:
                break;
        }
        // Both relations get the row's value, so ShownRelation reads the same one back whether or
        // not the node later gets a child.
        node->RelationChild = node->RelationSibling = r.relation;
        // Taken before the move, which leaves node empty; the tree owns the object and this
        // pointer only refers to it.
        CDBCriteria* placed = node.get();
        if (level == 0) {
            list.push_back(std::move(node));
        } else if (CDBCriteria* owner = last[level - 1]) {
            node->Parent = owner;
            // Finds the first free link, Child for the first member of the group and otherwise the
            // last member's Next, so row order is kept.
            std::unique_ptr<CDBCriteria>* slot = &owner->Child;
            while (*slot) slot = &(*slot)->Next;
            *slot = std::move(node);
        } else {
            continue;  // no owner: refused by Valid
        }
        // Later rows one level deeper attach to this criterion.
        last[level] = placed;
    }
    return list;
}

// "01:30:05" gives 3600 + 1800 + 5 = 5405 seconds, or 5405000000. Parts are not limited to 59:
// "0:90:0" reads as 5400 seconds.
std::int64_t CCriteriaRows::DurationOf(const std::string& text) {
    long long hours = 0, minutes = 0, seconds = 0;
    if (std::sscanf(text.c_str(), "%lld:%lld:%lld", &hours, &minutes, &seconds) != 3) return 0;
    return (hours * 3600 + minutes * 60 + seconds) * kMicroseconds;
}

// Fractions of a second are dropped, so 5405999999 gives "01:30:05". Hours do not wrap at 24 and
// may take more than two digits.
std::string CCriteriaRows::DurationText(std::int64_t microseconds) {
    const std::int64_t seconds = microseconds / kMicroseconds;
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

}  // namespace tsm::criteria
