#pragma once
// Media made by Debian's tools at test time and read back by their own readers
// (ffprobe, lsdvd). Generated files are kept in the build tree under a name
// derived from the command that made them, so each one is made once per build
// and test processes running side by side share it.

#include <map>
#include <string>
#include <vector>

namespace tsm::test {

// Runs a program (argv[0] is its path); true when it ends with status 0.
bool RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutMs = 60000);

// A file made by "ffmpeg -y <arguments> <file>"; the name's extension picks the
// container. The path of the cached file; "" when ffmpeg failed.
std::string MediaFixture(const std::string& name, const std::vector<std::string>& arguments);

// Ten seconds of 1080p H.264 (high profile, level 4.0) with AAC sound in MP4: the source the
// serving and transcoding benchmarks both measure with.
std::string FullHdClipFixture();

// A text file with that content (subtitles, metadata files), kept the same way.
std::string TextFixture(const std::string& name, const std::string& content);

// A DVD-Video folder authored by dvdauthor from its XML control file, in which
// "@CLIP@" stands for a short DVD clip, PAL (25 fps) or NTSC (29.97 fps). The path
// of its VIDEO_TS folder.
std::string DVDFixture(const std::string& name, const std::string& xml, bool ntsc = false);

// ffprobe's report (format and streams) as "section.key" = value, for example
// "format.duration" or "streams.stream.1.codec_name".
std::map<std::string, std::string> Probe(const std::string& path);

// Copies a file; true on success.
bool CopyFile(const std::string& from, const std::string& to);

}  // namespace tsm::test
