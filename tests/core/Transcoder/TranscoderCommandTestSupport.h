#pragma once
// What the encoder command-line tests share: a device file with one ffmpeg
// transcoder, a library of generated media whose streams the library's own
// analysis found, the encoder run through the child-process runner, and
// ffprobe's reading of what it wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "platform/os/Redirector.h"
#include "support/MediaLibraryTest.h"

namespace tsm::test {

inline const char* const kTranscoderDefinitions = R"(<?xml version="1.0" encoding="UTF-8"?>
<TSM>
  <Version>1.0</Version>
  <Transcoders>
    <Transcoder ID="ffmpeg" default="1">
      <Command>?EXEPATH/ffmpeg -hide_banner -nostdin -v error ?INPATH ?PARAMS ?ADDPARAMS "?OUTPATH"</Command>
      <Codec decode="mp3" encode="libmp3lame"/>
      <Format decode="matroska,webm" encode="matroska"/>
      <Format decode="mov,mp4,m4a,3gp,3g2,mj2" encode="mp4"/>
      <Additional id="h264_fast">-preset veryfast</Additional>
    </Transcoder>
  </Transcoders>
  <MimeTypes><Set format="mpegts" mime="video/mpeg"/></MimeTypes>
  <FileExtensions><Set format="mpegts" extension="ts"/></FileExtensions>
  <Formats>
    <Video><Codec id="h264" codec="h264" encode="1"/></Video>
    <Audio><Codec id="ac3" codec="ac3" encode="1"/></Audio>
  </Formats>
  <Devices>
    <Device ID="0">
      <Description manufacturer="Test" model="Plain" system="PAL"/>
      <Video><Format id="ts" format="mpegts" encode="1" default="1"><Codec id="h264|ac3"/></Format></Video>
    </Device>
  </Devices>
</TSM>
)";

// Runs the encoder as the transcodes do and keeps what it printed.
class EncoderRun : public CRedirector {
public:
    ~EncoderRun() override { StopChildProcess(); }
    void OnChildOutput(const char* text) override {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Output += text;
    }
    void OnChildError(const char* text) override { OnChildOutput(text); }
    // The exit status; -1 when it did not start or did not end in time.
    int Run(const std::vector<std::string>& arguments, unsigned timeoutMs = 120000) {
        if (!StartChildProcess(arguments)) return -1;
        if (!WaitForReader(timeoutMs)) {
            TerminateChild();
            WaitForReader(5000);
            return -1;
        }
        int code = -1;
        for (int i = 0; i < 100 && GetChildExitCode(&code) && code == kStillActive; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return code;
    }
    std::string Output() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Output;
    }

private:
    std::mutex m_Lock;
    std::string m_Output;
};

using Arguments = std::vector<std::string>;

// True when `part` stands in `whole` as consecutive arguments.
inline bool Contains(const Arguments& whole, const Arguments& part) {
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

inline std::string Join(const Arguments& arguments) { return CRedirector::RenderCommandLine(arguments); }

// The row id of the n-th stream of a list; 0 when there is none.
inline long long StreamID(const CDBStreamList& streams, size_t n = 0) {
    size_t i = 0;
    for (const auto& stream : streams)
        if (i++ == n) return stream->ID;
    return 0;
}

class TranscoderCommandTest : public MediaLibraryTest {
protected:
    void SetUp() override {
        MediaLibraryTest::SetUp();
        devices = LoadDevices("TestDevices.tsmx", kTranscoderDefinitions);
        ASSERT_TRUE(devices->IsLoaded());
        device = Renderer(*devices, "0", 3);
    }
    void TearDown() override {
        devices.reset();
        MediaLibraryTest::TearDown();
    }

    // The library's record of a media file, added through the library's analysis.
    std::unique_ptr<CDBItemFile> Library(const std::string& path) { return LibraryRecord(path); }

    // The record of a file under another path: the library's streams stay behind.
    static std::unique_ptr<CDBItemFile> Renamed(const CDBItemFile& file, const std::string& path) {
        auto renamed = std::make_unique<CDBItemFile>();
        renamed->ID = file.ID;
        renamed->Type = file.Type;
        renamed->Subtype = file.Subtype;
        renamed->Path = path;
        renamed->FileName = std::filesystem::path(path).filename().string();
        return renamed;
    }

    CDevicesFormat Format(const std::string& container) {
        CDevicesFormat format;
        format.id = "f";
        format.format = container;
        return format;
    }

    // The encoder run on the line; the status, with its output on failure.
    int Encode(const std::vector<std::string>& arguments) {
        EncoderRun run;
        const int code = run.Run(arguments);
        EXPECT_EQ(code, 0) << CRedirector::RenderCommandLine(arguments) << "\n" << run.Output();
        return code;
    }

    std::unique_ptr<CDevices> devices;
    CDBDevice device;
    CTranscoder transcoder{true, nullptr};
};

// Media of the tests, made once per build.
inline std::string H264File() {
    return MediaFixture("cmd-h264.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v", "libx264",
                                         "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k"});
}
inline std::string PalFile() {
    // A DVD program stream without navigation packets: video is stream 0, audio stream 1.
    return MediaFixture("cmd-pal.vob", {"-f",      "lavfi", "-i",   "testsrc=size=720x576:rate=25",
                                        "-f",      "lavfi", "-i",   "sine=frequency=440:sample_rate=48000",
                                        "-t",      "1",     "-c:v", "mpeg2video",
                                        "-b:v",    "2M",    "-c:a", "ac3",
                                        "-b:a",    "192k",  "-ar",  "48000",
                                        "-aspect", "4:3"});
}

}  // namespace tsm::test
