#pragma once
// What the tests of the files beside a media file share: a library test with the
// real ffmpeg program and image library, a thumbnail size, and files written
// where the test says.

#include <filesystem>
#include <fstream>
#include <string>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Database/Main/ThumbnailSize.h"
#include "core/Library/Intake/ThreadProcessFile.h"
#include "core/Library/LibraryTestSupport.h"

namespace tsm::test {

class CompanionTest : public LibraryTest {
protected:
    static void SetUpTestSuite() { CImageHelper::InitialiseLibrary(); }
    static void TearDownTestSuite() { CImageHelper::DeInitialiseLibrary(); }
    void SetUp() override {
        LibraryTest::SetUp();
        CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
        g_nThumbnailSize = 160;
    }
    void TearDown() override {
        Reconnect();
        LibraryTest::TearDown();
    }
    void Write(const std::string& relative, const std::string& content) {
        const std::string path = media.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
};

// An SRT file of 30 cues: its ASS conversion is well above the storing limit.
inline std::string LongSrt(const std::string& line) {
    std::string text;
    for (int cue = 1; cue <= 30; ++cue)
        text += std::to_string(cue) + "\n00:00:01,000 --> 00:00:01,900\n" + line + " " + std::to_string(cue) + "\n\n";
    return text;
}

}  // namespace tsm::test
