#pragma once
// One node of a dynamic folder's criteria tree, one Criteria row. The nodes of a
// group form a chain through Next; a node's own group hangs off Child. A node owns
// its group and the rest of its chain, never its parent.

#include <list>
#include <memory>
#include <string>

#include "core/Records/DBRecords.h"
#include "platform/runtime/OleDateTime.h"

class CDBItemFile;
class CDBItemFolder;
class CDBSQLClause;

class CDBCriteria {
public:
    CDBCriteria() = default;
    ~CDBCriteria();
    CDBCriteria(const CDBCriteria&) = delete;
    CDBCriteria& operator=(const CDBCriteria&) = delete;

    // Appends this node's condition, its group and the rest of its chain.
    void BuildSQL(const CDBItemFolder* folder, CDBSQLClause& clause) const;
    // Whether the file meets this node's own condition (group and chain aside);
    // `description` receives the test as text.
    bool CheckFile(const CDBItemFile* file, std::string& description) const;

    // Each appends the operator's SQL text when the operator is of its kind and
    // returns the in-memory result for the given value.
    bool CompareNumber(long long value, std::string& sql) const;
    bool CompareInt(int value, std::string& sql) const;
    bool CompareDate(const tsm::OleDateTime& value, std::string& sql) const;
    bool CompareText(const std::string& value, std::string& sql) const;
    bool CompareMetadata(const CDBMetadataList& values, std::string& sql) const;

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
