// The transcoders thread and the transcodes it starts: real encodes of generated
// media through the rendition code, the stop, pause and resume requests, the
// favoured transcode, the transcoding hours and the stop of the program.

#include <signal.h>
#include <sys/wait.h>

#include <iostream>

#include "core/Database/Config/DBConfig.h"
#include "core/Records/DBStreaming.h"
#include "core/Transcoder/ThreadTranscodersTestSupport.h"

namespace {

using namespace tsm::test;
using Clock = std::chrono::steady_clock;

class ThreadTranscodersTest : public TranscodeThreadsTest {
protected:
    // Asks for the video rendition of the file for renderer 7 at once, as a GET does.
    std::string Request(CDBItemFile& file) {
        const CDBDevice device = Renderer();
        CDBForcedFile settings;
        settings.QueueTranscode = false;
        CDevicesFormatChoice choice;
        CDevicesFormat* format =
            devices->FindTranscodingFormatVideo(device, file, choice, settings, false, true, false);
        EXPECT_NE(format, nullptr);
        CTranscoder transcoder(true, transcoders.get());
        return transcoder.GetFilePath(file, 41, device, *devices, format, choice, true, settings);
    }
    // A transcode of the server side of that file type, its encoder running.
    long long ServerTranscode(const std::string& output, int fileType, int& encoder) {
        std::filesystem::create_directories(transcoding);
        const long long id = AddRow(output, fileType, 1);
        StartTranscode(id, PacedEncoderLine(output));
        encoder = RunningEncoder(id, output);
        return id;
    }
    // Encoder lines for the requests from here on.
    void UseLine(std::function<std::vector<std::string>(const std::string&)> line) {
        CTranscodeCommandSource::Set([line](CTranscoder&, CDBItemFile&, const std::string& output, const CDBDevice&,
                                            CDevicesFormat&, CDevicesFormatChoice&, CDevices&,
                                            std::string*) { return line(output); });
    }
};

TEST_F(ThreadTranscodersTest, ARequestedRenditionIsPreparedRunsAndLeavesAFileThatFfprobeReads) {
    CTranscodeCommandSource::Set(nullptr);  // the transcoder's own command line
    std::unique_ptr<CDBItemFile> file = Video();
    ASSERT_TRUE(file);
    const std::string path = Request(*file);
    ASSERT_FALSE(path.empty());
    long long row = 0;
    {
        tsm::db::Statement read(helper->GetConnection(), "SELECT ID FROM StatusLog ORDER BY ROWID LIMIT 1");
        ASSERT_TRUE(read.StepRow());
        row = read.Int64(0);
    }
    ASSERT_TRUE(WaitFor([&] { return RowGone(row) && transcoders->GetTranscoderThreadCount() == 0; }, 60000));
    EXPECT_EQ(History(row), "2 3 7 0");
    auto probe = Probe(path);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), 1.0, 0.3);
    EXPECT_TRUE(db->HasForcedFile(file->ID, 7, false));
}

TEST_F(ThreadTranscodersTest, AStopRequestEndsTheEncoderAndKeepsTheForcedFormat) {
    UseLine([](const std::string& output) { return PacedEncoderLine(output); });
    std::unique_ptr<CDBItemFile> file = Video();
    ASSERT_TRUE(file);
    ASSERT_EQ(transcoders->Start(), 0);
    const std::string path = Request(*file);
    const long long id = helper->GetTranscodingID(path);
    ASSERT_GT(id, 0);
    const int encoder = RunningEncoder(id, path);
    // The progress reaches the row as the encoder reports it.
    ASSERT_TRUE(WaitFor([&] {
        std::unique_ptr<CDBTranscoding> row;
        helper->GetTranscoding(id, row);
        return row && row->CurrentDuration >= 1 && row->CurrentFps > 0 && row->CurrentBitrate > 0;
    }));
    EXPECT_EQ(Status(id), 3);
    ASSERT_TRUE(db->HasForcedFile(file->ID, 7, false));

    const auto asked = Clock::now();
    helper->SetTranscodingStatus(id, 6);  // what the desktop program writes
    ASSERT_TRUE(WaitFor([&] { return GroupGone(encoder); }, 60000));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
    // One pass comes within two seconds; the rest is the encoder's end (some 0.6 s on a
    // quiet machine). The paced encoder left alone runs a minute: the bound is half of it.
    std::cout << "[ FIGURE   ] the encoder's group went after " << took << " ms\n";
    EXPECT_LE(took, 30000) << "the encoder's group went after " << took << " ms";
    ASSERT_TRUE(WaitFor([&] { return RowGone(id) && !Exists(path); }));
    EXPECT_EQ(History(id).substr(0, 6), "2 3 6 ");
    EXPECT_TRUE(db->HasForcedFile(file->ID, 7, false));
    transcoders->Stop();
}

