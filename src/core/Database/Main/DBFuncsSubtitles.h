#pragma once
// The library side of a video's subtitles: the subtitle files lying beside it
// (each converted on a thread of its own) and the subtitle streams inside it
// (extracted on the calling thread). Both end as ASS text in Subtitles, keyed by
// the subtitle file's path or by "<file id>_<stream index>".

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDB;

// The conversions a waiting search still has running. Shared by the search and
// its threads: each thread holds it until it has left, so a search that gave up
// waiting can drop its hold at once.
class CSubtitlesPending {
public:
    void Add(const void* thread);
    // The first entry equal to `thread`.
    void Remove(const void* thread);
    int Size();
    // True when the list became empty within the time.
    bool WaitEmpty(int timeoutMs);

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<const void*> m_Threads;
};

class CDBFuncsSubtitles {
public:
    // Starts the conversion of one subtitle file on its own thread (entering the
    // pending list when one is given); false when no thread could be made. The
    // library's threads set it; until then nothing is converted.
    using ExternalStarter = std::function<bool(bool serverFlag, long long fileID, int type, const std::string& path,
                                               const std::shared_ptr<CSubtitlesPending>& pending)>;
    static void SetExternalStarter(ExternalStarter starter);

    // Drops what an earlier search recorded, finds the subtitle files of the video
    // in its folder and its "subtitles" and "subs" subfolders (any letter case) and
    // starts one conversion each; with `wait`, returns when all have ended or the
    // time limit passed.
    static void ProcessSubtitles(long long fileID, const std::string& videoPath, bool serverFlag, bool wait);
    // The files of one pattern (".SRT") in one place ("" for the folder itself).
    static void FindSubtitleFiles(long long fileID, int type, const std::string& videoPath, const std::string& pattern,
                                  const std::string& place, bool serverFlag,
                                  const std::shared_ptr<CSubtitlesPending>& pending);
    // Starts the conversion of one subtitle file.
    static void ProcessSubtitles(long long fileID, int type, const std::string& subtitlePath, bool serverFlag,
                                 const std::shared_ptr<CSubtitlesPending>& pending);
    // Replaces the file's stored subtitle streams by the ones in the file now and
    // stores each one's converted text.
    static void ProcessSubtitlesEmbedded(long long fileID, const std::string& videoPath, bool serverFlag);

    // Stores a converted file under `key` when it is usable, replacing the stored
    // track; a failed conversion, one without a cue, keeps the old track. Deletes the
    // converted file afterwards. `smallLevel` is the log level of a short one.
    static void StoreConvertedSubtitles(CDB* db, long long fileID, int type, const std::string& language,
                                        const std::string& key, const std::string& convertedPath, int smallLevel);

    // Whether a converted text holds at least one cue: only such a text is stored.
    static bool HoldsCue(const std::string& converted);
    // How long a waiting search waits; tests shorten it.
    static inline std::atomic<int> s_WaitLimitMs{120000};
    // Pause between tries to delete a converted file, and their number.
    static inline std::atomic<int> s_DeleteRetryMs{50};
    static constexpr int kDeleteRetries = 2001;
};
