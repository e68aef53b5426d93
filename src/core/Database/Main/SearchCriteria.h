#pragma once
// The criteria of a ContentDirectory Search as a tree: what the parser made of the
// control point's text, before anything of it is turned into a query.

#include <memory>
#include <string>
#include <vector>

struct SearchCriteria {
    enum class Kind { All, Condition, And, Or };
    enum class Op {
        Equal,
        NotEqual,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Contains,
        DoesNotContain,
        StartsWith,
        DerivedFrom,
        Exists
    };

    Kind kind = Kind::All;
    // A condition: the property as written, the operator and its value (unquoted,
    // escapes resolved); `exists` takes the boolean instead.
    std::string property;
    Op op = Op::Equal;
    std::string value;
    bool exists = false;
    // And / Or: two or more operands, in the order written.
    std::vector<std::unique_ptr<SearchCriteria>> operands;
};
