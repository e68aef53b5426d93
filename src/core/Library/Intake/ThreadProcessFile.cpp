/*
 * Analyses one queued file and writes its metadata, dates and thumbnail to the library database.
 * Run calls ProcessFile, which reads the item's path and kind from the helper database, takes a
 * branch by kind, tries several sources for a picture, then stores the record and closes the queue
 * row through EndRow. The work that needs outside tools goes through the pool's intake steps.
 * Settings decide which parts run, and a maintenance run differs from a first run in what it reads
 * again or keeps. The object is listed in the pool from construction to destruction, and m_Done
 * tells the destructor that processing is over.
 */
#include "core/Library/Intake/ThreadProcessFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Analysis/TagLibHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/ThumbnailSize.h"
#include "core/Library/Intake/FileThumbnailStore.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Records/DBItemTypeCodes.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

constexpr int kDvdFolder = 12;
// The hexadecimal constants are single bits of Setting9 and can be combined: 0x21 asks for the
// title from the file name and for online movie data.
constexpr int kTitleFromFileName = 0x1;
constexpr int kOnlineAlbumArt = 0x2;
constexpr int kEmbeddedSubtitles = 0x10;
constexpr int kOnlineMovieData = 0x20;
constexpr int kNoGeneratedThumbnail = 0x40;
constexpr int kSkipEmbeddedMetadata = 0x100;
constexpr int kAlbumArtSearch = 2, kMovieDatabase = 5;

// Follows symbolic links, so a link whose target is gone counts as missing. A directory counts as
// present.
bool PathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string FileTitle(const std::string& path) {
    std::string title = path;
    tsm::path::StripPath(title);
    tsm::path::RemoveExtension(title);
    return title;
}

// month must be 1 to 12, as it indexes the table. February has 29 days in 2024 and 2000, but 28 in
// 1900, which divides by 100 and not by 400.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Converts a picture read from the file (a cover) into a stored thumbnail; the
// bytes are dropped when they are no picture.
void ConvertCover(CImageHelper* images, CThumbnailBytes& cover, CThumbnailBytes& thumbnail, const std::string& path) {
    // The target size is read from the shared atomic at each conversion. On failure the thumbnail
    // is emptied, so callers can tell by its data pointer that there is none; the cover's bytes
    // are released either way.
    if (!images->ConvertThumbnail(cover.data.get(), cover.length, g_nThumbnailSize.load(), thumbnail.data,
                                  thumbnail.length, CImageHelper::kFormatJPEG, CImageHelper::kThumbnailJPEGFlags)) {
        LIB_LOG(SEVERE, "CThreadProcessFile::ProcessFile", "Unable to convert thumbnail for file: %s", path.c_str());
        thumbnail = CThumbnailBytes();
    }
    cover = CThumbnailBytes();
}

}  // namespace

CThreadProcessFile::CThreadProcessFile(bool serverFlag, long long itemID, int status, CThreadProcessFiles* pool,
                                       bool maintenance, const CDBUpdateFolderSettings& settings,
                                       CThreadTranscoders* transcoders, CDevices* devices)
    : m_ServerFlag(serverFlag),
      m_ItemID(itemID),
      m_Pool(pool),
      m_Status(status),
      m_Settings(settings),
      m_Maintenance(maintenance),
      m_Transcoders(transcoders),
      m_Devices(devices) {
    // The pool is used without a null test here and in the destructor, so it must exist and
    // outlive this object.
    m_Pool->AddFileThread(this);
}

CThreadProcessFile::~CThreadProcessFile() {
    Stop();
    // The object leaves the pool's list before the wait, and also when it was never started,
    // because the constructor lists it in either case.
    m_Pool->RemoveFileThread(this);
    // A worker that never ran has no processing to wait for, and its creator's
    // connections are not its to release.
    if (!WasStarted()) return;
    m_Done.Wait();
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
}

