/*
 * Carries out the intake steps for one library item by handing each to a specialist: metadata,
 * subtitles, thumbnail sources or transcodes. For a video or music thumbnail the bytes kept for a
 * hard link are tried first; failing that, the ffmpeg program runs under the item's stop flag and
 * a good result is kept for the other links. StopTools reaches such a run from outside through the
 * same flag, found by item ID in a map under m_RunStopsLock. Destruction asks the subtitle threads
 * to end and waits for them.
 */
#include "core/Library/Companions/FileCompanionSteps.h"

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Companions/AutoTranscodes.h"
#include "core/Library/Companions/ExternalMetadata.h"
#include "core/Library/Companions/SubtitleThreads.h"
#include "core/Library/Companions/ThreadProcessSubtitlesEmbedded.h"
#include "core/Library/Companions/ThreadProcessSubtitlesExternal.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/LibrarySettings.h"
#include "core/Records/DBItemTypeCodes.h"
#include "platform/runtime/PathUtil.h"

namespace {
constexpr int kVideoMetadataFile = 16;
constexpr int kStopWaitMs = 60000;
}  // namespace

CFileCompanionSteps::CFileCompanionSteps(bool serverFlag)
    : m_ServerFlag(serverFlag),
      m_Thumbnails(serverFlag),
      m_ShareLinkThumbnails(CLibrarySettings::Load().VideoSlots() > 0) {
    CThreadProcessSubtitlesExternal::Register();
}

void CFileCompanionSteps::GetMetadataExternal(const std::string& path, CDBItemFile* record) {
    CExternalMetadata::GetMetadataExternal(path, record);
}

// For "/films/Film.mkv" the link looked for is "Film.mta" in "/films". If the disk holds it as
// "film.mta", the link under the expected spelling is deleted and the one found is recorded; if
// there is none, only the deletion happens.
void CFileCompanionSteps::ProcessExternalFiles(long long itemID, const std::string& path, int kind, bool subtitles) {
    if (kind != kVideo) return;
    if (subtitles) CDBFuncs::ProcessSubtitles(itemID, path, m_ServerFlag, false);
    std::string folder = path;
    tsm::path::RemoveFileSpec(folder);
    std::string name = path;
    tsm::path::StripPath(name);
    tsm::path::RemoveExtension(name);
    const std::string found = CDBFuncs::FindCompanionFile(folder, CDBFuncs::ListCompanionFolder(folder), name + ".mta");
    std::string expected = folder;
    tsm::path::Append(expected, name + ".mta");
    CDB* db = CDB::GetDB(m_ServerFlag);
    // The link is recorded under the name the disk uses; one under another
    // spelling, or of a file that is gone, is dropped.
    if (found != expected) db->DeleteExternalFile(itemID, expected);
    if (!found.empty()) {
        // Dropped before it is added, so taking in the same file again does not leave a second
        // link.
        db->DeleteExternalFile(itemID, found);
        db->AddExternalFile(itemID, kVideoMetadataFile, found);
    }
}

CFileCompanionSteps::~CFileCompanionSteps() {
    // Waits at most 60 seconds; after that the count of threads left is logged and destruction
    // goes on.
    if (!CSubtitleThreads::StopAll(kStopWaitMs))
        LIB_LOG(SEVERE, "CFileCompanionSteps::~CFileCompanionSteps", "Subtitle threads still running: %d",
                CSubtitleThreads::Count());
}

bool CFileCompanionSteps::StartEmbeddedSubtitles(bool serverFlag, long long itemID, const std::string& path) {
    auto* thread = new CThreadProcessSubtitlesEmbedded(serverFlag, itemID, path);
    // A started thread deletes itself, so the pointer must not be used once Start has returned 0.
    if (thread->Start() == 0) return true;
    delete thread;
    return false;
}

CFileCompanionSteps::StopFlag CFileCompanionSteps::RunStop(long long itemID) {
    std::lock_guard<std::mutex> guard(m_RunStopsLock);
    // Looked up and filled under one lock, so a worker and a stop asking at the same moment share
    // one flag. The caller gets shared ownership, which keeps the flag alive after its map entry
    // is erased.
    StopFlag& flag = m_RunStops[itemID];
    if (!flag) flag = std::make_shared<std::atomic<bool>>(false);
    return flag;
}

bool CFileCompanionSteps::GetFileThumbnail(long long itemID, const std::string& path, int kind, long long duration,
                                           CThumbnailBytes& thumbnail, int position, int streamIndex, bool blank) {
    // Only the runs of the ffmpeg program are worth sharing; a photo is read here.
    int otherLinks = 0;
    // Stays empty for a photo, for a file without other links or with sharing off; Take and Keep
    // are then both skipped.
    std::optional<CHardLinkThumbnails::Key> link;
    if (m_ShareLinkThumbnails && (kind == kVideo || kind == kMusic))
        link = CHardLinkThumbnails::KeyOf(path, kind, duration, position, streamIndex, blank, otherLinks);
    if (link && m_LinkThumbnails.Take(*link, thumbnail)) return true;

    const StopFlag stop = RunStop(itemID);
    // The runs are made by this thread's helper, the one the sources use.
    CFFmpegHelper* ffmpeg = CDB::GetDB(m_ServerFlag)->GetFFmpegHelper();
    // The helper gets a bare pointer, kept valid by the local stop. It is taken back right after
    // the run, before that reference ends.
    ffmpeg->SetRunStop(stop.get());
    const bool made = m_Thumbnails.GetFileThumbnail(path, kind, duration, thumbnail, position, streamIndex, blank);
    ffmpeg->SetRunStop(nullptr);
    if (made && link) m_LinkThumbnails.Keep(*link, thumbnail, otherLinks);
    std::lock_guard<std::mutex> guard(m_RunStopsLock);
    // A flag that was set stays in the map, so the item's next run finds it set.
    if (!stop->load()) m_RunStops.erase(itemID);
    return made;
}

// Makes the flag even when no run is under way, so a run that begins later is stopped as well.
void CFileCompanionSteps::StopTools(long long itemID) { RunStop(itemID)->store(true); }

std::string CFileCompanionSteps::GetPathForThumbnail(long long itemID, int subtype, int& position) {
    return m_Thumbnails.GetPathForThumbnail(itemID, subtype, position);
}

bool CFileCompanionSteps::GetThumbnailExternal(const std::string& path, int kind, CThumbnailBytes& thumbnail) {
    return m_Thumbnails.GetThumbnailExternal(path, kind, thumbnail);
}

void CFileCompanionSteps::StartAutoTranscodes(bool serverFlag, long long itemID, CThreadTranscoders* transcoders,
                                              CDevices* devices) {
    CAutoTranscodes::Start(serverFlag, itemID, transcoders, devices);
}