// Both programs run a transcoders thread over one table: a stop request on a
// transcode of the server is the server's to carry out. The desktop's pass leaves
// the row (deleting it would lose the request while the encoder runs on), and
// clears it only once it has stood unanswered for the grace time.
TEST_F(ThreadTranscodersTest, AStopRequestIsLeftToTheProgramThatRunsTheTranscode) {
    const std::string output = transcoding + "/server-run.ts";
    int encoder = 0;
    const long long id = ServerTranscode(output, 60, encoder);
    CThreadTranscoders desktop(false, devices.get());

    helper->SetTranscodingStatus(id, 6);
    desktop.ProcessQueue();
    EXPECT_EQ(Status(id), 6) << "the desktop's pass took the server's stop request";
    transcoders->ProcessQueue();
    ASSERT_TRUE(WaitFor([&] { return GroupGone(encoder); }, 60000));
    ASSERT_TRUE(WaitFor([&] { return RowGone(id) && !Exists(output); }));

    // A request that no program answers (a queued row of the server while it is not
    // running) is cleared by the desktop after the grace time.
    const long long queued = AddRow(transcoding + "/queued.ts", 11, 1, 0, 6);
    CThreadTranscoders::s_ForeignRequestGraceMs = 0;
    desktop.ProcessQueue();
    EXPECT_FALSE(RowGone(queued)) << "cleared before it had been seen once";
    desktop.ProcessQueue();
    EXPECT_TRUE(RowGone(queued));
    CThreadTranscoders::s_ForeignRequestGraceMs = -1;
}

// The same for "run this one now" (Status 8) on a paused transcode of the server: the
// desktop's pass would start the row anew (deleting the row of the paused transcode, which
// then stayed paused for good); the server resumes it.
TEST_F(ThreadTranscodersTest, AResumeRequestOnTheOtherProgramsTranscodeIsLeftToIt) {
    int encoder = 0;
    const long long id = ServerTranscode(transcoding + "/server-paused.ts", 11, encoder);
    helper->SetTranscodingStatus(id, 4);
    transcoders->ProcessQueue();
    ASSERT_EQ(SettledState(encoder, true), 'T');
    CThreadTranscoders desktop(false, devices.get());

    helper->SetTranscodingStatus(id, 8);
    desktop.ProcessQueue();
    EXPECT_EQ(Status(id), 8) << "the desktop's pass took the server's resume request";
    transcoders->ProcessQueue();
    EXPECT_NE(SettledState(encoder, false), 'T');
    EXPECT_EQ(Status(id), 3);
}

TEST_F(ThreadTranscodersTest, AKilledEncoderFailsAndTheNextRequestTranscodesAnew) {
    UseLine([](const std::string& output) { return PacedEncoderLine(output); });
    std::unique_ptr<CDBItemFile> file = Video();
    ASSERT_TRUE(file);
    const std::string path = Request(*file);
    const long long id = helper->GetTranscodingID(path);
    const int encoder = RunningEncoder(id, path);
    ASSERT_GT(encoder, 0);
    ASSERT_TRUE(WaitFor([&] { return Size(path) > 30000; }));
    ASSERT_EQ(::kill(encoder, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return RowGone(id) && transcoders->GetTranscoderThreadCount() == 0; }));
    EXPECT_EQ(History(id), "2 3 5 0");
    EXPECT_FALSE(Exists(path)) << "half a file would pass for the rendition";
    EXPECT_FALSE(db->HasForcedFile(file->ID, 7, false));

    // The next request does not find a file and makes the rendition anew.
    CTranscodeCommandSource::Set(nullptr);
    ClearHistory();
    EXPECT_EQ(Request(*file), path);
    const long long again = helper->GetTranscodingID(path);
    ASSERT_GT(again, 0);
    ASSERT_TRUE(WaitFor([&] { return RowGone(again) && transcoders->GetTranscoderThreadCount() == 0; }, 60000));
    EXPECT_EQ(History(again), "2 3 7 0");
    EXPECT_NEAR(std::atof(Probe(path)["format.duration"].c_str()), 1.0, 0.3);
}

