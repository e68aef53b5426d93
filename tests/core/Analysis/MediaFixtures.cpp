/*
 * Makes test media with external programs and keeps the results in one cache folder. A fixture's
 * path comes from its name and a hash of what it is made from; if that path exists it is returned
 * at once. Otherwise the file is made under a name holding the process id and renamed into place
 * as the last step. That order matters: a path that exists is taken as complete, so nothing
 * unfinished may ever appear there.
 */
#include "MediaFixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/os/SpawnCommandRunner.h"

namespace tsm::test {

namespace {

std::string CacheFolder() {
    // The folder comes from a macro. Creating it again is harmless when it already exists, and the
    // slash added below lets callers append a name directly.
    const std::string folder = TSM_ANALYSIS_FIXTURES;
    std::filesystem::create_directories(folder);
    return folder + "/";
}

std::string Key(const std::vector<std::string>& parts) {
    std::string joined;
    // The separator keeps lists apart that would join to the same text: {"ab", "c"} and {"a",
    // "bc"} must not share a file.
    for (const std::string& part : parts) joined += part + '\x1f';
    // Sixteen hexadecimal digits and the closing zero byte.
    char text[17];
    std::snprintf(text, sizeof text, "%016zx", std::hash<std::string>()(joined));
    return text;
}

// True for folders as well as files.
bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A name that no other process uses while it writes.
std::string Unique(const std::string& path) { return path + ".tmp" + std::to_string(::getpid()); }

}  // namespace

bool RunProgram(const std::vector<std::string>& argv, std::string* output, int timeoutMs) {
    tsm::os::SpawnCommandRunner runner(timeoutMs);
    std::string text;
    int error = 0;
    const int status = runner.Run(argv, text, error);
    // The text is handed over even when the program failed, so a caller can look at what it
    // printed.
    if (output) *output = text;
    return status == 0;
}

std::string MediaFixture(const std::string& name, const std::vector<std::string>& arguments) {
    const size_t dot = name.rfind('.');
    // "cover.png" becomes "cover-" plus 16 digits plus ".png". The name must contain a dot, as
    // substr throws when rfind finds none. Changed arguments give a new path, so an old file is
    // not mistaken for the new one.
    const std::string path = CacheFolder() + name.substr(0, dot) + "-" + Key(arguments) + name.substr(dot);
    if (Exists(path)) return path;
    // The temporary name keeps the extension, which tells ffmpeg the container.
    const std::string partial =
        path.substr(0, path.size() - name.size() + dot) + ".part" + std::to_string(::getpid()) + name.substr(dot);
    // -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite a partial file
    // left by an earlier process with the same id.
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(partial);
    if (!RunProgram(argv)) {
        std::remove(partial.c_str());
        return std::string();
    }
    // Renaming within one folder replaces the target in a single step, so a process that comes
    // second just puts an equivalent file in its place.
    std::rename(partial.c_str(), path.c_str());
    return path;
}

std::string FullHdClipFixture() {
    // Both generated sources run without end; "-t 10" is what stops them.
    return MediaFixture("bench-transcode-1080p.mp4",
                        {"-f",      "lavfi",     "-i",         "testsrc2=size=1920x1080:rate=25",
                         "-f",      "lavfi",     "-i",         "sine=frequency=440:sample_rate=48000",
                         "-t",      "10",        "-c:v",       "libx264",
                         "-preset", "ultrafast", "-profile:v", "high",
                         "-level",  "4.0",       "-pix_fmt",   "yuv420p",
                         "-c:a",    "aac"});
}

std::string TextFixture(const std::string& name, const std::string& content) {
    const size_t dot = name.rfind('.');
    const std::string path = CacheFolder() + name.substr(0, dot) + "-" + Key({content}) + name.substr(dot);
    if (Exists(path)) return path;
    const std::string partial = Unique(path);
    // The unnamed stream is closed at the end of this statement, so the content is written out
    // before the rename.
    std::ofstream(partial, std::ios::binary) << content;
    std::rename(partial.c_str(), path.c_str());
    return path;
}

std::string DVDFixture(const std::string& name, const std::string& xml, bool ntsc) {
    const std::string folder = CacheFolder() + name + "-" + Key({xml, ntsc ? "ntsc" : "pal"});
    // Looks for a file inside the folder, so an empty folder does not count as a finished DVD.
    if (Exists(folder + "/VIDEO_TS/VIDEO_TS.IFO")) return folder + "/VIDEO_TS";
    const std::string clip = MediaFixture(
        ntsc ? "dvdclip-ntsc.mpg" : "dvdclip.mpg",
        {"-f", "lavfi", "-i", ntsc ? "testsrc=size=720x480:rate=30000/1001" : "testsrc=size=720x576:rate=25", "-f",
         "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "3", "-target", ntsc ? "ntsc-dvd" : "pal-dvd",
         "-aspect", "16:9", "-b:v", "300k"});
    if (clip.empty()) return std::string();
    std::string text = xml;
    // Replaces every marker; 6 is the length of "@CLIP@". Each search starts from the beginning
    // again, so the loop ends only because the clip's path does not contain the marker.
    for (size_t at; (at = text.find("@CLIP@")) != std::string::npos;) text.replace(at, 6, clip);

    const std::string partial = Unique(folder);
    std::filesystem::remove_all(partial);
    std::filesystem::create_directories(partial);
    // The control file lies beside the "disc" folder, so it does not move along when that folder
    // is renamed.
    const std::string control = partial + "/dvd.xml";
    std::ofstream(control) << text;
    // dvdauthor needs the TV standard for the video manager from its environment.
    const bool made = RunProgram({"/usr/bin/env", std::string("VIDEO_FORMAT=") + (ntsc ? "NTSC" : "PAL"),
                                  "/usr/bin/dvdauthor", "-o", partial + "/disc", "-x", control});
    if (!made) {
        std::filesystem::remove_all(partial);
        return std::string();
    }
    // Another process may have finished the same folder first; either copy will do.
    std::error_code error;
    // The form with an error code does not throw when the target folder is already there and
    // filled. The copy made here is then removed with the rest of the partial folder.
    std::filesystem::rename(partial + "/disc", folder, error);
    std::filesystem::remove_all(partial);
    return folder + "/VIDEO_TS";
}

std::map<std::string, std::string> Probe(const std::string& path) {
    std::string output;
    std::map<std::string, std::string> values;
    if (!RunProgram({"/usr/bin/ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "flat", path}, &output))
        return values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Split at the first "=", so a value may contain more of them. Lines without one are
        // passed over.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        // The flat format puts text in quotes but not numbers: "h264" loses its quotes, 25 stays
        // as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(0, equals)] = value;
    }
    return values;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    // With the error code a failed copy returns false and does not throw.
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

}  // namespace tsm::test
