#pragma once
// The media library database "TesmarinMediaMain.tsm": each thread of both
// programs reaches it through a CDB of its own (GetDB), which opens, creates or
// checks the file and runs every library query on the thread's connection.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Database/DBBase.h"
#include "core/Database/DBCriteria.h"
#include "core/Database/DBItemFile.h"
#include "core/Database/DBItemFolder.h"
#include "core/Database/DBStatement.h"

class CThreadProcessFiles;

class CDB : public CDBBase {
public:
    // The schema version this program writes and reads.
    static constexpr int kVersion = 143;

    explicit CDB(bool serverFlag) : CDBBase(serverFlag) {}
    ~CDB();

    // The calling thread's connection, opened on first use. A failed open is
    // handed back too, with no connection, so its statements fail and are logged;
    // the next call tries again.
    static CDB* GetDB(bool serverFlag);
    // Closes the calling thread's connection, or every thread's (which also empties
    // the default-folder table; for the end of the program).
    static void ReleaseDB(bool all);

    bool OpenDatabase(std::string folder);
    void CloseDatabase();
    bool CreateTables();
    // Accepts the current version and refuses newer, older and foreign files.
    bool CheckVersion();

    // Rows into records; the statement selects all columns of the table in order.
    bool ReadFileRow(const tsm::db::Statement& statement, CDBItemFile* file);
    bool ReadFolderRow(const tsm::db::Statement& statement, CDBItemFolder* folder);

    // Criteria trees of dynamic folders.
    bool ReadCriteriaRow(const tsm::db::Statement& statement, CDBCriteria* node);
    int GetFolderCriteria(CDBCriteriaList& list, CDBItemFolder* folder);
    void LoadCriteriaChildren(CDBCriteria* node);
    // Every criteria folder but the dynamic playlists, with only the top-level nodes
    // of that field (0 = any); returns the number of folders in the map.
    int GetAllCriteria(std::map<long long, CDBCriteriaList>& criteria, int fieldCode);
    void AddFolderCriteria(const CDBCriteriaList& list, long long folderID);
    long long AddCriteria(const CDBCriteria* node, long long folderID, long long parentID, bool firstOfChain);
    void DeleteFolderCriteria(long long folderID);
    long long GetCriteriaID(long long folderID, long long parentID, int fieldCode, int operatorCode);

    // The first library tree and the ready-made criteria folders.
    bool CreateRootFolders();
    long long CreateDefaultFolder(int number, long long parentID, const std::string& title,
                                  const std::string& description);

    // Folders.
    long long AddFolder(CDBItemFolder* folder, CThreadProcessFiles* processFiles, bool noQueue);
    long long InsertFolder(int type, long long parentID, int folderOrder, int sortAttribute, bool sortAscending,
                           const std::string& title, const std::string& description, int subtype, int limitType,
                           long long limitValue, const std::string& path);
    int GetNextFolderOrder(long long parentID);
    bool GetRootFolder(std::unique_ptr<CDBItemFolder>& root);
    // Every folder but the root, by parent id, each list in folder order; returns
    // the number of parents.
    int LoadFolderTree(std::map<long long, CDBItemFolderList>& tree, int& count);
    void GetDiskFoldersAndFiles(CDBItemFolderList& folders, CDBItemFileList& files);
    // Child folder and file counts; a dynamic playlist counts with its stored
    // query of that parental level.
    void GetItemChildrenCount(CDBItemFolder* folder, int parentalLevel = 0);

    long long GetFolderIDByTitle(const std::string& title, long long parentID);
    long long GetFolderIDByPath(const std::string& path, const std::string& title, long long parentID);
    long long GetFolderIDBySubtype(int subtype);
    void GetDefaultFolderIDs(std::list<long long>& ids, int number);
    bool IsDynamicPlaylist(long long folderID);
    int GetFolderParental(long long folderID);
    int GetChildFolderIDs(long long folderID, std::vector<long long>& ids);
    void GetFolderFileIDs(long long folderID, std::list<long long>& ids);
    bool IsFileInFolder(long long fileID, long long folderID);
    void GetFolderContentIDs(long long folderID, std::vector<long long>& folders, std::map<long long, long long>& files);

    void SetFolderParent(long long folderID, long long parentID);
    void SetFolderTitle(long long folderID, const std::string& title);
    void SetFolderParental(long long folderID, int level);
    void SetFolderExtraData(long long folderID, int value);
    void SetParentalFolderTitle(int level, const std::string& title);
    void UpdateFolder(const CDBItemFolder* folder);
    void ShuffleFolderFiles(long long folderID);
    void DeleteFolder(long long folderID, bool deleteFolder, bool deleteDiskOnlyFiles, bool deleteAllFiles);

private:
    tsm::db::Statement Query(const char* sql) { return tsm::db::Statement(m_Statements, m_DB, sql); }
    // Runs a statement that binds only the given ids (?1, ?2 ...) and returns no rows.
    void Execute(const char* sql, std::initializer_list<long long> ids);
    // The id of the first row of a query that binds only the given ids.
    long long QueryID(const char* sql, std::initializer_list<long long> ids);
    std::unique_ptr<CDBItemFolder> LoadFolder(const tsm::db::Statement& statement);
    std::unique_ptr<CDBCriteria> LoadCriteriaNode(const tsm::db::Statement& statement);
    long long CreateTitleFolders(int kind, long long parentID, const std::string& title,
                                 const std::string& description);

    tsm::db::StatementCache m_Statements;
};
