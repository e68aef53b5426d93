/*
 * Stores criteria trees in the Criteria table and reads them back, comparing both sides as compact
 * strings. Node builds single nodes that tests link through Child and Next, AddFolderCriteria
 * writes the tree for the folder created in SetUp, and Load reads that folder's rows into a fresh
 * record rendered by Shape. Further tests cover how values are stored, what a refused insert
 * leaves behind, and the lookup across all folders.
 */
#include <map>
#include <memory>
#include <string>

#include "core/Database/Main/DBMainTestSupport.h"

namespace {

class DBCriteriaTest : public tsm::test::MainDBTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because it provides the database the folder is
        // inserted into.
        MainDBTest::SetUp();
        folder = db->InsertFolder(31, 2, 0, 19, true, "Mine", "", 7, 0, 0, "");
        ASSERT_GT(folder, 0);
    }

    static std::unique_ptr<CDBCriteria> Node(int type, int operand, long long number, std::string text = "") {
        auto node = std::make_unique<CDBCriteria>();
        node->Type = type;
        node->Operand = operand;
        node->NumericValue = number;
        node->Value = std::move(text);
        // Relation 1 is AND, the default for nodes whose relation does not matter to a test.
        node->RelationSibling = 1;
        return node;
    }

    // "type.operand=number/'text'" per node, a group in parentheses, chains with ", ".
    // Loaded nodes also point to the node whose group holds them.
    static std::string Shape(const CDBCriteria* node, const CDBCriteria* parent, bool loaded) {
        std::string out;
        for (; node; node = node->Next.get()) {
            // Only loaded trees are checked for Parent, since nodes linked by hand in a test leave
            // it unset. Top-level nodes are expected to have a null parent.
            if (loaded && node->Parent != parent) out += "<wrong parent>";
            out += (out.empty() ? "" : ", ") + std::to_string(node->Type) + "." + std::to_string(node->Operand) + "=" +
                   std::to_string(node->NumericValue) + "/'" + node->Value + "'" + (node->Folders ? "F" : "");
            // The node is passed as the expected parent for its whole child chain, not only for
            // the first child.
            if (node->Child) out += "(" + Shape(node->Child.get(), node, loaded) + ")";
        }
        return out;
    }
    // Top-level nodes are separate entries of the list rather than a Next chain, hence the
    // different separator " | ".
    static std::string Shape(const CDBCriteriaList& list, bool loaded) {
        std::string out;
        for (const auto& node : list) out += (out.empty() ? "" : " | ") + Shape(node.get(), nullptr, loaded);
        return out;
    }

    std::string Load() {
        // The record is filled by hand with just the ID, type and subtype, so what Shape prints
        // can only come from the Criteria rows.
        CDBItemFolder record;
        record.ID = folder;
        record.Type = 31;
        record.Subtype = 7;
        const int count = db->GetFolderCriteria(record.CriteriaList, &record);
        EXPECT_EQ(count, static_cast<int>(record.CriteriaList.size()));
        return Shape(record.CriteriaList, true);
    }

    long long folder = 0;
};

TEST_F(DBCriteriaTest, ATreeIsStoredAsRowsAndLoadsBackUnchanged) {
    // A with the group B, C, E; C with its own group D; then a second top-level node F.
    auto a = Node(1, 1, 11);
    auto b = Node(3, 2, 0, "Rock");
    auto c = Node(4, 3, 0);
    c->Folders = true;
    c->Child = Node(6, 7, 0, "The");
    auto e = Node(9, 5, 2001);
    // The chain is linked from its tail, because each move hands the node over and leaves the
    // local pointer empty.
    c->Next = std::move(e);
    b->Next = std::move(c);
    a->Child = std::move(b);
    CDBCriteriaList tree;
    tree.push_back(std::move(a));
    tree.push_back(Node(19, 9, 0, "X"));
    db->AddFolderCriteria(tree, folder);

    // A numeric value comes back both as number and as text, so A, stored with 11 and no text,
    // loads as 11/'11'.
    const std::string expected = "1.1=11/'11'(3.2=0/'Rock', 4.3=0/'0'F(6.7=0/'The'), 9.5=2001/'2001') | 19.9=0/'X'";
    EXPECT_EQ(Load(), expected);
    // Six rows for A to F, nested nodes included, and each one carries the folder's ID.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Criteria WHERE FolderID=" + std::to_string(folder)), 6);
    const long long aID = db->GetCriteriaID(folder, 0, 1, 1);
    EXPECT_GT(aID, 0);
    // The three are B, C and E. D is not among them because its parent is C.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Criteria WHERE ParentID=" + std::to_string(aID)), 3)
        << "a whole chain carries the parent of its group";
    EXPECT_EQ(db->GetCriteriaID(folder, 0, 3, 2), 0) << "B is no top-level node";
    EXPECT_EQ(Shape(tree, false), "1.1=11/''(3.2=0/'Rock', 4.3=0/''F(6.7=0/'The'), 9.5=2001/'') | 19.9=0/'X'")
        << "storing changes nothing in the given tree";
}

