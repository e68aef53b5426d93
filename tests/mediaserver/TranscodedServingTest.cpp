// Renditions through the resource dispatcher, from a peer namespace: encoded
// video and audio read by curl while the encoder still writes them, converted
// pictures and thumbnails, a captured live stream fed while it is read, two
// first requests meeting on one rendition, and a real player seeking with a
// byte range. Encoders run in real time here, so that a request meets its
// rendition half written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MediaServingFixture.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Streaming/DBGrowingBufferStreamUDP.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/ThreadTranscoders.h"
#include "core/Transcoder/TranscodeCommandSource.h"
#include "core/Transcoder/TranscodeStarter.h"
#include "core/Transcoder/Transcoder.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/UdpSocket.h"
#include "support/NetNamespace.h"

namespace tsm::test {
namespace {

// A renderer that is served a rendition as soon as a little of it is written.
constexpr const char* kQuick = "quickua";

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

long long FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

double Number(const std::map<std::string, std::string>& probe, const std::string& key) {
    const auto found = probe.find(key);
    return found == probe.end() ? -1 : std::atof(found->second.c_str());
}
std::string Text(const std::map<std::string, std::string>& probe, const std::string& key) {
    const auto found = probe.find(key);
    return found == probe.end() ? "<none>" : found->second;
}

// The codec of the first audio or video stream: a program stream starts with its navigation packets.
std::string MediaCodec(const std::map<std::string, std::string>& probe) {
    for (int i = 0; i < 8; ++i) {
        const std::string stream = "streams.stream." + std::to_string(i) + ".";
        const std::string type = Text(probe, stream + "codec_type");
        if (type == "video" || type == "audio") return Text(probe, stream + "codec_name");
    }
    return "<none>";
}

// The first bytes of a file of /proc; empty when the process has gone meanwhile.
std::string ProcText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// This test's child processes whose command line holds the text, by id.
std::set<int> ProcessesWith(const std::string& text) {
    std::set<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ProcText(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        int parent = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1 ||
            parent != ::getpid())
            continue;
        std::string line = ProcText(entry.path().string() + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos) found.insert(std::stoi(name));
    }
    return found;
}

class TranscodedServingTest : public MediaServingFixture {
protected:
    void SetUp() override {
        MediaServingFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CDBConfig* config = CDBConfig::GetDB(true, false);
        config->SetPathToTranscoding(m_Data.Path() + "Transcoding");
        config->SetPathToTranscoders("/usr/bin/");
        m_Transcoders = std::make_shared<CThreadTranscoders>(true, m_Host->GetDevices());
        CTranscodeStarter::Set(m_Transcoders);
        // The encoder line the renderer gets, reading its input in real time.
        CTranscodeCommandSource::Set([](CTranscoder& transcoder, CDBItemFile& file, const std::string& output,
                                        const CDBDevice& device, CDevicesFormat& format, CDevicesFormatChoice& choice,
                                        CDevices& devices, std::string* subtitle) {
            std::vector<std::string> line =
                transcoder.BuildCommandLine(file, output, device, format, choice, devices, subtitle);
            const auto input = std::find(line.begin(), line.end(), "-i");
            if (input != line.end()) line.insert(input, "-re");
            // The encoder keeps up to 256 KiB before its first write, more than these
            // short renditions hold: written at once, their growth can be watched.
            if (!line.empty()) line.insert(line.end() - 1, {"-flush_packets", "1"});
            return line;
        });
        // Every Transcoding row ever made, however briefly it lived.
        for (const char* sql : {"CREATE TABLE Claims (Path TEXT)",
                                "CREATE TRIGGER Claim AFTER INSERT ON Transcoding BEGIN INSERT INTO Claims "
                                "VALUES(NEW.TranscodingPath); END"})
            ASSERT_EQ(CDBFuncsSQL::SQLExecute(CDBHelper::GetDB(true)->GetConnection(), sql), SQLITE_DONE) << sql;
    }
    void TearDown() override {
        CTranscodeCommandSource::Set({});
        CTranscodeStarter::Set(nullptr);
        if (m_Transcoders) m_Transcoders->StopTranscoderThreads();
        m_Transcoders.reset();
        CDBGrowingBufferStreamUDP::s_ReceiveTimeoutMs = -1;
        CFFmpegHelper::s_VideoCaptureFormat = "video4linux2";
        MediaServingFixture::TearDown();
    }

    std::string HelperText(const std::string& sql) {
        tsm::db::Statement read(CDBHelper::GetDB(true)->GetConnection(), sql.c_str());
        return read.StepRow() ? read.Text(0) : std::string();
    }

