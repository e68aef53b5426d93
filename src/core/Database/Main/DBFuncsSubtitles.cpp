/*
 * Finds the subtitle files that belong to a video, links them to its library item and gets their
 * converted text, or that of tracks inside the video, into the database. For external files,
 * ProcessSubtitles clears the old links and tracks, searches the folders, and passes each match to
 * the starter registered through SetExternalStarter, which has to be set beforehand or each start
 * just logs a failure. A shared CSubtitlesPending lets the caller wait for the started work.
 * Embedded tracks skip the starter: they are converted on the calling thread and go straight to
 * StoreConvertedSubtitles.
 */
#include "core/Database/Main/DBFuncsSubtitles.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBFuncsCompanionFiles.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBRecords.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"
#include "platform/runtime/Tick.h"

namespace {

// Ties a file ending to the type code stored with its link; IsSubtitleType uses the same table to
// tell subtitle links from other external files, so a new format needs only a new row.
struct SubtitlePattern {
    const char* extension;
    int type;
};
constexpr SubtitlePattern kPatterns[] = {{".SRT", 1},  {".SMI", 2},   {".SUB", 4},
                                         {".ASS", 64}, {".TXT", 256}, {".IDX", 512}};
// Sub-folders searched after the video's own folder, their names matched in any case.
constexpr const char* kPlaces[] = {"subtitles", "subs"};

bool IsSubtitleType(int type) {
    for (const SubtitlePattern& pattern : kPatterns)
        if (pattern.type == type) return true;
    return false;
}

// Guards g_Starter, which may be replaced while another thread is about to start a conversion.
std::mutex g_StarterLock;
CDBFuncsSubtitles::ExternalStarter g_Starter;

std::string BaseName(const std::string& path) {
    std::string name = path;
    tsm::path::StripPath(name);
    tsm::path::RemoveExtension(name);
    return name;
}

std::string Folder(const std::string& path) {
    std::string folder = path;
    tsm::path::RemoveFileSpec(folder);
    return folder;
}

// A place's folder as the disk spells it ("Subs"), or the name as given when the
// folder is not there.
std::string PlaceFolder(const std::string& folder, const CCompanionListing& listing, const char* place) {
    std::string found = CDBFuncsCompanionFiles::FindCompanionFolder(folder, listing, place);
    if (found.empty()) {
        found = folder;
        tsm::path::Append(found, place);
    }
    return found;
}

// True for the video's folder and for a sub-folder of it named as a place, in
// any case ("SUBS", "Subtitles"), whether or not it still exists.
bool IsSearchedFolder(const std::string& linkFolder, const std::string& folder) {
    // For the folder /v, a link in /v/SUBS passes because its parent is /v and its name matches a
    // place, while one in /v/a/subs fails on the parent. Only the last name ignores case; the
    // parent must match exactly.
    if (linkFolder == folder) return true;
    if (Folder(linkFolder) != folder) return false;
    std::string name = linkFolder;
    tsm::path::StripPath(name);
    for (const char* place : kPlaces)
        if (tsm::str::EqualsNoCase(name, place)) return true;
    return false;
}

void FindInListing(long long fileID, int type, const std::string& folder, const CCompanionListing& listing,
                   const std::string& baseName, const std::string& extension, bool serverFlag,
                   const std::shared_ptr<CSubtitlesPending>& pending) {
    for (const std::string& path : CDBFuncsCompanionFiles::MatchCompanionFiles(folder, listing, baseName, extension)) {
        // The link is stored before the conversion starts, so it remains even when the start
        // fails.
        CDB::GetDB(serverFlag)->AddExternalFile(fileID, type, path);
        CDBFuncsSubtitles::ProcessSubtitles(fileID, type, path, serverFlag, pending);
    }
}

}  // namespace

// The pointer serves only as an identity to compare and is never dereferenced. A thread has to be
// added before the starter returns: the waiting loop checks the size right after the search and
// would otherwise see zero and leave early.
void CSubtitlesPending::Add(const void* thread) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Threads.push_back(thread);
}

// Takes out one entry per call, so a thread added twice must be removed twice; an unknown one
// changes nothing.
void CSubtitlesPending::Remove(const void* thread) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (auto entry = m_Threads.begin(); entry != m_Threads.end(); ++entry) {
            if (*entry != thread) continue;
            m_Threads.erase(entry);
            break;
        }
    }
    // Notifying after the lock is released spares the woken waiter from blocking on it at once.
    m_Changed.notify_all();
}

int CSubtitlesPending::Size() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return static_cast<int>(m_Threads.size());
}

// Returns true as soon as the list is empty, at once if it already is, and false when the time
// runs out first. The predicate is tested again on each wake-up, so removing one of several
// threads does not end the wait.
bool CSubtitlesPending::WaitEmpty(int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_Lock);
    return m_Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_Threads.empty(); });
}

void CDBFuncsSubtitles::SetExternalStarter(ExternalStarter starter) {
    std::lock_guard<std::mutex> guard(g_StarterLock);
    g_Starter = std::move(starter);
}

