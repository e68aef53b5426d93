#pragma once
// The codes a criteria row is made of: the fields a row offers (in the row
// combo's order), the operators of each field's family, the fixed value lists of
// the kind, rating and month fields, and which control holds a row's value.
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/Base/CriteriaFieldList.h"

namespace tsm::criteria {

constexpr int kNoField = CCriteriaFieldList::kNoField;
constexpr int kTypeField = 1;
constexpr int kRatingField = 8;
constexpr int kMonthField = 10;
constexpr int kDurationField = 20;
constexpr int kOpenGroup = CCriteriaFieldList::kOpenGroup;
constexpr int kCloseGroup = CCriteriaFieldList::kCloseGroup;

struct Choice {
    std::string text;
    std::int64_t code;
};

enum class ValueControl { kNone, kList, kText, kNumber, kDuration };

// "<select criteria>", "(", ")" and the criteria fields, in the row combo's order.
std::vector<Choice> RowFields();
// The label of a field code, "<Unknown>" for a code no row offers.
std::string FieldLabel(int field);
// The operators offered for the field, the first being the default.
std::vector<Choice> OperatorsOf(int field);
// The fixed values of the kind, rating and month fields; empty for the others.
std::vector<Choice> ValueListOf(int field);
bool IsNumericOperator(int op);
bool IsTextOperator(int op);
bool IsGroupOrNone(int field);
// The control that holds a row's value for this field and operator.
ValueControl ValueControlOf(int field, int op);

}  // namespace tsm::criteria