    // A GET with curl in the background, its body written as it comes.
    struct Download {
        std::string body;
        std::thread thread;
        ProcessResult result;
        std::atomic<bool> finished{false};
        void Join() {
            if (thread.joinable()) thread.join();
        }
        ~Download() { Join(); }
    };
    void Start(Download& download, const std::string& path, const std::string& agent, int seconds = 40) {
        download.body = m_Data.Path() + "body-" + std::to_string(++m_Downloads);
        std::vector<std::string> curl =
            m_Peer->Exec({"curl", "-s", "-N", "--max-time", std::to_string(seconds), "-A", agent, "-D",
                          download.body + ".headers", "-o", download.body, Url(path)});
        download.thread = std::thread([&download, curl, seconds] {
            download.result = RunProcess(curl, seconds * 1000 + 10000);
            download.finished = true;
        });
    }

    std::shared_ptr<CThreadTranscoders> m_Transcoders;
    int m_Downloads = 0;
};

// Encoded kinds: the request is answered once a little is written, and curl
// keeps reading while the encoder writes; the body is then the whole rendition.
TEST_F(TranscodedServingTest, EncodedRenditionsAreReadToTheirEndWhileTheyGrow) {
    Request(Id(m_Song, 10), kQuick, {}, true);  // the renderer's row exists from here on
    struct Case {
        long long file;
        int kind;
        std::string forced;  // the container the renderer's row for the file asks for
        std::string format;  // as ffprobe names it
        std::string codec;
        double seconds;
    };
    // Long enough that the encoded track passes the size below which a run counts as failed.
    const std::string track = MediaFixture("serve-long.mp3", {"-f", "lavfi", "-i", "sine=frequency=440", "-t", "3"});
    const long long song = Add(track, "long.mp3", m_DB->GetFolderIDBySubtype(3));
    const long long forced = Add(m_Media.Path() + "clip.mkv", "forced.mkv", m_DB->GetFolderIDBySubtype(1));
    ASSERT_GT(song, 0);
    ASSERT_GT(forced, 0);
    const Case cases[] = {{m_Clip, 41, "", "mpegts", "h264", 3.0},
                          {forced, 41, "ps_mpeg2", "mpeg", "mpeg2video", 3.0},
                          {song, 40, "", "mp3", "mp3", 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Id(c.file, c.kind));
        if (!c.forced.empty()) {
            std::unique_ptr<CDBDevice> renderer;
            ASSERT_TRUE(CDBConfig::GetDB(true, false)->GetDeviceByIP(m_Peer->PeerAddress(), renderer) && renderer);
            CDBForcedFile choice;
            choice.FileID = c.file;
            choice.DeviceID = renderer->ID;
            choice.ContainerID = c.forced;
            m_DB->AddForcedFile(choice);
        }
        // A HEAD names the rendition without making it, and announces no length, as
        // the GET of a rendition being written does.
        const long long claims = CountRows("SELECT COUNT(*) FROM Claims");
        const Reply head = Request(Id(c.file, c.kind), kQuick, {}, true);
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.Field("Content-Length"), "<none>");
        EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Claims"), claims);
        Download download;
        Start(download, Id(c.file, c.kind), kQuick);
        const std::string claim = "SELECT TranscodingPath FROM Transcoding WHERE FileID=" + std::to_string(c.file);
        std::string output;
        // Both waits end with the download at the latest: on a loaded machine the
        // encoder may take long to start, but the answer must still come while it writes.
        ASSERT_TRUE(WaitFor([&] { return !(output = HelperText(claim)).empty() || download.finished; }, 60000));
        ASSERT_FALSE(output.empty()) << "no encoder row before the download ended: " << download.result.output;
        // Bytes reach the renderer while the encoder still holds its row.
        bool servedWhileWriting = false;
        WaitFor(
            [&] {
                servedWhileWriting = FileSize(download.body) > 0 && !HelperText(claim).empty();
                return servedWhileWriting || download.finished;
            },
            60000);
        EXPECT_TRUE(servedWhileWriting);
        download.Join();
        EXPECT_TRUE(HelperText(claim).empty()) << "the encoder did not end";
        const std::vector<Reply> got = ParseHeaderDump(ReadAll(download.body + ".headers"));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].status, 200);
        for (const char* name : {"Content-Type", "Content-Length", "Accept-Ranges", "TransferMode.DLNA.ORG"})
            EXPECT_EQ(got[0].Field(name), head.Field(name)) << name;
        const std::string body = ReadAll(download.body);
        EXPECT_GT(body.size(), 1000u) << download.result.output;
        EXPECT_TRUE(body == ReadAll(output)) << body.size() << " of " << FileSize(output);
        const auto probe = Probe(download.body);
        EXPECT_EQ(Text(probe, "format.format_name"), c.format);
        EXPECT_EQ(MediaCodec(probe), c.codec);
        EXPECT_NEAR(Number(probe, "format.duration"), c.seconds, 0.5);
    }
}