int CThreadProcessFile::Start() {
    LIB_LOG(FINEST, "CThreadProcessFile::Start", "Started file processing thread");
    // The process's one size, which the desktop's Advanced page changes at once.
    GetThumbnailSizeLoaded(m_ServerFlag);
    const int result = StartDetached();
    // Members are touched only when the start failed: a running worker deletes itself when done
    // and may already be gone. On failure the row goes back to kWaiting, so it does not look as if
    // someone were working on it.
    if (result != 0) {
        m_Status = kWaiting;
        CDBHelper::GetDB(m_ServerFlag)->SetFileProcessed(m_ItemID, "", 0, kWaiting);
    }
    return result;
}

void CThreadProcessFile::Stop() {
    LIB_LOG(FINEST, "CThreadProcessFile::Stop", "Stopped file processing thread");
    // Only raises the flag, which ProcessFile reads on entry. A file already in progress runs on
    // to its end.
    m_Quit.store(true);
}

void CThreadProcessFile::SetQuit() {
    m_Quit.store(true);
    // ProcessFile does not look at the flag again after its start, so a run in progress is cut
    // short by stopping the tools at work for this item.
    m_Pool->GetIntakeSteps()->StopTools(m_ItemID);
}

void CThreadProcessFile::Run() {
    LIB_LOG(FINEST, "CThreadProcessFile::Run", "Running file processing thread");
    ProcessFile(m_ItemID);
}

// Keeps m_Status and the helper database's row in step. A thumbnailID of 0 stands for no
// thumbnail.
void CThreadProcessFile::EndRow(const std::string& path, long long thumbnailID, int status) {
    m_Status = status;
    CDBHelper::GetDB(m_ServerFlag)->SetFileProcessed(m_ItemID, path, thumbnailID, status);
}

