#pragma once
// What the tests of the transcode threads share: the rendition fixture with a
// transcoders object registered as the process's starter, the history of every
// Transcoding row's statuses (kept by triggers in the helper file, so no status
// is missed however briefly it lasts), cheap real-time encoder lines, and looks
// at the encoders' processes in /proc.

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Transcoder/ThreadTranscoder.h"
#include "core/Transcoder/ThreadTranscoders.h"
#include "core/Transcoder/TranscoderTestSupport.h"

namespace tsm::test {

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The state letter of a process in /proc ('T' stopped, 'S' sleeping, 'R' running ...); 0 when it is gone.
inline char ProcessState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line)) return 0;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// True when no process of the group is left, zombies included.
inline bool GroupGone(int group) { return group > 0 && ::kill(-group, 0) != 0 && errno == ESRCH; }

// An encoder that writes MPEG-TS of a small picture to the output in real time
// for that long, reporting its progress as the encoder does; cheap enough for
// several to run at once on a busy machine.
inline std::vector<std::string> PacedEncoderLine(const std::string& output, int seconds = 60) {
    return {"/usr/bin/ffmpeg",
            "-nostdin",
            "-hide_banner",
            "-y",
            "-re",
            "-f",
            "lavfi",
            "-i",
            "testsrc=size=160x120:rate=10",
            "-t",
            std::to_string(seconds),
            "-c:v",
            "mpeg2video",
            "-b:v",
            "400k",
            "-flush_packets",
            "1",
            "-f",
            "mpegts",
            "file:" + output};
}

class TranscodeThreadsTest : public TranscoderTest {
protected:
    void SetUp() override {
        TranscoderTest::SetUp();
        CDBConfig::GetDB(true, false)->SetPathToTranscoders("/usr/bin/");
        transcoders = std::make_shared<CThreadTranscoders>(true, devices.get());
        CTranscodeStarter::Set(transcoders);
        CThreadTranscoder::s_DeleteRetryPauseMs = 5;
        helper = CDBHelper::GetDB(true);
        for (const char* sql :
             {"CREATE TABLE StatusLog (ID INTEGER, Status INTEGER)",
              "CREATE TRIGGER LogInsert AFTER INSERT ON Transcoding BEGIN INSERT INTO StatusLog "
              "VALUES(NEW.ID, NEW.Status); END",
              "CREATE TRIGGER LogStatus AFTER UPDATE OF Status ON Transcoding WHEN NEW.Status<>OLD.Status BEGIN "
              "INSERT INTO StatusLog VALUES(NEW.ID, NEW.Status); END",
              "CREATE TRIGGER LogDelete AFTER DELETE ON Transcoding BEGIN INSERT INTO StatusLog VALUES(OLD.ID, 0); "
              "END"})
            ASSERT_EQ(CDBFuncsSQL::SQLExecute(helper->GetConnection(), sql), SQLITE_DONE) << sql;
    }
    void TearDown() override {
        CTranscodeStarter::Set(nullptr);
        // Whatever a test left running ends before the databases go.
        transcoders->StopTranscoderThreads();
        transcoders.reset();
        CThreadTranscoder::s_DeleteRetryPauseMs = -1;
        CThreadTranscoders::s_PassIntervalMs = -1;
        CDBHelper::SetClockForTests(nullptr);
        TranscoderTest::TearDown();
    }

    // The statuses a row went through, "0" for its delete: "2 3 7 0".
    std::string History(long long id) {
        tsm::db::Statement read(helper->GetConnection(),
                                "SELECT coalesce(group_concat(Status, ' '), '') FROM (SELECT Status FROM StatusLog "
                                "WHERE ID=?1 ORDER BY ROWID)");
        return read.BindInt64(1, id).StepRow() ? read.Text(0) : std::string();
    }
    // Row ids come back once their rows are gone: a case that reuses one forgets the history first.
    void ClearHistory() { CDBFuncsSQL::SQLExecute(helper->GetConnection(), "DELETE FROM StatusLog"); }
    long long Status(long long id) {
        std::unique_ptr<CDBTranscoding> row;
        helper->GetTranscoding(id, row);
        return row ? row->Status : 0;
    }
    bool RowGone(long long id) {
        std::unique_ptr<CDBTranscoding> row;
        helper->GetTranscoding(id, row);
        return !row;
    }

    // A row of a transcode in progress, as the rendition code makes it.
    long long AddRow(const std::string& output, int fileType = 11, int origin = 1, double ageDays = 0, int status = 2,
                     long long fileID = 1) {
        CDBTranscoding row;
        row.FileID = fileID;
        row.DeviceID = 7;
        row.FileType = fileType;
        row.Origin = origin;
        row.Status = status;
        row.StartTime = tsm::OleDateTime(CDBHelper::Now().Value() - ageDays);
        row.TranscodingPath = output;
        return helper->AddTranscoding(row);
    }
    // Starts a transcode of that row directly, as the starter does.
    void StartTranscode(long long id, const std::vector<std::string>& line, const CDBForcedFile& options = {}) {
        auto* transcode = new CThreadTranscoder(true, line, id, transcoders.get(), options);
        ASSERT_EQ(transcode->Start(), 0);
    }
    // The encoder of a listed transcode, -1 when it has none (yet).
    int EncoderOf(long long id) {
        std::lock_guard<std::recursive_mutex> guard(transcoders->GetListLock());
        CThreadTranscoder* transcode = transcoders->FindTranscoderThread(id);
        return transcode ? transcode->GetEncoderProcessId() : -1;
    }
    bool Suspended(long long id) {
        std::lock_guard<std::recursive_mutex> guard(transcoders->GetListLock());
        CThreadTranscoder* transcode = transcoders->FindTranscoderThread(id);
        return transcode && transcode->IsSuspended();
    }
    // Waits until the transcode of that row runs an encoder that has written something.
    int RunningEncoder(long long id, const std::string& output) {
        int pid = -1;
        EXPECT_TRUE(WaitFor([&] { return (pid = EncoderOf(id)) > 0 && Size(output) > 0; })) << output;
        return pid;
    }
    // The process state letter of the transcode's encoder once it settled ('T' when paused).
    char SettledState(int pid, bool paused) {
        char state = 0;
        WaitFor([&] { return ((state = ProcessState(pid)) == 'T') == paused; }, 3000);
        return state;
    }

    std::shared_ptr<CThreadTranscoders> transcoders;
    CDBHelper* helper = nullptr;
};

}  // namespace tsm::test
