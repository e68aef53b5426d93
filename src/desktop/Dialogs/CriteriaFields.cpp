/*
 * Answers which operators, fixed values and value control go with a criteria field. Fields are
 * first sorted into families, and the family decides the operators. Operator codes differ between
 * numeric and text families ("is" is 1 for numbers and 2 for text), so ValueControlOf can tell
 * from the operator alone how an ordinary field's value is entered.
 */
#include "desktop/Dialogs/CriteriaFields.h"

#include "core/Database/Main/DBFuncs.h"
#include "desktop/Base/GUIFuncs.h"

namespace tsm::criteria {

namespace {
enum class Family { kNone, kKind, kNumeric, kText };

// Rating, month and duration (8, 10, 20) count as numeric here and so get "is less than" and "is
// more than", although their values have controls of their own. A code not listed has no family.
Family FamilyOf(int field) {
    switch (field) {
        case kTypeField:
            return Family::kKind;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 15:
        case 16:
        case 18:
        case 19:
            return Family::kText;
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 20:
        case 21:
        case 27:
            return Family::kNumeric;
        default:
            return Family::kNone;
    }
}
}  // namespace

std::vector<Choice> RowFields() {
    std::vector<Choice> fields;
    for (const auto& [code, text] : CCriteriaFieldList::CriteriaFields()) fields.push_back({text, code});
    return fields;
}

std::string FieldLabel(int field) {
    for (const Choice& choice : RowFields())
        if (choice.code == field) return choice.text;
    return "<Unknown>";
}

// Every branch returns at least one entry, which CCriteriaRows::OnFieldChosen relies on when it
// takes the front one. Changing the first entry changes the default of newly chosen fields.
std::vector<Choice> OperatorsOf(int field) {
    switch (FamilyOf(field)) {
        case Family::kKind:
            return {{"is", 1}, {"is not", 3}};
        case Family::kNumeric:
            return {{"is", 1}, {"is not", 3}, {"is less than", 5}, {"is more than", 6}};
        case Family::kText:
            return {{"is", 2}, {"is not", 4}, {"contains", 8}, {"starts with", 7}, {"not starts with", 9}};
        default:
            return {{"<Unknown>", 0}};
    }
}

std::vector<Choice> ValueListOf(int field) {
    std::vector<Choice> values;
    switch (field) {
        case kTypeField:
            values = {{"Video", 11}, {"Music", 10}, {"Photo", 12}};
            break;
        case kRatingField:
            // Both ends are included, which makes eight levels, 0 to 7.
            for (int level = 0; level <= 7; ++level) values.push_back({CGUIFuncs::ParentalRatingName(level), level});
            break;
        case kMonthField:
            for (int month = 1; month <= 12; ++month) values.push_back({CDBFuncs::GetMonthName(month), month});
            break;
        default:
            break;
    }
    return values;
}

bool IsNumericOperator(int op) { return op == 1 || op == 3 || op == 5 || op == 6; }
bool IsTextOperator(int op) { return op == 2 || op == 4 || op == 7 || op == 8 || op == 9; }
bool IsGroupOrNone(int field) { return field == kNoField || field == kOpenGroup || field == kCloseGroup; }

// The field is tested before the operator, since the special fields share operator codes with
// plain numbers: with operator 1, field 10 gives a list but field 7 a number edit. An ordinary
// field with operator 0 gets no control.
ValueControl ValueControlOf(int field, int op) {
    if (IsGroupOrNone(field)) return ValueControl::kNone;
    if (field == kTypeField || field == kRatingField || field == kMonthField) return ValueControl::kList;
    if (field == kDurationField) return ValueControl::kDuration;
    if (IsNumericOperator(op)) return ValueControl::kNumber;
    if (IsTextOperator(op)) return ValueControl::kText;
    return ValueControl::kNone;
}

}  // namespace tsm::criteria
