#pragma once
// The statement a Search runs: the ids of the library files its criteria select,
// in the order asked for, as one SQL text of our own and the values bound to it.
// Nothing of the control point's text reaches the SQL text: property names and
// operators choose among fixed fragments, values are bound.
//
// The properties are those the server advertises in its search capabilities;
// each maps to what the library stores of a file (its columns, its metadata
// values, its class by type). One the library cannot hold for a file (producer,
// channel name...) selects nothing; a container-only class selects nothing too,
// since Search answers items only.

#include <string>
#include <vector>

#include "core/Database/Main/SearchCriteria.h"

class SearchQuery {
public:
    struct Bound {
        bool isText = false;
        long long number = 0;
        std::string text;
    };

    // The ordered ids of every file selected. When `countSql` is set, the criteria
    // only choose classes and select many files: `countSql` counts them and `sql`
    // gives one page, its limit and offset bound after the values (numbers only).
    std::string sql;
    std::string countSql;
    std::vector<Bound> values;  // ?1, ?2 ... in order

    // Refuses (false, with a reason) a property not among the advertised ones, or a
    // value its property cannot take (a size that is no number).
    static bool Check(const SearchCriteria& criteria, std::string& error);
    // The query of checked criteria over the files below `scopeFolder` (its folder
    // links and those of its subfolders; 0 for the whole library) that a renderer of
    // parental `level` (0: none) sees, ordered by `sortCriteria` ("+dc:date,-res@size";
    // properties that cannot order files are passed over) and then by title.
    static SearchQuery Build(const SearchCriteria& criteria, long long scopeFolder, int level,
                             const std::string& sortCriteria);
    // True when the criteria are one derivedfrom condition on the class naming one of
    // the classes the fixed class statements serve (possibly with "@refID exists
    // false", which renderers add): those keep their statements, order and totals.
    static bool IsClassOnly(const SearchCriteria& criteria);
    // True when the sort criteria ask for nothing but the title order every listing has.
    static bool IsDefaultOrder(const std::string& sortCriteria);

private:
    std::string Condition(const SearchCriteria& criteria);
    std::string Leaf(const SearchCriteria& condition);
    std::string Bind(const std::string& text);
    std::string Bind(long long number);

    // The condition is built for one subquery over Files: a title test needs none of its own.
    bool m_OneSubquery = false;
};