// Returns 0 on every path; the outcome is in the status given to EndRow. Each way out must set
// m_Done, or the destructor would wait without end.
int CThreadProcessFile::ProcessFile(long long itemID) {
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
    if (IsQuitting()) {
        EndRow("", 0, kWaiting);
        m_Done.Set();
        return 0;
    }
    m_Done.Reset();
    CDB* db = CDB::GetDB(m_ServerFlag);
    CIntakeSteps* steps = m_Pool->GetIntakeSteps();
    bool thumbnailWanted = true;
    // A maintenance run with Setting4 deletes the present thumbnail and clears the file's
    // reference to it, so that a new one is made. Without Setting4 a present thumbnail is kept. A
    // file that has none gets one in either case, whatever Setting7 says.
    if (m_Maintenance) {
        const long long current = db->GetFileThumbnailID(itemID);
        if (current >= 1 && m_Settings.Setting4) {
            tsm::library::DeleteThumbnail(db, current);
            tsm::library::SetFileThumbnail(db, itemID, 0);
        } else if (current >= 1) {
            thumbnailWanted = false;
        }
    } else {
        thumbnailWanted = m_Settings.Setting7;
    }

    std::string path;
    int kind = 0, subtype = 0;
    long long duration = 0;
    if (!helper->GetItemToProcessInfo(itemID, path, kind, subtype, duration)) {
        LIB_LOG(SEVERE, "CThreadProcessFile::ProcessFile", "File not found: %lld", itemID);
        EndRow("", 0, kWaiting);
        m_Done.Set();
        return 0;
    }
    LIB_LOG(INFO, "CThreadProcessFile::ProcessFile", "Starting to process file: %s", path.c_str());
    if (!PathExists(path)) {
        LIB_LOG(SEVERE, "CThreadProcessFile::ProcessFile", "File not found on disk: %lld", itemID);
        // With Setting2 a file missing from disk leaves the library together with its queue row.
        // Otherwise the row stays, marked kFailed.
        if (m_Settings.Setting2) {
            EndRow("", 0, kProcessed);
            db->DeleteFileFromDB(itemID);
            helper->DeleteProcessedFile(itemID);
        } else {
            EndRow("", 0, kFailed);
        }
        m_Done.Set();
        return 0;
    }

    CDBItemFile record;
    CThumbnailBytes thumbnail;
    bool embeddedThumbnail = false;
    int position = -1;
    const bool readMetadata = (m_Settings.Setting9 & kSkipEmbeddedMetadata) == 0;
    const int special = CDBFuncs::GetSpecialFileType(path);

    // Looks beside the file first, then in the configured subtitle folder under the same file
    // name: for "/films/a.mkv" and "/subs" the second search uses "/subs/a.mkv". That path serves
    // for matching names and need not exist.
    const auto externalFiles = [&] {
        if (m_Settings.Setting6) steps->GetMetadataExternal(path, &record);
        if (m_Settings.Setting6 || m_Settings.Setting8)
            steps->ProcessExternalFiles(itemID, path, kind, m_Settings.Setting8);
        if (m_Settings.Setting8) {
            std::string subtitles = CDBConfig::GetDB(m_ServerFlag, false)->GetPathToSubtitles();
            if (!subtitles.empty()) {
                std::string name = path;
                tsm::path::StripPath(name);
                tsm::path::Append(subtitles, name);
                steps->ProcessExternalFiles(itemID, subtitles, kind, true);
            }
        }
    };
    // Container and streams: all of it again when a maintenance run asks, else the
    // container's metadata of a new file; false when a maintenance read failed.
    const auto readContainer = [&] {
        // A failed read ends a maintenance run before UpdateFileMetadata, so the stored metadata
        // is not overwritten with an empty record. For a new file the result is not tested and
        // processing goes on.
        if (m_Maintenance && m_Settings.Setting3) {
            if (!db->GetFFmpegHelper()->GetFileInformation(path, readMetadata, &record, m_ServerFlag)) {
                LIB_LOG(SEVERE, "CThreadProcessFile::ProcessFile", "Failed to retrieve file information: %lld", itemID);
                EndRow("", 0, kFailed);
                m_Done.Set();
                return false;
            }
        } else if (!m_Maintenance) {
            db->GetFFmpegHelper()->GetFileMetadataOnly(path, readMetadata, &record);
        }
        return true;
    };

    if (special != 0) {
        LIB_LOG(INFO, "CThreadProcessFile::ProcessFile", "Special file: %lld", itemID);
        externalFiles();
    } else if (kind == kVideo) {
        if (!readContainer()) return 0;
        externalFiles();
        if (m_Settings.Setting9 & kEmbeddedSubtitles) {
            if (!steps->StartEmbeddedSubtitles(m_ServerFlag, itemID, path))
                LIB_LOG(SEVERE, "CThreadProcessFile::ProcessFile", "Failed to start embedded subtitles thread!");
        }
        if (m_Settings.Setting7) {
            CDBStreamList streams;
            db->GetItemStreamsByType(itemID, streams, kVideo);
            // A lone video stream is the film itself, even when it is mjpeg. Only beside another
            // video stream is an mjpeg stream taken for an embedded picture.
            if (streams.size() > 1) {
                for (const auto& stream : streams) {
                    if (!tsm::str::EqualsNoCase(stream->Codec, "mjpeg")) continue;
                    CThumbnailBytes picture;
                    if (steps->GetFileThumbnail(itemID, path, kind, duration, picture, -1, stream->StreamIndex,
                                                false)) {
                        LIB_LOG(INFO, "CThreadProcessFile::ProcessFile", "Retrieved embedded thumbnail from stream: %d",
                                stream->StreamIndex);
                        // Later streams overwrite earlier ones, so with several embedded pictures
                        // the last readable one is kept.
                        thumbnail = std::move(picture);
                        embeddedThumbnail = true;
                    } else {
                        LIB_LOG(WARNING, "CThreadProcessFile::ProcessFile",
                                "Unable to retrieve embedded thumbnail from stream: %d", stream->StreamIndex);
                    }
                }
            }
            if (!thumbnail.data && m_Settings.Setting5 && steps->GetThumbnailExternal(path, kind, thumbnail))
                LIB_LOG(INFO, "CThreadProcessFile::ProcessFile", "Found external thumbnail for file: %s", path.c_str());
        }
    } else if (kind == kMusic) {
        if (!readContainer()) return 0;
        CThumbnailBytes cover;
        // Tags are read only with Setting6 and for a listed audio extension. Setting7 decides
        // whether the cover is asked for as well.
        if (m_Settings.Setting6 && CDBFuncs::IsExtensionInList(tsm::path::Extension(path), CDBFuncs::s_AudioExtensions))
            db->GetTagLibHelper()->GetFileInformationGuarded(path, &record, m_ServerFlag, cover.data, cover.length,
                                                             m_Settings.Setting7);
        if (cover.data) {
            ConvertCover(db->GetImageHelper(), cover, thumbnail, path);
        } else if (m_Settings.Setting7 && steps->GetThumbnailExternal(path, kind, thumbnail)) {
            LIB_LOG(INFO, "CThreadProcessFile::ProcessFile", "Found external thumbnail for file: %s", path.c_str());
        }
    } else if (kind == kPhoto && !m_Maintenance) {
        // A new photo gets a thumbnail even when Setting7 is off.
        thumbnailWanted = true;
    }

    if (!thumbnail.data && thumbnailWanted) {
        // For a DVD folder the picture comes from a file inside it: path is replaced, and position
        // is filled in for the frame to take. An empty path skips the generation below.
        if (kind == kVideo && subtype == kDvdFolder) {
            path = steps->GetPathForThumbnail(itemID, subtype, position);
        } else if (kind == kMusic) {
            // This second read is for the cover alone. Its metadata goes into a scratch record, so
            // it cannot alter what is saved for the file, for example when Setting6 is off.
            CDBItemFile scratch;
            CThumbnailBytes cover;
            db->GetTagLibHelper()->GetFileInformationGuarded(path, &scratch, m_ServerFlag, cover.data, cover.length,
                                                             true);
            // Stored thumbnails are fitted into the square whatever their source.
            if (cover.data) ConvertCover(db->GetImageHelper(), cover, thumbnail, path);
        }
        if (!path.empty() && (m_Settings.Setting9 & kNoGeneratedThumbnail) == 0) {
            // The encoder takes a music file's picture from a picture stream: without one the run can only fail,
            // and a library of music spends most of its scan on such runs.
            bool encoderHasAPicture = true;
            if (kind == kMusic) {
                CDBStreamList pictures;
                db->GetItemStreamsByType(itemID, pictures, kVideo);
                encoderHasAPicture = !pictures.empty();
            }
            CThumbnailBytes generated;
            if (encoderHasAPicture &&
                steps->GetFileThumbnail(itemID, path, kind, duration, generated, position, -1, true) &&
                generated.data) {
                thumbnail = std::move(generated);
            } else {
                LIB_LOG(SEVERE, "CThreadProcessFile::ProcessFile", "Unable to generate thumbnail for file: %s",
                        path.c_str());
            }
        }
    }

    if (m_Settings.Setting9 & kTitleFromFileName) {
        record.Title = FileTitle(path);
        record.SortTitle = record.Title;
    }
    // A date the file was added with (a photo's capture date) stands before the
    // file system's, unless this run read a date or year of its own.
    if (record.DateCreated.Value() == 0 && record.Year <= 0 && record.Month <= 0)
        record.DateCreated = tsm::OleDateTime(db->GetFileDateCreated(itemID));
    if (record.DateCreated.Value() == 0 || record.DateModified.Value() == 0) FillDates(path, record);
    db->UpdateFileMetadata(itemID, &record);

    long long thumbnailID = 0;
    if (thumbnail.data && thumbnail.length > 0) {
        // A picture can be found although none is wanted: a maintenance run that keeps the present
        // thumbnail still reads embedded and external ones. It is then dropped and thumbnailID
        // stays 0.
        if (thumbnailWanted)
            thumbnailID =
                tsm::library::StoreThumbnail(db, thumbnail.data.get(), thumbnail.length, embeddedThumbnail ? 1 : 0);
        thumbnail = CThumbnailBytes();
    } else if (kind == kMusic && m_Settings.Setting6 && (m_Settings.Setting9 & kOnlineAlbumArt)) {
        QueueOnlineMusic(kind, record);
    }
    if (kind == kVideo && m_Settings.Setting6 && (m_Settings.Setting9 & kOnlineMovieData)) {
        std::string title = record.Title;
        // The length test applies only to a title taken from the file name: "Dune" has 4
        // characters and is not looked up, "Alien" has 5 and is. A title from the metadata is used
        // at any length.
        if (title.empty()) {
            title = FileTitle(path);
            // A name of a few letters finds any film; letters, not bytes, are counted.
            if (tsm::str::Utf8CharCount(title) <= 4) title.clear();
        }
        if (!title.empty()) QueueOnlineVideo(kind, title);
    }

    // The row is closed first and deleted only after the thumbnail is linked and the transcodes
    // are started. m_Done comes last, when nothing here needs the databases any more.
    EndRow(path, thumbnailID, kProcessed);
    if (thumbnailID > 0) tsm::library::SetFileThumbnail(db, itemID, thumbnailID);
    if (!m_Maintenance) steps->StartAutoTranscodes(m_ServerFlag, itemID, m_Transcoders, m_Devices);

    LIB_LOG(INFO, "CThreadProcessFile::ProcessFile", "Finished processing file: %s", path.c_str());
    helper->DeleteProcessedFile(itemID);
    m_Done.Set();
    return 0;
}

