// Live captured streams: the encoder started once per address, sending UDP
// packets that ffprobe reads back, all inside a private network namespace. The
// capture devices are ffmpeg's test sources here.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Transcoder/TranscodeStarter.h"
#include "core/Transcoder/TranscoderCommandTestSupport.h"
#include "support/NetNamespace.h"

using tsm::test::Arguments;
using tsm::test::Contains;
using tsm::test::Join;
using tsm::test::StreamID;

namespace {

// Keeps what it was asked to start; runs it when told to.
class RecordingStarter : public CTranscodeStarter {
public:
    // A plain copy of one start request, so a test can look at the command line, row ID and
    // settings after GetStream has returned.
    struct Started {
        bool server;
        Arguments arguments;
        long long id;
        CDBForcedFile settings;
    };
    // Starts no process: the command line is moved out of the request and recorded. A test that
    // wants a running encoder launches the recorded arguments itself.
    void Start(CTranscodeStart start) override {
        started.push_back({start.Server, std::move(start.CommandLine), start.TranscodingID, start.Settings});
    }
    std::vector<Started> started;
};

// A free UDP port of the namespace's loopback.
int FreePort() {
    // The address keeps port 0, which makes bind pick an unused port, and getsockname then reads
    // which one it was. The socket is closed again so that the number can be handed to an encoder;
    // nothing holds the port after the return.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The kernel reports the port in network byte order, so it is swapped before it goes into
    // address text.
    return ntohs(address.sin_port);
}

class TranscoderStreamTest : public tsm::test::TranscoderCommandTest {
protected:
    void SetUp() override {
        TSM_REQUIRE_PRIVATE_NETWORK();
        TranscoderCommandTest::SetUp();
        // The starter and both capture formats are static, shared by the whole process. Each one
        // changed here has to be put back in TearDown, or later tests would inherit it.
        CTranscodeStarter::Set(starter);
        // With lavfi as the input format, ffmpeg reads a device name as a filter description, so
        // "testsrc=..." yields generated pictures and "sine=..." a generated tone without
        // hardware.
        CFFmpegHelper::s_VideoCaptureFormat = "lavfi";
        CFFmpegHelper::s_AudioCaptureFormat = "lavfi";
    }
    void TearDown() override {
        CTranscodeStarter::Set(nullptr);
        CFFmpegHelper::s_VideoCaptureFormat = "video4linux2";
        CFFmpegHelper::s_AudioCaptureFormat = "alsa";
        TranscoderCommandTest::TearDown();
    }
    // Builds the library item of a live capture. The devices string holds the video source, a '*'
    // and the audio source; a string without '*' names one source only.
    std::unique_ptr<CDBItemFile> Capture(const std::string& address, const std::string& devices) {
        auto file = Renamed(CDBItemFile(), address);
        file->ID = 77;
        file->Type = 60;
        file->Subtype = 19;
        file->Title = "Camera";
        file->FileName = devices;
        file->Duration = 160000000000LL;
        return file;
    }
    // The size differs on purpose from the 320x240 test source, so a probe that reports 320x180
    // proves the choice was applied. The frame rate is in thousandths: 25000 becomes "-r 25.00" on
    // the command line.
    static CDevicesFormatChoice Choice() {
        CDevicesFormatChoice choice;
        choice.Video.Codec = "h264";
        choice.Video.Bitrate = 1000000;
        choice.Video.Framerate = 25000;
        choice.Video.Level = 31;
        choice.Video.Width = 320;
        choice.Video.Height = 180;
        choice.Video.AspectRatio = 1;
        choice.Video.Copy = true;  // never consulted live
        choice.Audio.Codec = "mp2";
        choice.Audio.Bitrate = 128000;
        choice.Audio.Samplerate = 48000;
        choice.Audio.Channels = 2;
        return choice;
    }
    // Answers 1 or 0, not a count: whether the database knows a transcoding for the fixture's
    // address. A test has to set that member before calling it.
    long long Rows() { return CDBHelper::GetDB(true)->GetTranscodingID(address) > 0 ? 1 : 0; }

    std::shared_ptr<RecordingStarter> starter = std::make_shared<RecordingStarter>();
    std::string address;
};

TEST_F(TranscoderStreamTest, OneEncoderSendsTheLiveStreamToItsAddress) {
    address = "127.0.0.1:" + std::to_string(FreePort());
    auto file = Capture(address, "testsrc=size=320x240:rate=25*sine=frequency=440:sample_rate=48000");
    CDevicesFormatChoice choice = Choice();
    CDBForcedFile settings;
    settings.QueueTranscode = true;
    // With the start argument false, the address comes back but nothing is launched; the same call
    // with true then launches exactly one encoder.
    EXPECT_EQ(transcoder.GetStream(*file, 11, device, *devices, Format("mpegts"), choice, false, settings), address);
    EXPECT_TRUE(starter->started.empty());
    EXPECT_EQ(transcoder.GetStream(*file, 11, device, *devices, Format("mpegts"), choice, true, settings), address);
    // Fatal on purpose: started[0] is indexed further down and must exist.
    ASSERT_EQ(starter->started.size(), 1u);
    // GetStream fills in the caller's settings. 77 is the ID that Capture gave the item.
    EXPECT_EQ(settings.FileID, 77);
    EXPECT_EQ(settings.DeviceID, 3);
    // A second renderer watching the same stream starts nothing.
    EXPECT_EQ(transcoder.GetStream(*file, 11, device, *devices, Format("mpegts"), choice, true, settings), address);
    EXPECT_EQ(starter->started.size(), 1u);

    std::unique_ptr<CDBTranscoding> row;
    // The ID handed to the starter is the key of a stored row, so whoever runs the encoder can
    // find the transcoding it belongs to.
    CDBHelper::GetDB(true)->GetTranscoding(starter->started[0].id, row);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->TranscodingPath, address);
    EXPECT_EQ(row->Status, 1);
    EXPECT_EQ(row->Origin, 1);
    EXPECT_EQ(row->FileType, 60);

