/*
 * Puts rendition tests on fixed ground by replacing two process-wide hooks, the starter and the
 * command source, for as long as a fixture lives. The command source counts each build and answers
 * with an encoder line that depends on the output path alone, while the default starter only
 * stores what it is given. A test that needs a file to grow on disk can use RunningStarter, which
 * launches the line it receives. Starters lock their lists, so starts may arrive on one thread
 * while the test reads on another. TearDown undoes the hooks before the devices and the base
 * fixture go.
 */
#pragma once
// What the rendition tests share: a test library with generated media, a small
// device file, a transcoding folder in the test's data folder, a fixed encoder
// command line in place of the transcoder's own, and starters that record the
// starts or really run the encoder through the child-process runner.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/TranscodeCommandSource.h"
#include "core/Transcoder/TranscodeStarter.h"
#include "core/Transcoder/Transcoder.h"
#include "platform/os/Redirector.h"
#include "support/MediaLibraryTest.h"

namespace tsm::test {

// "0" takes MPEG-TS video, MP3 audio and JPEG pictures and thumbnails; "png"
// the same with PNG pictures and thumbnails; "bare" has no picture formats.
// Each releases a request after 4096 bytes, or anything after one second.
inline const char* const kTranscoderDevices = R"(<?xml version="1.0" encoding="UTF-8"?>
<TSM>
  <Version>1.0</Version>
  <Transcoders>
    <Transcoder ID="ffmpeg" default="1"><Command>?EXEPATH/ffmpeg ?INPATH ?PARAMS "?OUTPATH"</Command></Transcoder>
  </Transcoders>
  <MimeTypes>
    <Set format="mpegts" mime="video/mpeg"/>
    <Set format="mp3" mime="audio/mpeg"/>
    <Set format="jpeg" mime="image/jpeg"/>
    <Set format="png" mime="image/png"/>
  </MimeTypes>
  <FileExtensions>
    <Set format="mpegts" extension="ts"/>
    <Set format="jpeg" extension="jpg"/>
  </FileExtensions>
  <Formats>
    <Video>
      <Codec id="h264_enc" codec="h264" encode="1" level="41" profile="100"><Dimensions width="1920" height="1080"/><Bitrate def="3000000">20000000</Bitrate></Codec>
    </Video>
    <Audio>
      <Codec id="aac_enc" codec="aac" encode="1"><Bitrate>192000</Bitrate><Samplerate>48000</Samplerate><Channels>2</Channels></Codec>
      <Codec id="mp3_enc" codec="mp3" encode="1"><Bitrate>320000</Bitrate><Samplerate>44100|48000</Samplerate><Channels>2</Channels></Codec>
    </Audio>
    <Image>
      <Codec id="jpeg_enc" codec="jpeg" encode="1"><Dimensions width="1280" height="1280"/></Codec>
      <Codec id="jpeg_tn" codec="jpeg" encode="1"><Dimensions width="160" height="160"/></Codec>
      <Codec id="png_enc" codec="png" encode="1"><Dimensions width="320" height="320"/></Codec>
      <Codec id="png_tn" codec="png" encode="1"><Dimensions width="96" height="96"/></Codec>
    </Image>
  </Formats>
  <Devices>
    <Device ID="0">
      <Description manufacturer="Test" model="Jpeg" system="PAL"><Advanced waitbytes="4096" waitseconds="1"/></Description>
      <Video><Format id="ts" format="mpegts" encode="1" default="1"><Codec id="h264_enc|aac_enc"/></Format></Video>
      <Audio><Format id="mp3" format="mp3" encode="1" default="1"><Codec id="mp3_enc"/></Format></Audio>
      <Image>
        <Format id="jpeg_enc" format="jpeg" encode="1" default="1"><Codec id="jpeg_enc"/></Format>
        <Format id="jpeg_tn" format="jpeg" encode="1" special="thumbnail"><Codec id="jpeg_tn"/></Format>
      </Image>
    </Device>
    <Device ID="png">
      <Description manufacturer="Test" model="Png" system="PAL"><Advanced waitbytes="4096" waitseconds="1"/></Description>
      <Video><Format id="ts" format="mpegts" encode="1" default="1"><Codec id="h264_enc|aac_enc"/></Format></Video>
      <Image>
        <Format id="png_enc" format="png" encode="1" default="1"><Codec id="png_enc"/></Format>
        <Format id="png_tn" format="png" encode="1" special="thumbnail"><Codec id="png_tn"/></Format>
      </Image>
    </Device>
    <Device ID="bare">
      <Description manufacturer="Test" model="Bare" system="PAL"><Advanced waitbytes="4096" waitseconds="1"/></Description>
      <Video><Format id="ts" format="mpegts" encode="1" default="1"><Codec id="h264_enc|aac_enc"/></Format></Video>
    </Device>
  </Devices>
</TSM>
)";