// Fills in only the dates that are still 0 and leaves the record untouched when statx fails.
void CThreadProcessFile::FillDates(const std::string& path, CDBItemFile& record) {
    struct statx info;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) return;
    const time_t modified = info.stx_mtime.tv_sec;
    // No birth time on this file system: the modification time is all there is.
    const time_t created = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : modified;
    if (record.DateCreated.Value() == 0) {
        // The earlier of the two times is used because a copied file often has a birth time later
        // than its modification time.
        const tsm::OleDateTime earlier = tsm::OleDateTime::FromUnixTime(std::min(created, modified));
        const int year = record.Year > 0 ? record.Year : earlier.GetYear();
        const int month = record.Month > 0 && record.Month <= 12 ? record.Month : earlier.GetMonth();
        // Year and month from the metadata replace the file's own, and the day is cut to fit. With
        // Year 1999 and Month 2, a file time of 31 March 2020, 14:05 becomes 28 February 1999,
        // 14:05. A month outside 1 to 12 was replaced above, which DaysInMonth relies on.
        record.DateCreated = tsm::OleDateTime(year, month, std::min(earlier.GetDay(), DaysInMonth(year, month)),
                                              earlier.GetHour(), earlier.GetMinute(), earlier.GetSecond());
        // A combination that makes no valid date, such as an impossible year, falls back to the
        // file's own time.
        if (record.DateCreated.GetStatus() != tsm::OleDateTime::valid) record.DateCreated = earlier;
    }
    if (record.DateModified.Value() == 0) record.DateModified = tsm::OleDateTime::FromUnixTime(modified);
    // Taken from the final DateCreated, so the three fields agree even when the metadata gave only
    // a year or an unusable month.
    record.Year = record.DateCreated.GetYear();
    record.Month = record.DateCreated.GetMonth();
}

// Only leaves a request in the helper database; no lookup takes place here. Of several artists the
// first is sent, and a file without one is queued with title and album alone.
void CThreadProcessFile::QueueOnlineMusic(int kind, const CDBItemFile& record) {
    CDBOnlineQueueItem item;
    item.FileID = m_ItemID;
    item.FileType = kind;
    item.OnlineSource = kAlbumArtSearch;
    item.FileTitle = record.Title;
    if (!record.Artists.empty()) item.FileArtist = record.Artists.front()->Data;
    item.FileAlbum = record.Album;
    item.ProcessingType = 0;
    CDBHelper::GetDB(m_ServerFlag)->AddItemToProcessed(item);
}

void CThreadProcessFile::QueueOnlineVideo(int kind, const std::string& title) {
    CDBOnlineQueueItem item;
    item.FileID = m_ItemID;
    item.FileType = kind;
    item.OnlineSource = kMovieDatabase;
    item.FileTitle = title;
    item.ProcessingType = 0;
    CDBHelper::GetDB(m_ServerFlag)->AddItemToProcessed(item);
}