// The format a renderer's ForcedFile row names holds for online and captured files
// as for any other: the answer's type is the one the same row gives an ordinary
// file of that kind.
TEST_F(TranscodedServingTest, AChosenFormatHoldsForOnlineAndCapturedFilesToo) {
    Request(Id(m_Song, 10), "plainua", {}, true);  // the renderer's row exists from here on
    std::unique_ptr<CDBDevice> renderer;
    ASSERT_TRUE(CDBConfig::GetDB(true, false)->GetDeviceByIP(m_Peer->PeerAddress(), renderer) && renderer);
    const auto choose = [&](long long file, const char* format) {
        CDBForcedFile choice;
        choice.FileID = file;
        choice.DeviceID = renderer->ID;
        choice.ContainerID = format;
        m_DB->AddForcedFile(choice);
    };
    struct Case {
        const char* name;
        long long ordinary;  // a file of the kind's own type
        std::string source, copy;
        int type, subtype, kind;
        const char* format;
    } cases[] = {{"captured", m_Clip, m_Media.Path() + "clip.mkv", "captured.mkv", 60, 0, 41, "mp4_720p"},
                 {"online", m_Song, m_Media.Path() + "song.mp3", "radio.mp3", 50, 18, 40, "lpcm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long long file = Add(c.source, c.copy, m_DB->GetFolderIDBySubtype(c.kind == 41 ? 1 : 3));
        ASSERT_GT(file, 0);
        tsm::db::Statement make(m_DB->GetConnection(), "UPDATE Files SET Type=?1, Subtype=?2 WHERE ID=?3");
        make.BindInt(1, c.type).BindInt(2, c.subtype).BindInt64(3, file);
        ASSERT_TRUE(make.StepDone());
        const std::string before = Request(Id(file, c.kind), "plainua", {}, true).Field("Content-Type");
        choose(c.ordinary, c.format);
        choose(file, c.format);
        const std::string chosen = Request(Id(c.ordinary, c.kind), "plainua", {}, true).Field("Content-Type");
        EXPECT_NE(chosen, before) << "the chosen format must show in the answer";
        EXPECT_EQ(Request(Id(file, c.kind), "plainua", {}, true).Field("Content-Type"), chosen);
    }
}

// Pictures are converted before the answer: a picture for the renderer, and the
// stored thumbnail of a video asked for by the query a renderer uses for album art.
TEST_F(TranscodedServingTest, PicturesAndThumbnailsAreConvertedForTheRenderer) {
    const std::string png = ReadAll(m_Media.Path() + "photo.png");
    const long long thumbnail =
        m_DB->AddThumbnailImage(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()), 1);
    ASSERT_GT(thumbnail, 0);
    tsm::db::Statement set(m_DB->GetConnection(), "UPDATE Files SET ThumbnailID=?1 WHERE ID=?2");
    set.BindInt64(1, thumbnail).BindInt64(2, m_Clip);
    ASSERT_TRUE(set.StepDone());
    for (const std::string& path : {Id(m_Picture, 42), Id(m_Clip, 11) + "?albumArt=true", Id(m_Clip, 13)}) {
        const Reply reply = Request(path, "plainua");
        EXPECT_EQ(reply.status, 200) << path << reply.output;
        EXPECT_EQ(reply.Field("Content-Type"), "image/jpeg") << path;
        EXPECT_EQ(reply.Field("TransferMode.DLNA.ORG"), "Interactive") << path;
        const std::string file = m_Data.Path() + "picture.jpg";
        std::ofstream(file, std::ios::binary) << reply.body;
        const auto probe = Probe(file);
        EXPECT_EQ(Text(probe, "streams.stream.0.codec_name"), "mjpeg") << path;
        EXPECT_EQ(Text(probe, "streams.stream.0.width"), "64") << path;
    }
    // Thumbnails are not streamed to a renderer: no Streaming row is written for them.
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Streaming WHERE FileID=" + std::to_string(m_Clip)), 0);
}