// Rebuilds the external subtitles of one video from what is on disk now. With wait set, it blocks
// until the started conversions are done or the limit passes; without it, it returns once they are
// started.
void CDBFuncsSubtitles::ProcessSubtitles(long long fileID, const std::string& videoPath, bool serverFlag, bool wait) {
    static const char* const kMethod = "CDBFuncs::ProcessSubtitles";
    CDB* db = CDB::GetDB(serverFlag);
    const std::string folder = Folder(videoPath);
    const std::string baseName = BaseName(videoPath);
    const CCompanionListing listing = CDBFuncsCompanionFiles::ListCompanionFolder(folder);

    struct Place {
        std::string folder;
        CCompanionListing listing;
    };
    // The three folders are listed once here, so the six endings tried in each below, eighteen
    // searches, do not read the disk again.
    std::vector<Place> places{{folder, listing}};
    for (const char* name : kPlaces) {
        const std::string placeFolder = PlaceFolder(folder, listing, name);
        places.push_back({placeFolder, CDBFuncsCompanionFiles::ListCompanionFolder(placeFolder)});
    }
    // For /v/Film.mkv the prefixes are /v/Film, /v/subtitles/Film and /v/subs/Film, with the
    // sub-folders spelled as on disk where they exist. Without an ending, they also cover names
    // such as Film.en.srt.
    for (const Place& place : places) {
        std::string prefix = place.folder;
        tsm::path::Append(prefix, baseName);
        db->DeleteExternalFilesByPrefix(fileID, prefix);
        db->DeleteSubtitlesByPrefix(fileID, prefix);
    }
    // Files are matched ignoring case ("film.SMI" for Film.mkv), and so are the
    // sub-folders ("SUBS"), which an exact prefix misses, above all once the
    // sub-folder is gone and its name is no longer known: those links and their
    // tracks go by their own paths.
    std::list<std::unique_ptr<CDBExternalFile>> linked;
    db->GetExternalFiles(fileID, linked);
    for (const auto& link : linked) {
        // Links of other kinds may share the video's base name and must survive this pass.
        if (!IsSubtitleType(link->ExternalType)) continue;
        std::string linkFolder = link->ExternalPath, name = link->ExternalPath;
        tsm::path::RemoveFileSpec(linkFolder);
        tsm::path::StripPath(name);
        if (!IsSearchedFolder(linkFolder, folder) || !tsm::str::StartsWithNoCase(name, baseName)) continue;
        db->DeleteExternalFile(fileID, link->ExternalPath);
        db->DeleteSubtitle(fileID, link->ExternalPath);
    }

    // A null pointer tells the starter that nobody waits for the result.
    std::shared_ptr<CSubtitlesPending> pending = wait ? std::make_shared<CSubtitlesPending>() : nullptr;
    // The search must follow the deletions above, which would otherwise take away the links it has
    // just added.
    for (const SubtitlePattern& pattern : kPatterns)
        for (const Place& place : places)
            FindInListing(fileID, pattern.type, place.folder, place.listing, baseName, pattern.extension, serverFlag,
                          pending);
    if (!pending) return;

    const long long start = tsm::GetTickCount64();
    for (;;) {
        const int left = pending->Size();
        if (left == 0) break;
        const long long waited = tsm::GetTickCount64() - start;
        DB_LOG(INFO, kMethod, "Waiting, %d items left (%ld)", left, static_cast<long>(waited));
        // Giving up stops only the waiting: the conversions run on, and their shared pointers keep
        // the pending list alive after this method returns.
        if (waited > s_WaitLimitMs.load()) {
            DB_LOG(SEVERE, kMethod, "Timeout, %d items left (%ld)", left, static_cast<long>(waited));
            break;
        }
        // Wakes early when the list empties, otherwise after 50 ms to log and check the limit
        // again.
        pending->WaitEmpty(50);
    }
}

// Searches one folder for one ending and, unlike the search over all places, removes no old links
// first. An empty place means the video's own folder.
void CDBFuncsSubtitles::FindSubtitleFiles(long long fileID, int type, const std::string& videoPath,
                                          const std::string& pattern, const std::string& place, bool serverFlag,
                                          const std::shared_ptr<CSubtitlesPending>& pending) {
    std::string folder = Folder(videoPath);
    if (!place.empty())
        folder = PlaceFolder(folder, CDBFuncsCompanionFiles::ListCompanionFolder(folder), place.c_str());
    // The pattern is "*.SRT": what follows the star is the ending looked for.
    const std::string extension = pattern.substr(pattern.find('*') == std::string::npos ? 0 : pattern.find('*') + 1);
    FindInListing(fileID, type, folder, CDBFuncsCompanionFiles::ListCompanionFolder(folder), BaseName(videoPath),
                  extension, serverFlag, pending);
}

