/*
 * Carries one online lookup from search to stored result. The constructor registers the object
 * through the queue, Start puts Run on a detached thread, and Run searches one service and
 * branches on the source: a product search can only store a picture, a film search can also
 * rewrite the file's record. Afterwards the thread releases its database connections and deletes
 * the object, whose destructor leaves the shared registry. The queue pointer is not kept, so that
 * last step works even when the queue is gone.
 */
#include "core/Library/Online/ThreadProcessOnline.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Online/OnlineLog.h"
#include "core/Library/Online/OnlineLookupRegistry.h"
#include "core/Library/Online/OnlineThumbnailStore.h"
#include "core/Library/Online/ThreadProcessOnlineQueue.h"
#include "core/Records/DBItemTypeCodes.h"
#include "platform/runtime/StringUtil.h"

namespace {
constexpr const char* kProcessOnlineSource = "ThreadProcessOnline";
// ProcessingType: 0 metadata and picture, 1 metadata only, 2 picture only.
bool WantsMetadata(int processingType) { return processingType == 0 || processingType == 1; }
// A value outside 0 to 2 fails both tests: the search still runs, but nothing it finds is stored.
bool WantsPicture(int processingType) { return processingType == 0 || processingType == 2; }
}  // namespace

// The title test reads the source parameter, not m_Source, because m_Title is declared earlier and
// so is initialized first. Only film titles go through GetCleanTitle.
CThreadProcessOnline::CThreadProcessOnline(bool serverFlag, long long fileID, int fileType, std::string title,
                                           std::string artist, std::string album, tsm::upnp::TaskManager* taskManager,
                                           CThreadProcessOnlineQueue* queue, int source, int processingType,
                                           CDBCriteriaQueue* criteria)
    : m_ServerFlag(serverFlag),
      m_FileID(fileID),
      m_FileType(fileType),
      m_Title(source == COnlineMetadataHelper::kMovieDatabase ? CDBFuncs::GetCleanTitle(std::move(title))
                                                              : std::move(title)),
      m_Artist(std::move(artist)),
      m_Album(std::move(album)),
      m_TaskManager(taskManager),
      m_Registry(queue->GetRegistry()),
      m_Source(source),
      m_ProcessingType(processingType),
      m_Criteria(criteria) {
    queue->AddThread(this);
}

CThreadProcessOnline::~CThreadProcessOnline() { m_Registry->Remove(this); }

// After a return of 0 the caller must not touch the object: a short lookup may already have
// deleted it.
int CThreadProcessOnline::Start() {
    ONLINE_LOG(FINEST, kProcessOnlineSource, "CThreadProcessOnline::Start", "Started online processing thread");
    try {
        std::thread([this] {
            Run();
            // The connections belong to this thread alone.
            CDB::ReleaseDB(false);
            CDBConfig::ReleaseDB(false);
            CDBHelper::ReleaseDB(false);
            // Must come last. The destructor lowers the registry's count, which the queue's
            // destructor waits on, so the lookup counts as running until its connections are
            // released.
            delete this;
        }).detach();
    } catch (const std::system_error&) {
        // The lambda never ran, so the object is intact and stays registered until the caller
        // deletes it.
        return -1;
    }
    return 0;
}

