#pragma once
// One online lookup for one queued file, on a detached thread that deletes its
// object when it is done: searches the file's service, writes what it found into
// the library (a cover for music; the film's data and poster for video) and hands
// the file to the criteria thread.

#include <memory>
#include <string>

#include "core/Library/Online/OnlineMetadataHelper.h"

class CDB;
class COnlineLookupRegistry;
class CDBCriteriaQueue;
class CThreadProcessOnlineQueue;
namespace tsm::upnp {
class TaskManager;
}

class CThreadProcessOnline {
public:
    CThreadProcessOnline(bool serverFlag, long long fileID, int fileType, std::string title, std::string artist,
                         std::string album, tsm::upnp::TaskManager* taskManager, CThreadProcessOnlineQueue* queue,
                         int source, int processingType, CDBCriteriaQueue* criteria);
    ~CThreadProcessOnline();
    CThreadProcessOnline(const CThreadProcessOnline&) = delete;
    CThreadProcessOnline& operator=(const CThreadProcessOnline&) = delete;

    // 0 when the thread runs; it then owns the object. Otherwise the caller deletes it.
    int Start();
    // The lookup itself, on the calling thread.
    void Run();

private:
    void ApplyMovieResult(CDB* db, COnlineMetadataHelperData* result);
    void StorePicture(CDB* db, const COnlineMetadataHelperData* result);

    const bool m_ServerFlag;
    const long long m_FileID;
    const int m_FileType;
    std::string m_Title;
    std::string m_Artist;
    std::string m_Album;
    COnlineMetadataHelper m_Client;
    tsm::upnp::TaskManager* m_TaskManager;
    std::shared_ptr<COnlineLookupRegistry> m_Registry;
    const int m_Source;
    const int m_ProcessingType;
    CDBCriteriaQueue* m_Criteria;
};
