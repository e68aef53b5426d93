#pragma once
// What the main and helper database connections share: the SQLite handle of one
// thread, the side it runs on, and the media-analysis objects that thread uses
// while it fills the library.

#include <memory>
#include <string>

struct sqlite3;
class CFFmpegHelper;
class CImageHelper;
class CTagLibHelper;

class CDBBase {
public:
    explicit CDBBase(bool serverFlag);
    ~CDBBase();
    CDBBase(const CDBBase&) = delete;
    CDBBase& operator=(const CDBBase&) = delete;

    CFFmpegHelper* GetFFmpegHelper() const { return m_FFmpegHelper.get(); }
    CImageHelper* GetImageHelper() const { return m_ImageHelper.get(); }
    CTagLibHelper* GetTagLibHelper() const { return m_TagLibHelper.get(); }

    sqlite3* GetConnection() const { return m_DB; }
    bool IsServer() const { return m_Server; }
    bool Existed() const { return m_Existed; }

    bool BeginTransaction();
    // Commits; false when the commit failed (the transaction is then still open).
    bool EndTransaction();
    // Undoes everything since BeginTransaction.
    void RollbackTransaction();
    void Vacuum();
    void Analyze();

    // Folder of the main and helper database files, ending in "/"; filled by the first
    // connection of the process and kept until it ends.
    static std::string s_PathToDBs;

protected:
    void CloseConnection();

    std::unique_ptr<CFFmpegHelper> m_FFmpegHelper;
    std::unique_ptr<CImageHelper> m_ImageHelper;
    std::unique_ptr<CTagLibHelper> m_TagLibHelper;
    sqlite3* m_DB = nullptr;
    bool m_Server;
    bool m_Existed = false;
};
