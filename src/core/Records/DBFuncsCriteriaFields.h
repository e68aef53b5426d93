#pragma once
// What the criteria nodes' codes mean in SQL: the column each field code tests
// and the text each operator code appends.

#include <string>

namespace tsm::db::criteria {

enum class Kind { numeric, text };

struct Field {
    int code;
    // Column or expression; empty for the metadata kinds, which test linked values.
    const char* sqlColumn;
    Kind sqlKind;
    bool metadata;
    bool streams;  // the column is one of FileStreams
};

// Null for a code no field has.
const Field* FindField(int code);

bool IsNumericOperator(int operand);
bool IsTextOperator(int operand);
// The operator that a text operator negates (2 for 4, 7 for 9), itself for the
// positive ones, 0 for any other code.
int PositiveTextOperator(int operand);

// "=5", "<>5"... for a numeric operator, empty for any other.
std::string NumericOperatorSQL(int operand, long long value);
// "=lower('x')", " LIKE 'x%' ESCAPE '\'"... for a text operator with the value
// quoted (and its LIKE wildcards escaped), empty for any other.
std::string TextOperatorSQL(int operand, const std::string& value);

}  // namespace tsm::db::criteria