// Records every start and runs nothing.
class RecordingStarter : public CTranscodeStarter {
public:
    void Start(CTranscodeStart start) override {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Starts.push_back(std::move(start));
    }
    // Hands back a copy made under the lock, so a test can walk through it while further starts
    // are still being added.
    std::vector<CTranscodeStart> Starts() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Starts;
    }

private:
    std::mutex m_Lock;
    std::vector<CTranscodeStart> m_Starts;
};

// Runs each start's command line as a child process, as a transcode thread would.
class RunningStarter : public CTranscodeStarter {
public:
    // Waiting here keeps a child from outliving the starter, even when the test never called
    // WaitForAll itself.
    ~RunningStarter() override { WaitForAll(); }
    // The child is launched before the lock is taken, so a launch does not hold up other callers.
    // A failed launch marks the test as failed but does not return: its runner is still stored and
    // counted.
    void Start(CTranscodeStart start) override {
        auto runner = std::make_unique<CRedirector>();
        EXPECT_TRUE(runner->StartChildProcess(start.CommandLine));
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Runners.push_back(std::move(runner));
        ++m_Count;
    }
    // Waits until every child has ended (at most 60 s each).
    void WaitForAll() {
        // Held during the whole wait, so Start cannot add to the list while the loop walks through
        // it. Count blocks for that time too.
        std::lock_guard<std::mutex> guard(m_Lock);
        for (auto& runner : m_Runners) {
            EXPECT_TRUE(runner->WaitForReader(60000));
            // Called after a timeout as well, because the failed expectation above does not leave
            // the loop.
            runner->StopChildProcess();
        }
        // With the list empty, a second call, such as the destructor's after an explicit one, has
        // nothing left to wait for.
        m_Runners.clear();
    }
    int Count() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Count;
    }

private:
    std::mutex m_Lock;
    std::vector<std::unique_ptr<CRedirector>> m_Runners;
    // Counts starts over the starter's whole life. The size of m_Runners would not do, since
    // WaitForAll empties it.
    int m_Count = 0;
};

// An encoder line that really writes an MPEG-TS file of generated video to the output.
inline std::vector<std::string> EncoderLine(const std::string& output, int seconds = 3) {
    // In real time and written out packet by packet, so the file grows as a transcode's does.
    return {"/usr/bin/ffmpeg",
            "-nostdin",
            "-hide_banner",
            "-loglevel",
            "error",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "testsrc=size=320x240:rate=25,realtime",
            "-t",
            std::to_string(seconds),
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-tune",
            "zerolatency",
            "-flush_packets",
            "1",
            "-f",
            "mpegts",
            "file:" + output};
}