TEST_F(DBCriteriaTest, ValuesAreStoredByOperator) {
    CDBCriteriaList list;
    list.push_back(Node(1, 1, 42, "ignored"));    // numeric
    list.push_back(Node(19, 4, 42, "text"));      // text
    list.push_back(Node(19, 12, 42, "nothing"));  // no such operator
    db->AddFolderCriteria(list, folder);
    // The operator decides the column's type: 1 keeps the number and drops "ignored", 4 keeps the
    // text and drops 42, and the unknown 12 stores NULL, which loads as 0 and an empty text.
    EXPECT_EQ(Text("SELECT group_concat(typeof(Value) || ':' || coalesce(Value, ''), ',') FROM Criteria WHERE "
                   "FolderID=" +
                   std::to_string(folder)),
              "integer:42,text:text,null:");
    EXPECT_EQ(Load(), "1.1=42/'42' | 19.4=0/'text' | 19.12=0/''");
}

TEST_F(DBCriteriaTest, AFailedInsertStoresNothingOfItsGroupOrChain) {
    // The trigger makes SQLite refuse rows of type 99, which gives a failing insert at a chosen
    // node. As a TEMP trigger it lasts no longer than the connection.
    Run("CREATE TEMP TRIGGER Refuse BEFORE INSERT ON Criteria WHEN NEW.Type=99 BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
    auto a = Node(1, 1, 11);
    auto b = Node(99, 1, 0);
    // B's child and successor would be accepted on their own, so their absence shows that the
    // descent stops at the refused node.
    b->Child = Node(2, 1, 5);
    b->Next = Node(3, 1, 6);
    a->Child = std::move(b);
    CDBCriteriaList list;
    list.push_back(std::move(a));
    list.push_back(Node(99, 1, 0));
    db->AddFolderCriteria(list, folder);
    EXPECT_EQ(Load(), "1.1=11/'11'") << "neither B's group nor its chain lands under another row";
    // A refused insert is reported as ID 0.
    EXPECT_EQ(db->AddCriteria(list.back().get(), folder, 0, true), 0);
}

TEST_F(DBCriteriaTest, AllCriteriaLeaveOutPlaylistsAndFilterTheTopLevelByField) {
    std::map<long long, CDBCriteriaList> all;
    // Field 0 means no filter. The 16 are the type 31/7 folders: 8 for videos, 3 for photos and 5
    // for music.
    EXPECT_EQ(db->GetAllCriteria(all, 0), 16) << "the hierarchical ready-made folders; playlists are left out";
    EXPECT_EQ(all.size(), 16u);

    std::map<long long, CDBCriteriaList> parental;
    EXPECT_EQ(db->GetAllCriteria(parental, 8), 1);
    std::list<long long> ids;
    db->GetDefaultFolderIDs(ids, 10);
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(parental.count(ids.front()), 1u);
    // The filter also drops top-level nodes of other fields, so the folder's media type condition
    // is missing from the result.
    EXPECT_EQ(Shape(parental[ids.front()], true), "8.3=0/'0'F");

    std::map<long long, CDBCriteriaList> genres;
    // "Year / Genre" is not counted, because its genre node hangs below the year node and only
    // top-level nodes are looked at.
    EXPECT_EQ(db->GetAllCriteria(genres, 3), 2) << "Genre / Actor and Genre / Artist / Album";
    for (const auto& [id, list] : genres) EXPECT_EQ(list.size(), 1u);
}

TEST_F(DBCriteriaTest, ReplacingATreeWithAnEmptyOneLeavesNoRows) {
    CDBCriteriaList list;
    list.push_back(Node(1, 1, 10));
    db->AddFolderCriteria(list, folder);
    db->DeleteFolderCriteria(folder);
    // Adding an empty list after the delete is valid and simply writes nothing.
    db->AddFolderCriteria(CDBCriteriaList(), folder);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Criteria WHERE FolderID=" + std::to_string(folder)), 0);
    EXPECT_EQ(Load(), "");
}

}  // namespace
