// The first library tree and the ready-made criteria folders. Every folder made
// here keeps a kind code in its Path column (decimal text), by which the library
// finds ready-made folders again; one kind shares its code across the media groups.
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBLog.h"

namespace {

// Codes of the criteria nodes.
constexpr int kFieldType = 1;
constexpr int kFieldRanking = 7;
constexpr int kFieldTitle = 19;
// These codes are stored in Operand, and AddCriteria chooses the stored value by them: 1, 3 and 6
// write NumericValue, 7 and 9 write Value. A changed code must stay in the matching set there.
constexpr int kIs = 1;
constexpr int kIsNot = 3;
constexpr int kGreaterThan = 6;
constexpr int kStartsWith = 7;
constexpr int kDoesNotStartWith = 9;
constexpr int kAnd = 1;
constexpr int kOr = 2;

// The same number as kFieldTitle, but used as a folder's sort attribute and not as the Type of a
// node.
constexpr int kSortByTitle = 19;

// One row describes a folder whose criteria are a single kind node, plus a ranking node when
// topRated is set. CreateDefaultFolder finds the row by number and takes the first match, so a
// number must not occur twice in the tables.
struct FlatFolder {
    int number;
    int kind;
    const char* path;
    int sortAttribute;
    bool ascending;
    int limitType;
    int limitValue;
    // Becomes RelationSibling of the kind node. Rows with topRated use kAnd, as there a second
    // node stands beside it.
    int kindRelation;
    bool topRated;
};

// Dynamic playlists over one media kind.
const FlatFolder kFlatFolders[] = {
    {1, 11, "3", kSortByTitle, true, 0, 0, kOr, false},   {2, 11, "4", 17, false, 1, 100, kAnd, false},
    {3, 11, "5", 7, false, 1, 100, kAnd, true},           {14, 12, "12", kSortByTitle, true, 0, 0, kOr, false},
    {15, 12, "4", 17, false, 1, 100, kAnd, false},        {16, 12, "5", 7, false, 1, 100, kAnd, true},
    {21, 10, "15", kSortByTitle, true, 0, 0, kOr, false}, {22, 10, "4", 17, false, 1, 100, kAnd, false},
    {23, 10, "5", 7, false, 1, 100, kAnd, true},
};

// Each field code in levels becomes one criteria node with Folders set, nested in the node of the
// code before it.
struct HierarchicalFolder {
    int number;
    int kind;
    const char* path;
    // Entries left out of the initializer are 0, so {2} is held as 2, 0, 0. A full list such as
    // {3, 4, 6} has no closing 0 and ends with the array.
    int levels[3];  // field codes, outermost first; 0 ends the list
};

// Folders that build levels of subfolders from file metadata.
const HierarchicalFolder kHierarchicalFolders[] = {
    {4, 11, "6", {2}},       {5, 11, "7", {9, 10}},  {6, 11, "8", {3, 4}}, {7, 11, "9", {16, 9}},
    {8, 11, "10", {8}},      {9, 11, "20", {15}},    {10, 11, "21", {4}},  {11, 11, "22", {6}},
    {17, 12, "13", {9, 15}}, {18, 12, "7", {9, 10}}, {19, 12, "6", {2}},   {24, 10, "16", {3, 4, 6}},
    {25, 10, "17", {5, 6}},  {26, 10, "18", {9, 3}}, {27, 10, "6", {2}},   {28, 10, "19", {4, 6}},
};

// Makes a node that is not yet linked; the caller sets Parent and Child. Both number and text are
// kept in the node, but only the one that fits the operand reaches the database.
std::unique_ptr<CDBCriteria> Node(long long folderID, int field, int operand, long long number, std::string text,
                                  int relationSibling, bool folders = false) {
    auto node = std::make_unique<CDBCriteria>();
    node->FolderID = folderID;
    node->Type = field;
    node->Operand = operand;
    node->NumericValue = number;
    node->Value = std::move(text);
    node->RelationSibling = relationSibling;
    node->Folders = folders;
    return node;
}

// Restricts a folder to one media kind, 10, 11 or 12 in the tables above. The text can stay empty
// because kIs stores the number.
std::unique_ptr<CDBCriteria> KindNode(long long folderID, int kind, int relationSibling) {
    return Node(folderID, kFieldType, kIs, kind, std::string(), relationSibling);
}

// The kind node, then the first level beside it; every further level is the
// group of the level before.
CDBCriteriaList LevelCriteria(long long folderID, const HierarchicalFolder& folder) {
    // At most two nodes stand at the top, however many levels there are. Folder 24 with {3, 4, 6}
    // gives the list kind 10 and field 3, with field 4 as Child of 3 and field 6 as Child of 4.
    CDBCriteriaList list;
    list.push_back(KindNode(folderID, folder.kind, kAnd));
    CDBCriteria* outer = nullptr;
    for (int field : folder.levels) {
        if (field == 0) break;
        std::unique_ptr<CDBCriteria> level = Node(folderID, field, kIsNot, 0, std::string(), kAnd, true);
        // Kept because the unique_ptr is moved away below, and the next round hangs its level on
        // this node.
        CDBCriteria* current = level.get();
        if (!outer) {
            list.push_back(std::move(level));
        } else {
            level->Parent = outer;
            outer->Child = std::move(level);
        }
        outer = current;
    }
    return list;
}

}  // namespace