// A captured stream is read from the datagrams its encoder sends to this
// machine, as they come, until the encoder's empty datagram ends it.
TEST_F(TranscodedServingTest, CapturedStreamIsServedAsItIsFed) {
    const std::string capture = MediaFixture(
        "serve-live.ts", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "mpeg2video"});
    ASSERT_FALSE(capture.empty());
    const std::string sent = ReadAll(capture);
    constexpr int kUdpPort = 47210;
    const long long live = Add(capture, "live.ts", m_DB->GetFolderIDBySubtype(1));
    ASSERT_GT(live, 0);
    tsm::db::Statement make(m_DB->GetConnection(), "UPDATE Files SET Type=60, Path=?1 WHERE ID=?2");
    make.BindText(1, "127.0.0.1:" + std::to_string(kUdpPort)).BindInt64(2, live);
    ASSERT_TRUE(make.StepDone());
    CDBGrowingBufferStreamUDP::s_ReceiveTimeoutMs = 10000;

    Download download;
    Start(download, Id(live, 60), "plainua");
    // The encoder sends once the server listens: datagrams before that would be lost.
    char bound[32];
    std::snprintf(bound, sizeof bound, "0100007F:%04X", kUdpPort);
    ASSERT_TRUE(WaitFor([&] { return ReadAll("/proc/net/udp").find(bound) != std::string::npos; }, 60000));
    upnp::UdpSocket encoder;
    ASSERT_EQ(encoder.Bind("127.0.0.1", 0, false), kResultSuccess);
    constexpr size_t kDatagram = 7 * 188;
    for (size_t offset = 0, count = 0; offset < sent.size(); offset += kDatagram, ++count) {
        ASSERT_EQ(encoder.SendTo(std::string_view(sent).substr(offset, kDatagram), "127.0.0.1", kUdpPort),
                  kResultSuccess);
        // A live encoder's pace; the body is read meanwhile.
        if (count % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (count == 40) {
            EXPECT_TRUE(WaitFor([&] { return FileSize(download.body) > 0; }, 60000));
        }
    }
    ASSERT_EQ(encoder.SendTo("", "127.0.0.1", kUdpPort), kResultSuccess);
    download.Join();
    EXPECT_TRUE(ReadAll(download.body) == sent)
        << FileSize(download.body) << " of " << sent.size() << " " << download.result.output;
    const auto probe = Probe(download.body);
    EXPECT_EQ(Text(probe, "streams.stream.0.codec_name"), "mpeg2video");
    EXPECT_NEAR(Number(probe, "format.duration"), 2.0, 0.5);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Streaming WHERE FileID=" + std::to_string(live)), 1);
}

// A capture device asked for as the renderer's transcode: the request starts
// the live encoder (test sources in place of the devices), and the body is what
// it sends, read until the renderer goes.
TEST_F(TranscodedServingTest, CapturedSourceIsEncodedLiveForTheRenderer) {
    CFFmpegHelper::s_VideoCaptureFormat = "lavfi";
    const long long live = Add(m_Media.Path() + "clip.mkv", "camera.mkv", m_DB->GetFolderIDBySubtype(1));
    ASSERT_GT(live, 0);
    const std::string address = "127.0.0.1:47220";
    tsm::db::Statement make(m_DB->GetConnection(),
                            "UPDATE Files SET Type=60, Subtype=19, Path=?1, FileName=?2 WHERE ID=?3");
    make.BindText(1, address).BindText(2, "testsrc=size=160x120:rate=25").BindInt64(3, live);
    ASSERT_TRUE(make.StepDone());
    // A loaded machine may take seconds to start the encoder.
    CDBGrowingBufferStreamUDP::s_ReceiveTimeoutMs = 30000;

    // The renderer reads until the body has begun, then goes.
    const std::string body = m_Data.Path() + "captured";
    {
        tsm::test::PeerProcess renderer(
            m_Peer->Exec({"curl", "-s", "-N", "--max-time", "90", "-A", "plainua", "-o", body, Url(Id(live, 41))}));
        ASSERT_TRUE(renderer.Started());
        EXPECT_TRUE(WaitFor([&] { return FileSize(body) > 10000; }, 60000)) << FileSize(body);
        EXPECT_EQ(ProcessesWith("udp://" + address).size(), 1u);
        EXPECT_EQ(HelperText("SELECT Path FROM Claims"), address);
        renderer.Stop();
    }
    const auto probe = Probe(body);
    EXPECT_EQ(Text(probe, "format.format_name"), "mpegts");
    EXPECT_EQ(MediaCodec(probe), "h264");
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Streaming WHERE FileID=" + std::to_string(live)), 1);
}

