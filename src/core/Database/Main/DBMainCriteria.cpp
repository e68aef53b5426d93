// Criteria trees of dynamic folders: one Criteria row per node. A node's row names
// the node whose group holds it as ParentID (0 at the top), and rows of one group
// come back in insertion order, which is the order of the chain.
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"

namespace {

// Stores the criteria trees of folders and reads them back, turning rows into linked nodes and
// nodes into rows. Reading goes top down: the nodes with ParentID 0 go into a list, then
// LoadCriteriaChildren fills the groups below them, recursing once per node. Writing follows the
// same shape, with AddCriteria inserting a node before its group because the group's rows carry
// the new row's id. The two operator tests decide which of a node's two values is written; an
// operand in neither set binds no value.
bool IsNumericOperator(int operand) { return operand == 1 || operand == 3 || operand == 5 || operand == 6; }
bool IsTextOperator(int operand) { return operand == 2 || operand == 4 || (operand >= 7 && operand <= 9); }

}  // namespace

// Columns are taken by position from SELECT *, so their order must match the values AddCriteria
// inserts after the NULL id. Column 5 fills both value fields, and the operand tells which of them
// counts.
bool CDB::ReadCriteriaRow(const tsm::db::Statement& row, CDBCriteria* node) {
    node->ID = row.Int64(0);
    node->FolderID = row.Int64(1);
    node->ParentID = row.Int64(2);
    node->Type = row.Int(3);
    node->Operand = row.Int(4);
    node->NumericValue = row.Int64(5);
    node->Value = row.Text(5);
    node->RelationSibling = row.Int(6);
    node->RelationChild = row.Int(7);
    node->Folders = row.Int(8) != 0;
    return true;
}

std::unique_ptr<CDBCriteria> CDB::LoadCriteriaNode(const tsm::db::Statement& row) {
    auto node = std::make_unique<CDBCriteria>();
    ReadCriteriaRow(row, node.get());
    return node;
}

int CDB::GetFolderCriteria(CDBCriteriaList& list, CDBItemFolder* folder) {
    // Only nodes read by this call get their groups loaded. The list may already hold others, and
    // the returned size counts those too.
    std::vector<CDBCriteria*> added;
    int rc;
    {
        tsm::db::Statement top = Query("SELECT * FROM Criteria WHERE FolderID=?1 AND ParentID=0");
        if (!top.Ok()) return 0;
        top.BindInt64(1, folder->ID);
        while ((rc = top.Step()) == SQLITE_ROW) {
            list.push_back(LoadCriteriaNode(top));
            added.push_back(list.back().get());
        }
    }
    // Each group is read whole before the groups below it, so every level reuses
    // the connection's one prepared statement.
    for (CDBCriteria* node : added) LoadCriteriaChildren(node);
    // A read that broke off gives 0, the same result as a folder without criteria.
    if (rc != SQLITE_DONE) return 0;
    if (folder->Subtype == 6) CDBFuncs::BuildCriteriaSQL(folder, list);
    return static_cast<int>(list.size());
}

// Rebuilds one group as a chain: the first row becomes Child and each later row the Next of the
// one before. Rows 5, 6 and 7 under node 2 give 2->Child = 5, 5->Next = 6 and 6->Next = 7, all
// with Parent 2. A node without rows ends the recursion.
void CDB::LoadCriteriaChildren(CDBCriteria* node) {
    std::vector<CDBCriteria*> added;
    {
        tsm::db::Statement children = Query("SELECT * FROM Criteria WHERE ParentID=?1");
        if (!children.Ok()) return;
        children.BindInt64(1, node->ID);
        CDBCriteria* last = nullptr;
        while (children.StepRow()) {
            std::unique_ptr<CDBCriteria> child = LoadCriteriaNode(children);
            child->Parent = node;
            // Taken before the move, which leaves child null; the tree owns the node from then on,
            // and the raw pointer serves only to link and recurse.
            CDBCriteria* current = child.get();
            if (!last)
                node->Child = std::move(child);
            else
                last->Next = std::move(child);
            last = current;
            added.push_back(current);
        }
    }
    for (CDBCriteria* child : added) LoadCriteriaChildren(child);
}