void CThreadProcessOnline::Run() {
    ONLINE_LOG(FINEST, kProcessOnlineSource, "CThreadProcessOnline::Run", "Running online processing thread");
    // Run does not look at the quit flag again, so a lookup past this point carries on through its
    // writes.
    if (m_Registry->IsQuit()) return;
    if (m_FileType != kVideo && m_FileType != kMusic) return;
    CDB* db = CDB::GetDB(m_ServerFlag);
    m_Client.Setup(m_Source, m_TaskManager);
    m_Client.SetTitle(m_Title);
    m_Client.SetArtist(m_Artist);
    m_Client.SetAlbum(m_Album);
    m_Client.SetFileType(m_FileType);
    // A failed search also skips the criteria thread, while a search without a usable result still
    // reaches AddItem at the end.
    if (!m_Client.Search()) return;

    if (m_Source == COnlineMetadataHelper::kProductSearch) {
        // The reply is read up to the first item with a picture; result 0 of the
        // numbering may be an item before it without one, so the picture is looked for.
        COnlineMetadataHelperData* result = m_Client.GetItem(0, true);
        // Stops at the first item with a picture. With three results of which only item 2 has one,
        // item 1 is passed over and item 2 replaces item 0. If none has a picture, item 0 remains
        // and the HasPicture test below keeps it from being stored.
        for (int i = 1; result && !result->HasPicture() && i < m_Client.GetResultCount(); ++i) {
            COnlineMetadataHelperData* next = m_Client.GetItem(i, true);
            if (next && next->HasPicture()) result = next;
        }
        if (result && WantsPicture(m_ProcessingType) && result->HasPicture()) {
            ONLINE_LOG(INFO, kProcessOnlineSource, "CThreadProcessOnline::Run",
                       "Retrieved online thumbnail: %d [%s] [%s] [%s]", m_FileType, m_Title.c_str(), m_Artist.c_str(),
                       m_Album.c_str());
            StorePicture(db, result);
        }
    } else if (m_Source == COnlineMetadataHelper::kMovieDatabase) {
        std::string languages = CDBConfig::GetDB(m_ServerFlag, false)->GetTheMovieDBLanguage();
        if (languages.empty()) languages = "en";
        bool pictureDone = false;
        for (const std::string& code : tsm::str::Split(languages, ',')) {
            COnlineMetadataHelperData* result = m_Client.GetItemJSONTheMovieDB(0, code);
            if (!result) continue;
            ONLINE_LOG(INFO, kProcessOnlineSource, "CThreadProcessOnline::Run", "Retrieved metadata: %d [%s]",
                       m_FileType, result->Title.c_str());
            // Runs for each code that gives a result. With "de,en" and a result for both, the
            // record is loaded and written twice, and its title and description end up as the "en"
            // pass set them.
            if (WantsMetadata(m_ProcessingType)) ApplyMovieResult(db, result);
            // Later codes give the same cached film: its poster is stored once.
            if (WantsPicture(m_ProcessingType) && result->HasPicture() && !pictureDone) {
                StorePicture(db, result);
                pictureDone = true;
            }
        }
    }
    if (m_Criteria) m_Criteria->AddItem(m_FileID, 0);
}

void CThreadProcessOnline::ApplyMovieResult(CDB* db, COnlineMetadataHelperData* result) {
    std::unique_ptr<CDBItemFile> file;
    db->GetItemFile(m_FileID, file);
    if (!file) return;
    file->Title = result->Title;
    file->SortTitle = result->Title;
    int year = 0;
    int month = 0;
    int day = 0;
    // Only a full date counts: "1999-03-31" sets year 1999 and month 3, while "1999" fills one
    // field of three and leaves the record's year and month as they were. The day is read just for
    // this test.
    if (std::sscanf(result->Date.c_str(), "%d-%d-%d", &year, &month, &day) == 3) {
        file->Year = year;
        file->Month = month;
    }
    file->Rating = result->Rating;
    file->Parental = CDBFuncs::ParseParentalRating(result->Certification);
    file->Description = result->Description;
    // The record and its lists change together or not at all.
    const bool transaction = db->BeginTransaction();
    // The service's lists replace the file's: values it lacks are unlinked.
    CDBFuncs::UpdateFileMetadataList(m_FileID, file->Artists, result->Artists, 4, db);
    CDBFuncs::UpdateFileMetadataList(m_FileID, file->AlbumArtists, result->AlbumArtists, 5, db);
    CDBFuncs::UpdateFileMetadataList(m_FileID, file->Authors, result->Creators, 15, db);
    CDBFuncs::UpdateFileMetadataList(m_FileID, file->Genres, result->Genres, 3, db);
    CDBFuncs::UpdateFileMetadataList(m_FileID, file->Studios, result->Studios, 16, db);
    // Merging follows the UpdateFileMetadataList calls because those take the file's lists as
    // loaded from the record.
    CDBFuncs::MergeMetadataLists(file->Artists, result->Artists);
    CDBFuncs::MergeMetadataLists(file->AlbumArtists, result->AlbumArtists);
    CDBFuncs::MergeMetadataLists(file->Authors, result->Creators);
    CDBFuncs::MergeMetadataLists(file->Genres, result->Genres);
    CDBFuncs::MergeMetadataLists(file->Studios, result->Studios);
    db->UpdateFile(file.get());
    // Skipped when BeginTransaction returned false, so this method ends only a transaction it
    // began itself.
    if (transaction) db->EndTransaction();
}

// The source is tested before the origin, so a product search never asks the store where the
// present picture came from.
void CThreadProcessOnline::StorePicture(CDB* db, const COnlineMetadataHelperData* result) {
    COnlineThumbnailStore store(db);
    // A film's poster never replaces a picture taken from the video itself; a
    // product-search cover replaces whatever picture the file had.
    if (m_Source == COnlineMetadataHelper::kMovieDatabase && store.GetFileThumbnailOrigin(m_FileID) == 1) {
        ONLINE_LOG(INFO, kProcessOnlineSource, "CThreadProcessOnline::StorePicture",
                   "Thumbnail already found for file: %lld", m_FileID);
        return;
    }
    const int size = CDBConfig::GetDB(m_ServerFlag, false)->GetThumbnailSize();
    store.StoreFileThumbnail(m_FileID, result->ImageData.get(), result->ImageSize, static_cast<unsigned>(size));
}
