#include "core/Library/Companions/ThreadProcessSubtitlesExternal.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Companions/SubtitleThreads.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/LibrarySettings.h"

namespace {

// The conversion slots: a counting semaphore whose size the settings give.
class ConversionSlots {
public:
    void SetSize(int size) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Size = size;
        m_Freed.notify_all();
    }
    void Acquire() {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Freed.wait(lock, [this] { return m_Taken < m_Size; });
        ++m_Taken;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(m_Lock);
        --m_Taken;
        m_Freed.notify_one();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Freed;
    int m_Size = CThreadProcessSubtitlesExternal::kMaxRunning;
    int m_Taken = 0;
};

ConversionSlots g_Slots;

// The language of one candidate taken from the name: a known three-letter code as
// written, or the three-letter code of a two-letter one.
std::string LanguageOf(const std::string& candidate) {
    if (candidate.size() == 3) {
        if (CDBFuncs::IsLanguageCode3(candidate)) return candidate;
        LIB_LOG(WARNING, "CThreadProcessSubtitlesExternal::GetSubtitleLanguage", "Unknown language: %s (%d)",
                candidate.c_str(), static_cast<int>(candidate.size()));
        return "";
    }
    if (candidate.size() == 2) return CDBFuncs::GetLanguageCode3(candidate);
    return "";
}

}  // namespace

CThreadProcessSubtitlesExternal::CThreadProcessSubtitlesExternal(bool serverFlag, long long fileID, int subtitleType,
                                                                 const std::string& subtitlePath,
                                                                 std::shared_ptr<CSubtitlesPending> pending)
    : m_ServerFlag(serverFlag),
      m_FileID(fileID),
      m_SubtitleType(subtitleType),
      m_SubtitlePath(subtitlePath),
      m_Pending(std::move(pending)) {
    // The search waits here while the pool is full, so one folder of many
    // subtitle files never makes more threads than the pool holds.
    g_Slots.Acquire();
    CSubtitleThreads::Enter(&m_Stop);
    if (m_Pending) m_Pending->Add(this);
}

CThreadProcessSubtitlesExternal::~CThreadProcessSubtitlesExternal() {
    // One that did not start is deleted by the search, which goes on with its connections.
    if (WasStarted()) {
        CDB::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
    }
    g_Slots.Release();
    // Last: a waiting search, or the program's stop, sees the thread gone only once
    // it holds nothing more.
    if (m_Pending) m_Pending->Remove(this);
    CSubtitleThreads::Leave(&m_Stop);
}

int CThreadProcessSubtitlesExternal::Start() {
    LIB_LOG(FINEST, "CThreadProcessSubtitlesExternal::Start", "Started subtitles processing thread");
    return StartDetached();
}

void CThreadProcessSubtitlesExternal::Register() {
    // Each video starts its conversions: fewer slots than videos at once would hold
    // their workers in the search.
    g_Slots.SetSize(std::max(kMaxRunning, CLibrarySettings::Load().VideoSlots()));
    CDBFuncs::SetExternalStarter([](bool serverFlag, long long fileID, int type, const std::string& path,
                                    const std::shared_ptr<CSubtitlesPending>& pending) {
        auto* thread = new CThreadProcessSubtitlesExternal(serverFlag, fileID, type, path, pending);
        if (thread->Start() == 0) return true;
        delete thread;
        return false;
    });
}

void CThreadProcessSubtitlesExternal::Run() {
    LIB_LOG(FINEST, "CThreadProcessSubtitlesExternal::Run", "Running subtitles processing thread");
    const std::string language = GetSubtitleLanguage(m_SubtitlePath);
    const int codePage = CDBConfig::GetDB(m_ServerFlag, false)->GetDefaultCodepage();
    CDB* db = CDB::GetDB(m_ServerFlag);
    CFFmpegHelper* ffmpeg = db->GetFFmpegHelper();
    // A conversion cut short stores nothing: the track stored before stays.
    ffmpeg->SetRunStop(&m_Stop);
    std::string converted = ffmpeg->ConvertSubtitles(m_SubtitlePath, m_SubtitleType, true, false, codePage);
    if (converted.empty() && !m_Stop.load())
        converted = ffmpeg->ConvertSubtitles(m_SubtitlePath, m_SubtitleType, true, true, codePage);
    ffmpeg->SetRunStop(nullptr);
    if (!converted.empty())
        CDBFuncs::StoreConvertedSubtitles(db, m_FileID, m_SubtitleType, language, m_SubtitlePath, converted,
                                          tsm::log::WARNING);
}

std::string CThreadProcessSubtitlesExternal::GetSubtitleLanguage(const std::string& subtitlePath) {
    std::string rest = subtitlePath;
    const size_t dot = rest.rfind('.');
    if (dot != std::string::npos) rest.resize(dot);
    std::string language;
    const size_t dash = rest.rfind('-');
    if (dash != std::string::npos && dash > 0) language = LanguageOf(rest.substr(dash + 1));
    const size_t secondDot = rest.rfind('.');
    if (language.empty() && secondDot != std::string::npos && secondDot > 0)
        language = LanguageOf(rest.substr(secondDot + 1));
    return language;
}