// Fills the map with one list per folder and returns how many folders it found. A fieldCode of 0
// means no filter; otherwise only top nodes of that Type are taken, while the groups below them
// are loaded whole. Folders of Type 31 and Subtype 6, the subtype for which GetFolderCriteria
// builds SQL, are left out.
int CDB::GetAllCriteria(std::map<long long, CDBCriteriaList>& criteria, int fieldCode) {
    std::vector<CDBCriteria*> added;
    int folders = 0;
    {
        tsm::db::Statement top = Query(
            fieldCode ? "SELECT * FROM Criteria WHERE ParentID=0 AND Type=?3 AND FolderID NOT IN (SELECT ID FROM "
                        "Folders WHERE Type=?1 AND Subtype=?2) ORDER BY FolderID"
                      : "SELECT * FROM Criteria WHERE ParentID=0 AND FolderID NOT IN (SELECT ID FROM Folders WHERE "
                        "Type=?1 AND Subtype=?2) ORDER BY FolderID");
        if (!top.Ok()) return 0;
        top.BindInt(1, 31).BindInt(2, 6);
        if (fieldCode) top.BindInt(3, fieldCode);
        CDBCriteriaList* list = nullptr;
        long long folderID = 0;
        while (top.StepRow()) {
            std::unique_ptr<CDBCriteria> node = LoadCriteriaNode(top);
            // ORDER BY FolderID keeps the rows of a folder together, so a changed id means a new
            // folder. Without that order a folder coming up again would have its list replaced and
            // be counted twice. The pointer to the list stays valid because map insertions do not
            // move other entries.
            if (!list || node->FolderID != folderID) {
                folderID = node->FolderID;
                list = &(criteria[folderID] = CDBCriteriaList());
                ++folders;
            }
            added.push_back(node.get());
            list->push_back(std::move(node));
        }
    }
    for (CDBCriteria* node : added) LoadCriteriaChildren(node);
    return folders;
}

void CDB::AddFolderCriteria(const CDBCriteriaList& list, long long folderID) {
    for (const auto& node : list) {
        if (node) AddCriteria(node.get(), folderID, 0, true);
    }
}

// Inserts the node, then its group, and for the first of a chain also the siblings after it.
// Returns the node's own row id, or 0 when it was not stored.
long long CDB::AddCriteria(const CDBCriteria* node, long long folderID, long long parentID, bool firstOfChain) {
    long long id = 0;
    {
        tsm::db::Statement insert = Query("INSERT INTO Criteria VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        if (!insert.Ok()) return 0;
        insert.BindInt64(1, folderID).BindInt64(2, parentID).BindInt(3, node->Type).BindInt(4, node->Operand);
        if (IsNumericOperator(node->Operand))
            insert.BindInt64(5, node->NumericValue);
        else if (IsTextOperator(node->Operand))
            insert.BindText(5, node->Value);
        insert.BindInt(6, node->RelationSibling).BindInt(7, node->RelationChild).BindInt(8, node->Folders ? 1 : 0);
        insert.Step();
        id = insert.InsertedRowId();
    }
    // A node whose row is missing must not hand its group or chain to another row.
    if (id <= 0) return 0;
    if (node->Child) AddCriteria(node->Child.get(), folderID, id, true);
    // Only the first node walks the chain. With A, B and C, A writes B and C with firstOfChain
    // false; if B walked on as well, C would be stored twice. Writing in chain order is also what
    // lets the reader restore it.
    if (firstOfChain) {
        for (const CDBCriteria* next = node->Next.get(); next; next = next->Next.get())
            AddCriteria(next, folderID, parentID, false);
    }
    return id;
}

// Nested nodes carry the folder's id too, so one statement removes whole trees without walking
// them.
void CDB::DeleteFolderCriteria(long long folderID) { Execute("DELETE FROM Criteria WHERE FolderID=?1", {folderID}); }

// Looks only in the group of parentID, 0 being the top level. When several nodes match, LIMIT 1
// takes one of them.
long long CDB::GetCriteriaID(long long folderID, long long parentID, int fieldCode, int operatorCode) {
    return QueryID("SELECT ID FROM Criteria WHERE FolderID=?1 AND ParentID=?2 AND Type=?3 AND Operand=?4 LIMIT 1",
                   {folderID, parentID, fieldCode, operatorCode});
}
