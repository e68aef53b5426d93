#pragma once
// Reads the media paths a playlist file lists, in file order: M3U, PLS, Windows
// Media playlists (WPL) and XML property-list library exports, chosen by the
// file's extension. Paths come out as Linux paths: "/" starts an absolute one; a
// relative one is joined to the playlist's folder, "\" read as "/" and "." and
// ".." resolved without touching the disk. Drive-letter and UNC paths cannot
// name a file here and are logged and dropped, as are stream URLs.
//
// The text is read in the given code page (65001 UTF-8, 0 the legacy code page
// setting, or a Windows code page); PLS files are read as INI files (UTF-16 with
// its signature, UTF-8, else the legacy code page). A playlist is read up to
// kMaxBytes; what lies beyond is not read.

#include <string>
#include <vector>

class CPlaylistParser {
public:
    static constexpr int kUtf8CodePage = 65001;
    static constexpr size_t kMaxBytes = 16 * 1024 * 1024;
    static constexpr size_t kMaxValue = 2047;  // characters of one PLS value

    // The entries of the playlist; none when it cannot be read or is of no known kind.
    static std::vector<std::string> Parse(const std::string& playlistPath, int codePage);

    static std::vector<std::string> ParseM3U(const std::string& text, const std::string& playlistPath);
    static std::vector<std::string> ParsePLS(const std::string& bytes, const std::string& playlistPath);
    static std::vector<std::string> ParseWPL(const std::string& text, const std::string& playlistPath);
    static std::vector<std::string> ParseXML(const std::string& text, int codePage);

    // The Linux path of an entry of an M3U, PLS or WPL playlist; "" when it names
    // no file here.
    static std::string ResolveEntry(const std::string& entry, const std::string& playlistPath);
    // "/a/./b/../c" -> "/a/c"; ".." never climbs above the root.
    static std::string Normalise(const std::string& path);
    // The bytes of the file in the code page as UTF-8; false when it cannot be read.
    static bool ReadText(const std::string& path, int codePage, std::string& text);
};