// Builds the tree from the top, since each folder needs the id of its parent. Stops with false at
// the first folder that fails and does not itself remove those made before.
bool CDB::CreateRootFolders() {
    const long long root = InsertFolder(30, -1, 0, kSortByTitle, true, "My Home Media",
                                        "This is the root folder of your hierarchy. This folder itself will not be "
                                        "displayed on your devices.",
                                        0, 0, 0, "1");
    if (root <= 0) return false;

    struct Placeholder {
        int subtype;
        const char* path;
        const char* title;
        const char* description;
        // Both ends are inclusive and are numbers for CreateDefaultFolder. 13 and 20 lie between
        // the ranges because no folder has these numbers; a range covering one would get 0 back
        // and make the whole creation fail.
        int firstIndex, lastIndex;
    };
    const Placeholder placeholders[] = {
        {1, "2", "My Videos",
         "This is a placeholder for your video folders and files. Some devices will only see this folder when you are "
         "browsing in video mode.",
         1, 12},
        {2, "11", "My Photos",
         "This is a placeholder for your photo folders and files. Some devices will only see this folder when you are "
         "browsing in image mode.",
         14, 19},
        {3, "14", "My Music",
         "This is a placeholder for your music folders and files. Some devices will only see this folder when you are "
         "browsing in audio mode.",
         21, 29},
    };
    for (const Placeholder& placeholder : placeholders) {
        const long long id = InsertFolder(30, root, placeholder.subtype, kSortByTitle, true, placeholder.title,
                                          placeholder.description, placeholder.subtype, 0, 0, placeholder.path);
        if (id <= 0) return false;
        for (int index = placeholder.firstIndex; index <= placeholder.lastIndex; ++index) {
            if (CreateDefaultFolder(CDBFuncs::GetDefaultFolder(index), id, CDBFuncs::GetDefaultTitle(index),
                                    CDBFuncs::GetDefaultDescription(index)) <= 0)
                return false;
        }
    }
    return true;
}

// Searches the flat table, then the hierarchical one, then the two title folders built in code.
// The result is the new folder's id, or a value below 1 on failure.
long long CDB::CreateDefaultFolder(int number, long long parentID, const std::string& title,
                                   const std::string& description) {
    // Logs and hands the id through unchanged, so each branch can report and return in one step.
    auto failed = [&](long long id) {
        DB_LOG(SEVERE, "CDB::CreateDefaultFolder", "Failed to create folder %d with parent %lld", number, parentID);
        return id;
    };
    for (const FlatFolder& folder : kFlatFolders) {
        if (folder.number != number) continue;
        const long long id = InsertFolder(31, parentID, 0, folder.sortAttribute, folder.ascending, title, description,
                                          6, folder.limitType, folder.limitValue, folder.path);
        if (id < 1) return failed(id);
        // The folder row has to come first, because its id goes into every criteria row.
        CDBCriteriaList criteria;
        criteria.push_back(KindNode(id, folder.kind, folder.kindRelation));
        // Ranking greater than 0: an item whose ranking is 0 does not match. Folder 3 thus asks
        // for kind 11 and a ranking of at least 1.
        if (folder.topRated) criteria.push_back(Node(id, kFieldRanking, kGreaterThan, 0, std::string(), kAnd));
        AddFolderCriteria(criteria, id);
        return id;
    }
    for (const HierarchicalFolder& folder : kHierarchicalFolders) {
        if (folder.number != number) continue;
        const long long id =
            InsertFolder(31, parentID, 0, kSortByTitle, true, title, description, 7, 0, 0, folder.path);
        if (id < 1) return failed(id);
        AddFolderCriteria(LevelCriteria(id, folder), id);
        return id;
    }
    // Number 12 makes the title folders for kind 11 and number 29 those for kind 10; neither is in
    // a table because each consists of many folders.
    if (number == 12 || number == 29) {
        const long long id = CreateTitleFolders(number == 12 ? 11 : 10, parentID, title, description);
        return id < 1 ? failed(id) : id;
    }
    DB_LOG(SEVERE, "CDB::CreateDefaultFolder", "Unknown default folder: %d", number);
    return 0;
}

// A placeholder with one playlist per initial letter and one ("*") for titles
// that start with none of them.
long long CDB::CreateTitleFolders(int kind, long long parentID, const std::string& title,
                                  const std::string& description) {
    // The playlists below need this id as their parent, so a failure ends here and is logged by
    // CreateDefaultFolder.
    const long long placeholder = InsertFolder(30, parentID, 0, kSortByTitle, true, title, description, 0, 0, 0, "23");
    if (placeholder < 1) return placeholder;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string name(1, letter);
        const long long id = InsertFolder(31, placeholder, 0, kSortByTitle, true, name, "", 6, 0, 0, "");
        // One letter that cannot be made does not stop the others, and the caller still gets the
        // placeholder's id.
        if (id <= 0) continue;
        CDBCriteriaList criteria;
        criteria.push_back(KindNode(id, kind, kAnd));
        criteria.push_back(Node(id, kFieldTitle, kStartsWith, 0, name, kAnd));
        AddFolderCriteria(criteria, id);
    }
    const long long other = InsertFolder(31, placeholder, 0, kSortByTitle, true, "*", "", 6, 0, 0, "");
    if (other > 0) {
        CDBCriteriaList criteria;
        // The list grows to 27 nodes, the kind and one exclusion per letter, all joined with kAnd.
        // "7 Days" passes every exclusion, while "Apple" fails the one for A. With kOr, "Apple"
        // would get in through the one for B.
        criteria.push_back(KindNode(other, kind, kAnd));
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            criteria.push_back(Node(other, kFieldTitle, kDoesNotStartWith, 0, std::string(1, letter), kAnd));
        AddFolderCriteria(criteria, other);
    }
    return placeholder;
}
