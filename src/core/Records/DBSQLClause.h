#pragma once
// A piece of a file query under construction: the criteria builder writes its
// condition here, the sort builder its ORDER BY, and both say which tables the
// finished statement must join.

#include <string>

class CDBSQLClause {
public:
    std::string Text = " ";
    // The condition or order reads FileStreams columns.
    bool JoinFileStreams = false;
    // The order reads the row ids of FilesToFolders (a playlist's stored order).
    bool JoinFilesToFolders = false;
    // An extra condition that goes with the order.
    std::string Condition = " ";
};
