#pragma once
// What the tag and picture tests share: the tools that make and check their
// fixtures (run through MediaFixtures.h), and reading files whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/Analysis/ImageHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "platform/os/TempFolder.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace tsm::test {

// Debian's python3, which has mutagen (the one on PATH may not).
inline const char* const kPython = "/usr/bin/python3";
inline const char* const kFFmpeg = "/usr/bin/ffmpeg";
inline const char* const kFFprobe = "/usr/bin/ffprobe";
inline const char* const kExiftool = "/usr/bin/exiftool";
// ImageMagick itself, not a wrapper that may stand before it on PATH.
inline const char* const kConvert = "/usr/bin/convert";

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The names of this process's temporary files that the helpers made ("TSM...").
inline std::vector<std::string> HelperTemporaryFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tsm::os::TempFolder::Path()))
        if (entry.path().filename().string().rfind("TSM", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

// The scripts beside this header that make the fixtures.
inline std::string FixtureScript(const std::string& name) {
    return tsm::test::SourceDir() + "/tests/core/Analysis/fixtures/" + name;
}

// The folder (ending in "/") that a fixture script filled: `command` runs the
// script with the folder as its last argument. Made once per build and version of
// the script, beside the test programs, and shared by test processes running side
// by side (a folder appears only complete); "" when the script failed.
inline std::string ScriptFixtures(const std::string& script, std::vector<std::string> command) {
    const std::string text = ReadWholeFile(FixtureScript(script));
    if (text.empty()) return std::string();
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) return std::string();
    const std::string programs(exe, static_cast<size_t>(length));
    const std::string folder = programs.substr(0, programs.rfind('/')) + "/fixtures/" +
                               script.substr(0, script.rfind('.')) + "-" +
                               std::to_string(std::hash<std::string>()(text)) + "/";
    if (FileExists(folder)) return folder;
    const std::string partial = folder.substr(0, folder.size() - 1) + ".part" + std::to_string(::getpid());
    std::filesystem::create_directories(partial);
    command.push_back(partial);
    const bool made = RunProgram(command, nullptr, 300000);
    // Another process may have finished first: its folder stands, ours goes.
    if (!made || ::rename(partial.c_str(), folder.substr(0, folder.size() - 1).c_str()) != 0)
        std::filesystem::remove_all(partial);
    return made && FileExists(folder) ? folder : std::string();
}

// A suite whose tests read what one fixture script made: Derived gives the script's
// name as kScript and the command before the output folder as Command(). Each test
// writes into a folder of its own (Out); a suite whose fixtures could not be made
// fails every test rather than skipping it.
template <class Derived>
class ScriptFixtureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_Fixtures = ScriptFixtures(Derived::kScript, Derived::Command()); }
    void SetUp() override { ASSERT_FALSE(s_Fixtures.empty()) << "the fixtures could not be made"; }

    // A fixture (shared with other test processes: read only).
    static std::string Path(const std::string& name) { return s_Fixtures + name; }
    std::string Out(const std::string& name) const { return m_Out.File(name); }

    TempDir m_Out;
    static inline std::string s_Fixtures;
};

// The pictures of make_image_fixtures.py, with FreeImage ready.
template <class Derived>
class ImageFixtureTest : public ScriptFixtureTest<Derived> {
public:
    static constexpr const char* kScript = "make_image_fixtures.py";
    static std::vector<std::string> Command() { return {kPython, FixtureScript(kScript)}; }

protected:
    static void SetUpTestSuite() {
        CImageHelper::InitialiseLibrary();
        ScriptFixtureTest<Derived>::SetUpTestSuite();
    }
    static void TearDownTestSuite() { CImageHelper::DeInitialiseLibrary(); }

    CImageHelper m_Helper;
    int m_Count = 0;
};

inline void WriteWholeFile(const std::string& path, const unsigned char* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// What ImageMagick sees in a picture file: "<width>x<height> <format>", e.g. "160x106 JPEG".
inline std::string IdentifyImage(const std::string& path) {
    std::string output;
    if (!RunProgram({"/usr/bin/identify", "-format", "%wx%h %m", path + "[0]"}, &output)) return "?";
    return output;
}

// The colours of pixels as ImageMagick reads them, "RRGGBB" each, in one run.
inline std::vector<std::string> PixelColours(const std::string& path, const std::vector<std::pair<int, int>>& points) {
    std::string format;
    for (const auto& [x, y] : points) format += "%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}] ";
    std::string output;
    RunProgram({kConvert, path + "[0]", "-depth", "8", "-format", format, "info:"}, &output);
    std::vector<std::string> colours;
    for (size_t i = 0; i + 6 <= output.size(); i += 7) colours.push_back(output.substr(i, 6));
    return colours;
}

// Mostly red, allowing for JPEG's approximations.
inline bool IsRed(const std::string& hex) {
    if (hex.size() < 6) return false;
    const long red = std::strtol(hex.substr(0, 2).c_str(), nullptr, 16);
    const long green = std::strtol(hex.substr(2, 2).c_str(), nullptr, 16);
    return red > 180 && green < 90;
}

}  // namespace tsm::test
