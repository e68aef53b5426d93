#pragma once
// One node of a dynamic folder's criteria tree, one Criteria row. The nodes of a
// group form a chain through Next; a node's own group hangs off Child. A node owns
// its group and the rest of its chain, never its parent.

#include <list>
#include <memory>
#include <string>

class CDBCriteria {
public:
    CDBCriteria() = default;
    ~CDBCriteria();
    CDBCriteria(const CDBCriteria&) = delete;
    CDBCriteria& operator=(const CDBCriteria&) = delete;

    long long ID = 0;
    long long FolderID = 0;
    long long ParentID = 0;
    int Type = 0;
    int Operand = 0;
    long long NumericValue = 0;  // column Value read as a number
    std::string Value;           // column Value read as text
    int RelationSibling = 0;
    int RelationChild = 0;
    bool Folders = false;
    CDBCriteria* Parent = nullptr;
    std::unique_ptr<CDBCriteria> Child;
    std::unique_ptr<CDBCriteria> Next;
};

using CDBCriteriaList = std::list<std::unique_ptr<CDBCriteria>>;
