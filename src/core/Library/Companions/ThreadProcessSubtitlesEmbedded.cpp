/*
 * Extracts one file's embedded subtitles on a detached thread and keeps that thread counted in
 * CSubtitleThreads. The constructor enters it on the creator's side, before Start, so a stop
 * already sees it when Run has not begun. Run does the whole extraction in one call.
 */
#include "core/Library/Companions/ThreadProcessSubtitlesEmbedded.h"

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Companions/SubtitleThreads.h"
#include "core/Library/Intake/LibraryLog.h"

CThreadProcessSubtitlesEmbedded::CThreadProcessSubtitlesEmbedded(bool serverFlag, long long fileID,
                                                                 const std::string& mediaPath)
    : m_ServerFlag(serverFlag), m_FileID(fileID), m_MediaPath(mediaPath) {
    CSubtitleThreads::Enter(&m_Stop);
}

CThreadProcessSubtitlesEmbedded::~CThreadProcessSubtitlesEmbedded() {
    // One that did not start is deleted by the file worker, which goes on with its connections.
    if (WasStarted()) {
        CDB::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
    }
    // Comes last because StopAll may return as soon as the list is empty, and the program then
    // closes database connections this thread must have released already.
    CSubtitleThreads::Leave(&m_Stop);
}

int CThreadProcessSubtitlesEmbedded::Start() {
    LIB_LOG(FINEST, "CThreadProcessSubtitlesEmbedded::Start", "Started embedded subtitles processing thread");
    return StartDetached();
}

void CThreadProcessSubtitlesEmbedded::Run() {
    LIB_LOG(FINEST, "CThreadProcessSubtitlesEmbedded::Run", "Running embedded subtitles processing thread");
    CDBFuncs::ProcessSubtitlesEmbedded(m_FileID, m_MediaPath, m_ServerFlag);
}
