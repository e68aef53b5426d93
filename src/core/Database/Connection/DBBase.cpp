/*
 * Builds and tears down what a library connection needs besides its own schema: the analysis
 * helpers, the shared databases folder and the SQLite handle with its transactions. The
 * constructor opens no database; a derived class does that later and may then rely on s_PathToDBs
 * being filled. The transcoder path and the folder come from CDBConfig, so the configuration must
 * be reachable first.
 */
#include "core/Database/Connection/DBBase.h"

#include <sqlite3.h>

#include <mutex>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Analysis/TagLibHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Records/DBLog.h"

std::string CDBBase::s_PathToDBs;

CDBBase::CDBBase(bool serverFlag)
    : m_ImageHelper(std::make_unique<CImageHelper>()),
      m_TagLibHelper(std::make_unique<CTagLibHelper>()),
      m_Server(serverFlag) {
    CFFmpegHelper::LoadPathToTranscoders(
        [serverFlag] { return CDBConfig::GetDB(serverFlag, false)->GetPathToTranscoders(); });
    m_FFmpegHelper = std::make_unique<CFFmpegHelper>(serverFlag);
    // Two threads may construct their first connections of the main and helper classes
    // at once; the folder is filled exactly once.
    static std::mutex pathLock;
    std::lock_guard<std::mutex> guard(pathLock);
    if (!s_PathToDBs.empty()) return;
    std::string path = CDBConfig::GetDB(serverFlag, false)->GetPathToDBs();
    if (path.empty()) {
        // Without a configured folder the files would land in "/": use the data folder.
        path = CDBConfig::GetDBPath();
        DB_LOG(SEVERE, "CDBBase::CDBBase", "No databases folder configured, using %s", path.c_str());
    }
    if (path.back() != '/') path += '/';
    s_PathToDBs = path;
}

CDBBase::~CDBBase() {
    CloseConnection();
    m_FFmpegHelper.reset();
    m_ImageHelper.reset();
    m_TagLibHelper.reset();
}

void CDBBase::CloseConnection() {
    if (m_DB) {
        sqlite3_close(m_DB);
        m_DB = nullptr;
    }
}

// IMMEDIATE takes the write lock at once, so a competing writer shows up here and not halfway
// through the changes.
bool CDBBase::BeginTransaction() { return CDBFuncsSQL::SQLExecute(m_DB, "BEGIN IMMEDIATE TRANSACTION") == SQLITE_DONE; }

bool CDBBase::EndTransaction() { return CDBFuncsSQL::SQLExecute(m_DB, "END TRANSACTION") == SQLITE_DONE; }

void CDBBase::RollbackTransaction() {
    // Autocommit is off only inside a transaction, so a call with none open does nothing.
    if (m_DB && !sqlite3_get_autocommit(m_DB)) CDBFuncsSQL::SQLExecute(m_DB, "ROLLBACK TRANSACTION");
}

// SQLite refuses VACUUM while a transaction is open.
void CDBBase::Vacuum() { CDBFuncsSQL::SQLExecute(m_DB, "VACUUM"); }

void CDBBase::Analyze() { CDBFuncsSQL::SQLExecute(m_DB, "ANALYZE"); }