// The processes whose command line holds the text.
std::vector<int> FindProcesses(const std::string& text) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// The process whose command line holds the text, -1 when there is none.
int FindProcess(const std::string& text) {
    const std::vector<int> found = FindProcesses(text);
    return found.empty() ? -1 : found.front();
}

TEST_F(ThreadTranscodersTest, AfterAProgramKilledMidTranscodeItsHalfFileNeverPassesForTheRendition) {
    UseLine([](const std::string& output) { return PacedEncoderLine(output); });
    std::unique_ptr<CDBItemFile> file = Video();
    ASSERT_TRUE(file);
    std::string path;
    {
        const CDBDevice device = Renderer();
        CDBForcedFile settings;
        CDevicesFormatChoice choice;
        CDevicesFormat* format =
            devices->FindTranscodingFormatVideo(device, *file, choice, settings, false, true, false);
        path = CTranscoder(true, nullptr).GetFilePath(*file, 41, device, *devices, format, choice, false, settings);
    }
    const pid_t program = ::fork();
    if (program == 0) {
        // The program: its request starts the transcode; it is killed while the encoder writes.
        std::thread([&] { Request(*file); }).join();
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const bool writing = WaitFor([&] { return Size(path) > 30000; }, 30000);
    const int encoder = FindProcess("file:" + path);
    ::kill(program, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(writing);
    ASSERT_GT(encoder, 0);
    // The encoder goes with its program: none is left to write beside the one a
    // restarted program starts.
    // Its zombie is init's to reap (which some machines' init never does).
    std::string state;
    const bool gone = WaitFor(
        [&] {
            std::ifstream stat("/proc/" + std::to_string(encoder) + "/stat");
            std::getline(stat, state);
            const size_t close = state.rfind(')');
            return GroupGone(encoder) || (close != std::string::npos && state.compare(close, 3, ") Z") == 0);
        },
        1000);
    if (!gone) ::kill(-encoder, SIGKILL);
    EXPECT_TRUE(gone) << "the encoder outlived its program: " << state;
    ASSERT_TRUE(Exists(path));

    // The program starts again: its first open drops the unfinished row and its output.
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBHelper::ForgetFirstOpenForTests();
    db = CDB::GetDB(true);
    helper = CDBHelper::GetDB(true);
    EXPECT_EQ(helper->GetTranscodingID(path), 0);
    EXPECT_FALSE(Exists(path));

    CTranscodeCommandSource::Set(nullptr);
    ClearHistory();
    EXPECT_EQ(Request(*file), path);
    const long long again = helper->GetTranscodingID(path);
    ASSERT_GT(again, 0);
    EXPECT_LE(FindProcesses("file:" + path).size(), 1u) << "one encoder after the restart";
    ASSERT_TRUE(WaitFor([&] { return RowGone(again) && transcoders->GetTranscoderThreadCount() == 0; }, 60000));
    EXPECT_EQ(History(again), "2 3 7 0");
    EXPECT_NEAR(std::atof(Probe(path)["format.duration"].c_str()), 1.0, 0.3);
}

TEST_F(ThreadTranscodersTest, OneVideoTranscodeIsFavouredAndOnlyVideoIsEverPaused) {
    struct Run {
        const char* what;
        int type;
        double ageDays;
        long long id = 0;
        int pid = 0;
    } runs[] = {
        {"oldest video", 11, 0.010}, {"newer video", 11, 0.005}, {"music", 10, 0.001},
        {"online", 50, 0.001},       {"live", 60, 0.001},
    };
    for (Run& run : runs) {
        const std::string output = transcoding + "/favour-" + std::to_string(run.type) + "-" +
                                   std::to_string(static_cast<int>(run.ageDays * 1000)) + ".ts";
        std::filesystem::create_directories(transcoding);
        run.id = AddRow(output, run.type, 1, run.ageDays);
        StartTranscode(run.id, PacedEncoderLine(output));
        run.pid = RunningEncoder(run.id, output);
    }
    Run &oldest = runs[0], &newer = runs[1], &music = runs[2];
    auto expectStates = [&](const std::map<long long, std::pair<char, int>>& expected) {
        for (const Run& run : runs) {
            SCOPED_TRACE(run.what);
            const auto& [paused, status] = expected.at(run.id);
            const char state = SettledState(run.pid, paused == 'T');
            EXPECT_EQ(state == 'T', paused == 'T');
            EXPECT_EQ(Suspended(run.id), paused == 'T');
            EXPECT_EQ(Status(run.id), status);
        }
    };

    // Nothing streamed: the oldest video runs, the newer one waits; the others go on.
    transcoders->ProcessQueue();
    expectStates({{oldest.id, {'R', 3}},
                  {newer.id, {'T', 4}},
                  {music.id, {'R', 3}},
                  {runs[3].id, {'R', 3}},
                  {runs[4].id, {'R', 3}}});

    // A renderer streams the newer one: it takes the turn.
    CDBStreaming streaming;
    streaming.FileID = 2;
    streaming.DeviceID = 7;
    streaming.TranscodingID = newer.id;
    streaming.LastSent = CDBHelper::Now();
    helper->AddStreaming(streaming);
    transcoders->ProcessQueue();
    expectStates({{oldest.id, {'T', 4}},
                  {newer.id, {'R', 3}},
                  {music.id, {'R', 3}},
                  {runs[3].id, {'R', 3}},
                  {runs[4].id, {'R', 3}}});

    // The desktop program pauses the music and asks the oldest video to run now.
    helper->SetTranscodingStatus(music.id, 4);
    helper->SetTranscodingStatus(oldest.id, 8);
    transcoders->ProcessQueue();
    EXPECT_EQ(SettledState(music.pid, true), 'T');
    EXPECT_EQ(SettledState(oldest.pid, false) == 'T', false);
    EXPECT_EQ(Status(oldest.id), 3);
    EXPECT_EQ(SettledState(newer.pid, true), 'T');
    EXPECT_EQ(Status(newer.id), 4);
}

TEST_F(ThreadTranscodersTest, AResumeRequestOnAQueuedRowPausesTheRunningTranscodeAndStartsTheRequestedOne) {
    UseLine([](const std::string& output) { return PacedEncoderLine(output); });
    const std::string running = transcoding + "/running.ts";
    std::filesystem::create_directories(transcoding);
    const long long first = AddRow(running, 11, 1, 0.0, 2, 999);
    StartTranscode(first, PacedEncoderLine(running));
    const int firstEncoder = RunningEncoder(first, running);

    // A queued request of a library video for a known renderer, then "run this one now".
    std::unique_ptr<CDBItemFile> file = Video();
    ASSERT_TRUE(file);
    CDBDevice renderer = Renderer();
    renderer.ID = 0;
    renderer.IPAddress = "192.168.0.9";
    renderer.MACAddress = "02:00:00:00:00:09";
    const long long deviceID = CDBConfig::GetDB(true, false)->AddDevice(renderer);
    ASSERT_GT(deviceID, 0);
    CDBTranscoding queued;
    queued.FileID = file->ID;
    queued.DeviceID = deviceID;
    queued.FileType = 11;
    queued.Origin = 2;
    queued.Status = 8;
    queued.StartTime = CDBHelper::Now();
    queued.TranscodingPath = transcoding + "/queued-name-is-made-anew";
    const long long request = helper->AddTranscoding(queued);

    transcoders->ProcessQueue();
    EXPECT_EQ(SettledState(firstEncoder, true), 'T');
    EXPECT_EQ(Status(first), 4);
    // The queued row went; the start made a row of its own (which takes the freed id).
    EXPECT_EQ(History(request).substr(0, 4), "8 0 ");
    long long started = 0;
    {
        tsm::db::Statement read(helper->GetConnection(), "SELECT ID, TranscodingPath FROM Transcoding WHERE FileID=?1");
        ASSERT_TRUE(read.BindInt64(1, file->ID).StepRow());
        started = read.Int64(0);
        const int encoder = RunningEncoder(started, read.Text(1));
        EXPECT_NE(SettledState(encoder, false), 'T');
    }
    EXPECT_EQ(Status(started), 3);
}

TEST_F(ThreadTranscodersTest, QueuedTranscodesStartOnlyWithinTheTranscodingHoursOneAPass) {
    auto at = [](int hour, int minute) { return tsm::OleDateTime(2026, 12, 14, hour, minute, 0); };
    struct Case {
        int fromHour, fromMinute, toHour, toMinute;  // -1: no window
        int hour, minute;
        bool starts;
    } cases[] = {
        {-1, 0, -1, 0, 12, 0, true}, {22, 0, 6, 0, 23, 0, true}, {22, 0, 6, 0, 3, 0, true},
        {22, 0, 6, 0, 12, 0, false}, {1, 0, 5, 0, 4, 59, true},  {1, 0, 5, 0, 5, 1, false},
        {1, 0, 5, 0, 0, 59, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromHour) + "-" + std::to_string(c.toHour) + " at " + std::to_string(c.hour) +
                     ":" + std::to_string(c.minute));
        const bool window = c.fromHour >= 0;
        CDBConfig::GetDB(true, false)
            ->SetTranscodingHours(window, tsm::OleDateTime(1899, 12, 30, window ? c.fromHour : 0, c.fromMinute, 0),
                                  tsm::OleDateTime(1899, 12, 30, window ? c.toHour : 0, c.toMinute, 0));
        CDBHelper::SetClockForTests([&] { return at(c.hour, c.minute); });
        // Two queued rows for a renderer that is gone: a start takes the row and finds nothing to run.
        const long long older = AddRow("/nowhere/a.ts", 11, 2, 0.01, 1);
        const long long newer = AddRow("/nowhere/b.ts", 11, 2, 0.0, 1);
        tsm::log::Capture capture("TSMM");
        transcoders->ProcessQueue();
        EXPECT_EQ(RowGone(older), c.starts);
        EXPECT_FALSE(RowGone(newer)) << "one start a pass";
        EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Device not found in DB with ID: 7"), c.starts ? 1 : 0);
        helper->DeleteTranscoding(older);
        helper->DeleteTranscoding(newer);
    }
    // Nothing queued starts while a transcode is in progress.
    CDBHelper::SetClockForTests(nullptr);
    CDBConfig::GetDB(true, false)->SetTranscodingHours(false, {}, {});
    const long long busy = AddRow("/nowhere/busy.ts", 11, 1, 0.0, 3);
    const long long waiting = AddRow("/nowhere/waiting.ts", 11, 2, 0.0, 1);
    transcoders->ProcessQueue();
    EXPECT_FALSE(RowGone(waiting));
    helper->DeleteTranscoding(busy);
    transcoders->ProcessQueue();
    EXPECT_TRUE(RowGone(waiting));
}

TEST_F(ThreadTranscodersTest, StoppingTheThreadEndsEveryTranscodeAndRefusesNewOnes) {
    std::filesystem::create_directories(transcoding);
    CDBForcedFile options;
    options.FileID = 3;
    options.DeviceID = 7;
    options.ContainerID = "ts";
    db->AddForcedFile(options);
    std::vector<std::pair<long long, int>> encoders;
    std::vector<std::string> outputs;
    for (int i = 0; i < 2; ++i) {
        outputs.push_back(transcoding + "/stop" + std::to_string(i) + ".ts");
        const long long id = AddRow(outputs.back());
        StartTranscode(id, PacedEncoderLine(outputs.back()), options);
        encoders.emplace_back(id, RunningEncoder(id, outputs.back()));
    }
    {
        // One of them paused: the stop must continue it to let it end.
        std::lock_guard<std::recursive_mutex> guard(transcoders->GetListLock());
        transcoders->FindTranscoderThread(encoders[1].first)->SuspendTranscode();
    }
    ASSERT_EQ(transcoders->Start(), 0);
    const auto asked = Clock::now();
    transcoders->Stop();
    // The paced encoders left alone run a minute.
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(30));
    EXPECT_EQ(transcoders->GetTranscoderThreadCount(), 0u);
    for (const auto& [id, pid] : encoders) {
        EXPECT_TRUE(WaitFor([&] { return GroupGone(pid); }, 3000));
        EXPECT_TRUE(RowGone(id));
    }
    for (const std::string& output : outputs) EXPECT_FALSE(Exists(output));
    EXPECT_TRUE(db->HasForcedFile(3, 7, false));

    // A request that comes after the stop leaves neither a row nor an empty file.
    const std::string late = transcoding + "/late.ts";
    std::ofstream(late) << "";
    const long long id = AddRow(late);
    transcoders->Start(CTranscodeStart{true, PacedEncoderLine(late), id, transcoders.get(), options, {}});
    EXPECT_TRUE(RowGone(id));
    EXPECT_FALSE(Exists(late));
    EXPECT_EQ(transcoders->GetTranscoderThreadCount(), 0u);
}

}  // namespace