// Base fixture for the rendition tests. Starts are recorded and not run unless a test sets another
// starter.
class TranscoderTest : public MediaLibraryTest {
protected:
    void SetUp() override {
        // Runs first because the next line already uses the inherited media folder.
        MediaLibraryTest::SetUp();
        transcoding = media.File("Transcoded");
        CDBConfig::GetDB(true, false)->SetPathToTranscoding(transcoding);
        devices = LoadDevices("TestDevices.tsmx", kTranscoderDevices);
        // A fatal failure here skips the test body, but TearDown still runs, with recorder left
        // null.
        ASSERT_TRUE(devices->IsLoaded());
        recorder = std::make_shared<RecordingStarter>();
        // The fixture keeps its own share of the recorder, so a test can read the starts after
        // they were handed over.
        CTranscodeStarter::Set(recorder);
        // The lambda captures the fixture, so it must be taken out again before the fixture is
        // destroyed; TearDown does that.
        CTranscodeCommandSource::Set([this](CTranscoder&, CDBItemFile&, const std::string& output, const CDBDevice&,
                                            CDevicesFormat&, CDevicesFormatChoice&, CDevices&, std::string*) {
            ++builds;
            // Item, device and format play no part: two requests get the same line apart from the
            // output path. The default length of 3 seconds at real-time speed makes a run last
            // about 3 seconds.
            return EncoderLine(output);
        });
        CTranscoder::SetWaitTimes({10, 1500});
    }
    void TearDown() override {
        CTranscodeStarter::Set(nullptr);
        CTranscodeCommandSource::Set(nullptr);
        CTranscoder::SetWaitTimes({});
        devices.reset();
        MediaLibraryTest::TearDown();
    }

    // The library's record of a generated file.
    std::unique_ptr<CDBItemFile> Library(const std::string& name, const std::vector<std::string>& arguments) {
        return LibraryRecord(MediaFixture(name, arguments));
    }
    // One second of H.264 and AAC in an mp4 container. The device file lists only mpegts as a
    // video format, so the container never matches.
    std::unique_ptr<CDBItemFile> Video() {
        return Library("paths.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                                     "yuv420p", "-c:a", "aac"});
    }
    // Stereo mp3 at 44100 Hz and 128k, which lies within the mp3_enc limits of device "0". The
    // sine source is mono, hence the explicit two channels.
    std::unique_ptr<CDBItemFile> Music() {
        return Library("paths.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "1", "-ac", "2",
                                     "-b:a", "128k"});
    }
    // The same tone as FLAC, a format that none of the test devices lists.
    std::unique_ptr<CDBItemFile> Flac() {
        return Library("paths.flac",
                       {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "1", "-ac", "2"});
    }
    // A single 640x480 frame. It fits the 1280x1280 of jpeg_enc but is larger than the 320x320 of
    // png_enc and both thumbnail sizes.
    std::unique_ptr<CDBItemFile> Photo() {
        return Library("paths.jpg", {"-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1"});
    }

    // This overload hides the inherited one, so the base call has to be qualified. The definition
    // is a Device ID from the file above: "0", "png" or "bare".
    CDBDevice Renderer(const std::string& definition = "0") { return MediaLibraryTest::Renderer(*devices, definition); }

    long long Rows(const std::string& table) const { return Number("SELECT COUNT(*) FROM " + table); }
    long long TranscodingRows() {
        std::vector<std::unique_ptr<CDBTranscoding>> rows;
        // The count is the call's return value; the vector only satisfies the signature and is
        // dropped.
        return CDBHelper::GetDB(true)->GetTranscodings(rows, false, true);
    }
    // Goes from path to ID and from ID to record. The result is null if the helper fills in no
    // row.
    std::unique_ptr<CDBTranscoding> TranscodingRow(const std::string& path) {
        std::unique_ptr<CDBTranscoding> row;
        CDBHelper* helper = CDBHelper::GetDB(true);
        helper->GetTranscoding(helper->GetTranscodingID(path), row);
        return row;
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    // Gives -1 when the size cannot be read, so a missing file differs from an empty one, which
    // gives 0. The error_code overload keeps a missing file from throwing.
    static long long Size(const std::string& path) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        return error ? -1 : static_cast<long long>(size);
    }
    static unsigned Mode(const std::string& path) {
        struct stat info {};
        // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100644
        // becomes 0644. A path that cannot be read gives 0.
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    std::string transcoding;
    std::unique_ptr<CDevices> devices;
    std::shared_ptr<RecordingStarter> recorder;
    // Number of command lines built in this test; atomic so that a build may happen on another
    // thread than the check.
    std::atomic<int> builds{0};
};

// Milliseconds a call takes.
template <class Call>
long long Timed(Call call) {
    // A steady clock is not moved by changes to the system time. The cast below cuts off
    // fractions, so 1.9 ms counts as 1.
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tsm::test