void CDBFuncsSubtitles::ProcessSubtitles(long long fileID, int type, const std::string& subtitlePath, bool serverFlag,
                                         const std::shared_ptr<CSubtitlesPending>& pending) {
    ExternalStarter starter;
    {
        // The starter is copied under the lock and called outside it, so a slow start holds up
        // nobody and the starter may itself use SetExternalStarter.
        std::lock_guard<std::mutex> guard(g_StarterLock);
        starter = g_Starter;
    }
    if (!starter || !starter(serverFlag, fileID, type, subtitlePath, pending))
        DB_LOG(SEVERE, "CDBFuncs::ProcessSubtitles", "Failed to start subtitles thread!");
}

void CDBFuncsSubtitles::ProcessSubtitlesEmbedded(long long fileID, const std::string& videoPath, bool serverFlag) {
    CDB* db = CDB::GetDB(serverFlag);
    {
        // The stored subtitle streams go first, since the streams read below are all added as new
        // ones.
        CDBStreamList stored;
        db->GetItemStreamsByType(fileID, stored, kSubtitleStream);
        for (const auto& stream : stored) db->DeleteStream(stream->ID);
    }
    CDBStreamList streams;
    db->GetFFmpegHelper()->GetFileInformationSubtitles(videoPath, streams);
    for (const auto& stream : streams) {
        db->AddStream(fileID, stream.get());
        // Stream 3 of file 12 gets the key "12_3", which stays the same on a later run, so the new
        // track replaces the old one.
        const std::string key = tsm::str::Format("%lld_%d", fileID, stream->StreamIndex);
        const std::string converted =
            db->GetFFmpegHelper()->ConvertSubtitlesEmbedded(stream->StreamIndex, videoPath, true);
        // Without a converted file there is no text to store, but the stream's record stays.
        if (converted.empty()) continue;
        StoreConvertedSubtitles(db, fileID, 64, stream->StreamLanguage, key, converted, tsm::log::SEVERE);
    }
}

bool CDBFuncsSubtitles::HoldsCue(const std::string& converted) {
    // The conversions write SubStation Alpha: each cue is an event line "Dialogue:".
    for (size_t at = 0; at < converted.size();) {
        const size_t end = converted.find('\n', at);
        // The newline is not among the skipped characters, so on a blank line the first hit is the
        // newline itself, which fails the test against the end. In "\r\nDialogue: 0", the first
        // line gives first = end = 1 and is passed over; the second starts at 2 and matches.
        const size_t first = converted.find_first_not_of(" \t\r", at);
        if (first != std::string::npos && first < (end == std::string::npos ? converted.size() : end) &&
            converted.compare(first, 9, "Dialogue:") == 0)
            return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

// Takes over the temporary file at convertedPath: its text is stored if it holds a cue, and the
// file is then deleted either way. The level for a conversion without a cue is the caller's
// choice.
void CDBFuncsSubtitles::StoreConvertedSubtitles(CDB* db, long long fileID, int type, const std::string& language,
                                                const std::string& key, const std::string& convertedPath,
                                                int smallLevel) {
    static const char* const kMethod = "CDBFuncs::ProcessSubtitles";
    bool exists = false;
    const long long size = CDBFuncsItemTypes::GetFileSize(convertedPath, exists);
    bool usable = false;
    std::string text;
    if (exists) {
        // The stream closes at the end of this block, before the deletion below, which on Windows
        // would fail on a file still open.
        std::ifstream file(convertedPath, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) {
            DB_LOG(SEVERE, kMethod, "File: %s (%d, %d)", convertedPath.c_str(), 0, errno);
        } else if (!HoldsCue(text)) {
            // A failed conversion leaves the header alone; a short track with a
            // single cue (a forced-only track) is as good as a long one.
            TSM_LOG(::tsm::db::Logger(), static_cast<tsm::log::Level>(smallLevel), "Database", kMethod,
                    "Converted subtitles hold no cue (%lld bytes): %s", size, convertedPath.c_str());
        } else {
            usable = true;
        }
    }
    // A short or failed conversion keeps the track stored before.
    if (usable) {
        // Removing the earlier track first keeps one track per key.
        if (db->GetSubtitleID(fileID, key) > 0) db->DeleteSubtitle(fileID, key);
        db->AddSubtitle(fileID, type, language, key, text.data(), static_cast<int>(text.size()));
    }

    DB_LOG(FINE, kMethod, "Deleting temporary subtitles file: %s", convertedPath.c_str());
    if (!exists) return;
    // A file that has already gone counts as deleted. The limit is tested after a failed attempt
    // and its pause, so a limit of 2 would allow three attempts before giving up.
    for (int retry = 0; ::remove(convertedPath.c_str()) != 0 && errno != ENOENT; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(s_DeleteRetryMs.load()));
        if (retry >= kDeleteRetries) {
            DB_LOG(SEVERE, kMethod, "Unable to delete temporary subtitles file: %s", convertedPath.c_str());
            return;
        }
        DB_LOG(INFO, kMethod, "Deleting temporary subtitles file: %s", convertedPath.c_str());
    }
}
