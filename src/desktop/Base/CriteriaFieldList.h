#pragma once
// The library fields a criterion tests and a folder is sorted by, with their codes
// (the values stored in the criteria rows and in a folder's sort attribute) and
// their names from the string table, so that a language pack names them too. The
// criteria rows and every sort-field list are built from here.

#include <string>
#include <vector>

struct CriteriaFieldEntry {
    int code;
    std::string text;
};

class CCriteriaFieldList {
public:
    static constexpr int kNoField = 0;
    static constexpr int kOpenGroup = 100;
    static constexpr int kCloseGroup = 101;

    // "<select criteria>", "(", ")" and the fields a criterion can test, in the
    // order a row's list shows them.
    static std::vector<CriteriaFieldEntry> CriteriaFields();
    // The fields a folder can be sorted by, in the order of their names, as the
    // sorted lists show them.
    static std::vector<CriteriaFieldEntry> SortFields();
};