    const Arguments& line = starter->started[0].arguments;
    // The devices string is split at '*' into two inputs. Input options in ffmpeg apply only to
    // the next -i, so "-f lavfi" has to be given once before each of them.
    EXPECT_TRUE(Contains(line, {"-re",
                                "-f",
                                "lavfi",
                                "-probesize",
                                "2048",
                                "-i",
                                "testsrc=size=320x240:rate=25",
                                "-f",
                                "lavfi",
                                "-analyzeduration",
                                "0",
                                "-fpsprobesize",
                                "0",
                                "-i",
                                "sine=frequency=440:sample_rate=48000",
                                "-c:v",
                                "h264",
                                "-b:v",
                                "1000000",
                                "-r",
                                "25.00",
                                "-level",
                                "31",
                                "-profile:v",
                                "main"}))
        << Join(line);
    EXPECT_TRUE(Contains(line, {"-c:a", "mp2", "-b:a", "128000", "-ar", "48000", "-ac", "2", "-dn", "-f", "mpegts",
                                "-preset", "ultrafast", "-tune", "zerolatency", "-g", "0",
                                "udp://" + address + "?pkt_size=65535&ttl=64&buffer=7000000"}))
        << Join(line);
    // A UDP address is no file to overwrite, so there is no -y. Without -map, ffmpeg itself picks
    // a video and an audio stream from the two inputs. The absent "copy" shows that Video.Copy,
    // set in Choice, has no effect here.
    EXPECT_FALSE(Contains(line, {"-y"}));
    EXPECT_FALSE(Contains(line, {"-map"}));
    EXPECT_FALSE(Contains(line, {"copy"}));

    // The encoder sends until ffprobe has read what it needs.
    tsm::test::EncoderRun encoder;
    // The generated sources never end, so the encoder runs as a child beside the probe instead of
    // being waited for.
    ASSERT_TRUE(encoder.StartChildProcess(line)) << Join(line);
    std::string report;
    // The timeout in the URL is in microseconds, so ffprobe gives up after 20 s without packets.
    const bool read = tsm::test::RunProgram(
        {"/usr/bin/ffprobe", "-v", "error", "-show_streams", "-of", "flat", "udp://" + address + "?timeout=20000000"},
        &report, 30000);
    // Stopped before the results are checked, so the child is ended whether or not the probe
    // succeeded, and its output can go into the failure text.
    encoder.TerminateChild();
    EXPECT_TRUE(read) << report << encoder.Output();
    EXPECT_NE(report.find("codec_name=\"h264\""), std::string::npos) << report;
    EXPECT_NE(report.find("codec_name=\"mp2\""), std::string::npos) << report;
    EXPECT_NE(report.find("width=320"), std::string::npos) << report;
    EXPECT_NE(report.find("height=180"), std::string::npos) << report;
    // 320:180 reduces to 16:9, which means square pixels; a 4:3 shape carried over from the
    // 320x240 source would show here.
    EXPECT_NE(report.find("display_aspect_ratio=\"16:9\""), std::string::npos) << report;
}

// A refused stream still gets its address back, so the return value alone doesn't tell. The proof
// is that no transcoding is stored and the starter is never called.
TEST_F(TranscoderStreamTest, AddressesAndDevicesThatStartNothing) {
    struct Row {
        const char* address;
        const char* devices;
    };
    // After the foreign address come a missing port, port 0, 65536 (one above the highest port), a
    // host name instead of a numeric address and text behind the port. The last row has a usable
    // address, but its '*' has no device on either side.
    const Row rows[] = {
        {"192.0.2.5:6000", "testsrc"},  // not this machine's
        {"127.0.0.1", "testsrc"},      {"127.0.0.1:0", "testsrc"},      {"127.0.0.1:65536", "testsrc"},
        {"localhost:6000", "testsrc"}, {"127.0.0.1:6000/x", "testsrc"}, {"127.0.0.1:6001", "*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // Rows looks up this member, so it has to follow the row under test.
        address = row.address;
        auto file = Capture(row.address, row.devices);
        CDevicesFormatChoice choice = Choice();
        CDBForcedFile settings;
        EXPECT_EQ(transcoder.GetStream(*file, 11, device, *devices, Format("mpegts"), choice, true, settings),
                  row.address);
        EXPECT_EQ(Rows(), 0);
    }
    EXPECT_TRUE(starter->started.empty());
}

}  // namespace
