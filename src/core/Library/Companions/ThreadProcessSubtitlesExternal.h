#pragma once
// Converts one subtitle file found beside a video into the library's ASS text and
// stores it under the subtitle file's path, with the language its name carries
// ("Film.en.srt", "Film-ger.srt"). A thread of its own that deletes itself; while
// it lives it is counted in the waiting list of the search that found it.

#include <atomic>
#include <memory>
#include <string>

#include "core/Library/Intake/DetachedThread.h"

class CSubtitlesPending;

class CThreadProcessSubtitlesExternal : public CDetachedThread {
public:
    CThreadProcessSubtitlesExternal(bool serverFlag, long long fileID, int subtitleType,
                                    const std::string& subtitlePath, std::shared_ptr<CSubtitlesPending> pending);
    ~CThreadProcessSubtitlesExternal() override;

    // 0 when the thread runs; otherwise the caller deletes the object.
    int Start();

    // The three-letter language code the file name ends with, or "".
    static std::string GetSubtitleLanguage(const std::string& subtitlePath);

    // Lets the library's subtitle search start these threads; as many may convert
    // at once as videos are analysed at once (TesmarinMedia.conf), at least
    // kMaxRunning.
    static void Register();

    // At most this many conversion threads live at once by default; the constructor
    // waits for a slot.
    static constexpr int kMaxRunning = 4;

protected:
    void Run() override;

private:
    const bool m_ServerFlag;
    const long long m_FileID;
    const int m_SubtitleType;
    const std::string m_SubtitlePath;
    const std::shared_ptr<CSubtitlesPending> m_Pending;
    std::atomic<bool> m_Stop{false};  // the program stops: the conversion ends
};