// Two renderers' first requests meet on one missing rendition: one encoder
// makes it, and both read it whole.
TEST_F(TranscodedServingTest, TwoFirstRequestsAtOnceShareOneEncoder) {
    // One renderer: its row is made before the two requests meet.
    Request(Id(m_Song, 10), kQuick, {}, true);
    // Only this test's encoders write into its transcoding folder.
    const std::string folder = m_Data.Path() + "Transcoding/";
    std::set<int> encoders;
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done) {
            for (int pid : ProcessesWith(folder)) encoders.insert(pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Download first, second;
    Start(first, Id(m_Clip, 41), kQuick);
    Start(second, Id(m_Clip, 41), kQuick);
    first.Join();
    second.Join();
    done = true;
    watch.join();

    EXPECT_EQ(encoders.size(), 1u);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Claims"), 1);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Streaming WHERE FileID=" + std::to_string(m_Clip)), 1);
    const std::string output = HelperText("SELECT Path FROM Claims");
    const std::string body = ReadAll(first.body);
    EXPECT_GT(body.size(), 1000u) << first.result.output;
    EXPECT_TRUE(body == ReadAll(second.body)) << body.size() << " and " << FileSize(second.body);
    EXPECT_TRUE(body == ReadAll(output)) << body.size() << " of " << FileSize(output);
    EXPECT_NEAR(Number(Probe(second.body), "format.duration"), 3.0, 0.5);
}

// An encoder that dies while a renderer reads its rendition: the answer, which has
// no length, ends with a reset, so that the player sees an error, not a whole file.
TEST_F(TranscodedServingTest, AKilledEncoderEndsTheAnswerWithAnError) {
    Request(Id(m_Song, 10), kQuick, {}, true);  // the renderer's row exists from here on
    const std::string folder = m_Data.Path() + "Transcoding/";
    Download download;
    Start(download, Id(m_Clip, 41), kQuick, 20);
    std::set<int> encoders;
    ASSERT_TRUE(WaitFor(
        [&] {
            encoders = ProcessesWith(folder);
            return (!encoders.empty() && FileSize(download.body) > 0) || download.finished;
        },
        20000));
    ASSERT_FALSE(download.finished) << download.result.output;
    ASSERT_EQ(encoders.size(), 1u);
    ASSERT_EQ(::kill(*encoders.begin(), SIGKILL), 0);
    download.Join();
    EXPECT_NE(download.result.exitCode, 0) << "curl took the cut rendition for whole: " << download.result.output;
    EXPECT_TRUE(WaitFor([&] { return HelperText("SELECT COUNT(*) FROM Transcoding") == "0"; }, 60000));
}

// A real player started at a time into a film: it finds that time's place
// through the file's index and asks for it with a byte range. Its read-ahead is
// kept small, as a renderer's is, so that the seek goes to the server. VLC
// refuses to run as root.
TEST_F(TranscodedServingTest, PlayerStartingLaterAsksForARange) {
    if (!std::filesystem::exists("/usr/bin/cvlc")) {
        GTEST_SKIP() << "vlc is not installed (vlc-bin, vlc-plugin-base)";
    }
    // Six seconds of noise, so that each second takes its share of the bytes.
    const std::string source =
        MediaFixture("serve-film.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "6", "-vf",
                                        "noise=alls=40:allf=t", "-c:v", "mpeg4", "-q:v", "4"});
    const long long film = Add(source, "film.mkv", m_DB->GetFolderIDBySubtype(1));
    ASSERT_GT(film, 0);
    const double size = static_cast<double>(FileSize(source));
    log::Capture log;
    const ProcessResult play = RunProcess(m_Peer->Exec({"timeout",
                                                        "40",
                                                        "setpriv",
                                                        "--reuid=nobody",
                                                        "--regid=nogroup",
                                                        "--clear-groups",
                                                        "cvlc",
                                                        "--intf",
                                                        "dummy",
                                                        "--vout",
                                                        "dummy",
                                                        "--aout",
                                                        "dummy",
                                                        "--prefetch-buffer-size=256",
                                                        "--prefetch-read-size=65536",
                                                        "--play-and-exit",
                                                        "--run-time",
                                                        "2",
                                                        "--start-time",
                                                        "4",
                                                        Url(Id(film, 11))}),
                                          50000);
    EXPECT_EQ(play.exitCode, 0) << play.output;
    // The ranges the server was asked for, by where they start in the film.
    std::vector<double> starts;
    for (const log::Record& record : log.Records()) {
        unsigned long long start = 0;
        if (std::sscanf(record.message.c_str(), "final range: start=%llu", &start) == 1)
            starts.push_back(static_cast<double>(start) / size);
    }
    // Four seconds of six are two thirds in; the index at the end is past nine tenths.
    EXPECT_TRUE(std::any_of(starts.begin(), starts.end(), [](double start) { return start > 0.5 && start < 0.9; }))
        << starts.size() << " ranges\n"
        << play.output;
}

}  // namespace
}  // namespace tsm::test
