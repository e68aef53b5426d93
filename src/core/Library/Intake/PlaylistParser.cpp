/*
 * Turns a playlist file into the list of media paths it names. Parse picks the reader by
 * extension, loads a limited number of bytes, converts them to UTF-8 and hands the text to the
 * parser of that format. The M3U, PLS and WPL parsers drop network addresses and pass the rest
 * through ResolveEntry, which makes absolute paths from the playlist's own folder; the XML parser
 * takes its locations as they are, without their file prefix. No parser checks whether the media
 * files exist, and an unreadable or unknown playlist gives an empty list.
 */
#include "core/Library/Intake/PlaylistParser.h"

#include <cctype>
#include <fstream>
#include <map>

#include "core/Library/Intake/LibraryLog.h"
#include "platform/runtime/StringConverter.h"
#include "platform/runtime/StringUtil.h"
#include "platform/xml/XmlDocument.h"

namespace {

bool ReadBytes(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        LIB_LOG(SEVERE, "CThreadExternalPlaylist::ReadFile", "File: %s (%d, %d)", path.c_str(), 1, errno);
        return false;
    }
    // The buffer is made at the full limit and then cut to what was really read, so a huge file
    // cannot take more memory than that.
    bytes.resize(CPlaylistParser::kMaxBytes);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    // A file of exactly the limit fills the buffer without setting eof; peek then tells it apart
    // from a longer one, which is the case worth a warning.
    if (!file.eof() && file.peek() != std::char_traits<char>::eof())
        LIB_LOG(WARNING, "CThreadExternalPlaylist::ReadFile", "Playlist longer than %d bytes, rest not read: %s",
                static_cast<int>(CPlaylistParser::kMaxBytes), path.c_str());
    return true;
}

bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length: 0xC3 shifted right by 5 is 6, so two bytes are
        // expected, and a following 0xA9 shifted by 6 is 2, a valid continuation. A length of 0
        // means the byte cannot start a character.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

std::string ToUtf8(const std::string& bytes, int codePage) {
    // Text already in UTF-8 passes through unchanged; checking it is up to the caller, as ReadText
    // does.
    if (codePage == CPlaylistParser::kUtf8CodePage) return bytes;
    CStringConverter converter;
    return converter.ToWide(bytes.c_str(), codePage);
}

bool HasDrive(const std::string& entry) {
    return entry.size() >= 2 && std::isalpha(static_cast<unsigned char>(entry[0])) && entry[1] == ':';
}

// The text of a node's children, as pugixml gives it.
std::string TextOf(const pugi::xml_node& node) { return node.text().get(); }

std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a "%" with two hex digits after it is decoded: "a%20b" becomes "a b", while "100%"
        // and "%zz" stay as written.
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Works on the text alone and resolves no links on disk. "/music/../../a/./b//c.mp3" becomes
// "/a/b/c.mp3": a ".." at the top is dropped, as are "." and empty parts. The result starts with
// "/" and has no slash at its end unless it is the root itself.
std::string CPlaylistParser::Normalise(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string CPlaylistParser::ResolveEntry(const std::string& entry, const std::string& playlistPath) {
    // Tested before the backslashes are turned, because a network path such as "\\server\share"
    // would otherwise become "//server/share" and pass for an absolute path here.
    if (HasDrive(entry) || tsm::str::StartsWith(entry, "\\\\")) {
        LIB_LOG(WARNING, "CThreadExternalPlaylist::ResolveEntry", "Windows path cannot be read here: %s",
                entry.c_str());
        return "";
    }
    std::string path = entry;
    tsm::str::Replace(path, "\\", "/");
    if (path.empty()) return "";
    // An entry "..\Rock\a.mp3" in "/media/lists/x.m3u" becomes "/media/lists/../Rock/a.mp3" and,
    // once normalised, "/media/Rock/a.mp3".
    if (path[0] != '/') {
        const size_t slash = playlistPath.rfind('/');
        path = (slash == std::string::npos ? std::string() : playlistPath.substr(0, slash)) + "/" + path;
    }
    return Normalise(path);
}

bool CPlaylistParser::ReadText(const std::string& path, int codePage, std::string& text) {
    std::string bytes;
    if (!ReadBytes(path, bytes)) return false;
    tsm::str::Remove(bytes, '\r');  // read as text: CR LF is LF
    // Bytes that are no UTF-8 text are not read as such: the other code page is tried.
    if (codePage == CPlaylistParser::kUtf8CodePage && !IsValidUtf8(bytes)) {
        LIB_LOG(WARNING, "CThreadExternalPlaylist::ReadFile", "Not UTF-8 text: %s", path.c_str());
        return false;
    }
    text = ToUtf8(bytes, codePage);
    return true;
}

// An empty result does not say why: the file may be unreadable, of another type, not valid in the
// code page, or simply without usable entries.
std::vector<std::string> CPlaylistParser::Parse(const std::string& playlistPath, int codePage) {
    const size_t dot = playlistPath.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : tsm::str::ToLowerAscii(playlistPath.substr(dot));
    std::string text;
    if (extension == ".pls") {
        // Read as raw bytes, since ParsePLS finds the encoding from the file's first bytes and
        // codePage plays no part.
        if (!ReadBytes(playlistPath, text)) return {};
        return ParsePLS(text, playlistPath);
    }
    // Other extensions are turned away before the file is read.
    if (extension != ".m3u" && extension != ".wpl" && extension != ".xml") return {};
    if (!ReadText(playlistPath, codePage, text)) return {};
    if (extension == ".m3u") return ParseM3U(text, playlistPath);
    if (extension == ".wpl") return ParseWPL(text, playlistPath);
    return ParseXML(text, codePage);
}

std::vector<std::string> CPlaylistParser::ParseM3U(const std::string& text, const std::string& playlistPath) {
    std::vector<std::string> entries;
    size_t start = 0;
    // A UTF-8 signature would turn the "#EXTM3U" header into an entry.
    if (tsm::str::StartsWith(text, "\xEF\xBB\xBF")) start = 3;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        tsm::str::Trim(line);
        if (line.empty()) continue;
        LIB_LOG(INFO, "CThreadExternalPlaylist::ParseM3U", "Reading: %s", line.c_str());
        // Lines with "#" are the header, track information or comments; network streams are no
        // files of the library.
        if (line[0] == '#' || line.find("://") != std::string::npos) continue;
        const std::string path = ResolveEntry(line, playlistPath);
        if (path.empty()) continue;
        LIB_LOG(INFO, "CThreadExternalPlaylist::ParseM3U", "Item path: %s", path.c_str());
        entries.push_back(path);
    }
    return entries;
}

std::vector<std::string> CPlaylistParser::ParsePLS(const std::string& bytes, const std::string& playlistPath) {
    std::string text;
    // The signature decides the encoding: FF FE is little-endian UTF-16 (code page 1200), FE FF
    // big-endian (1201), EF BB BF is UTF-8, and without one the bytes are converted with code page
    // 0.
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        CStringConverter converter;
        const bool little = bytes[0] == '\xFF';
        std::string body = bytes.substr(2);
        // ToWide gets a pointer without a length, and UTF-16 text needs a two-byte zero at its
        // end, while c_str promises only one zero byte.
        body.append(2, '\0');
        text = converter.ToWide(body.c_str(), little ? 1200 : 1201);
        // ToWide stops at the first zero byte for byte code pages only; UTF-16 reads on.
    } else if (tsm::str::StartsWith(bytes, "\xEF\xBB\xBF")) {
        text = bytes.substr(3);
    } else {
        text = ToUtf8(bytes, 0);
    }
    tsm::str::Remove(text, '\r');
    // The File keys of section "Playlist", by number; NumberOfEntries is not trusted.
    std::map<long long, std::string> files;
    bool inPlaylist = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        tsm::str::Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Another section header switches the flag off again, so File keys outside
            // "[playlist]" are ignored.
            inPlaylist = tsm::str::EqualsNoCase(line, "[playlist]");
            continue;
        }
        const size_t equals = line.find('=');
        if (!inPlaylist || equals == std::string::npos) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        tsm::str::Trim(key);
        tsm::str::Trim(value);
        // "File" plus one to ten digits: the upper bound keeps the number within what stoll can
        // hold, at most 9999999999.
        if (key.size() < 5 || key.size() > 14 || !tsm::str::StartsWithNoCase(key, "file")) continue;
        const std::string digits = key.substr(4);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long long number = std::stoll(digits);
        // Numbers start at 1, and of two keys with the same number the first wins.
        if (number < 1 || files.count(number)) continue;
        if (value.size() > kMaxValue) value.resize(kMaxValue);
        files[number] = value;
    }
    std::vector<std::string> entries;
    // The map runs in numeric order, so File2 comes before File10 whatever their order in the
    // file.
    for (const auto& [number, value] : files) {
        if (value.empty() || value.find("://") != std::string::npos) continue;
        const std::string path = ResolveEntry(value, playlistPath);
        if (!path.empty()) entries.push_back(path);
    }
    return entries;
}

std::vector<std::string> CPlaylistParser::ParseWPL(const std::string& text, const std::string& playlistPath) {
    tsm::xml::XmlDocument document;
    if (!document.Parse(text, kMaxBytes)) return {};
    const pugi::xml_node root = document.Root();
    if (std::string(root.name()) != "smil") return {};
    std::vector<std::string> entries;
    // A missing body or seq gives a null node in pugixml, whose children are an empty range, so
    // such a file yields no entries.
    for (const pugi::xml_node& media : root.child("body").child("seq").children()) {
        if (!tsm::str::EqualsNoCase(media.name(), "media")) continue;
        const std::string source = media.attribute("src").value();
        if (source.empty() || source.find("://") != std::string::npos) continue;
        const std::string path = ResolveEntry(source, playlistPath);
        if (!path.empty()) entries.push_back(path);
    }
    return entries;
}

std::vector<std::string> CPlaylistParser::ParseXML(const std::string& text, int codePage) {
    tsm::xml::XmlDocument document;
    if (!document.Parse(text, kMaxBytes)) return {};
    std::vector<std::string> entries;
    // In this layout a key element is followed by its value as a sibling: the dict after the key
    // "Tracks" holds one inner dict per track.
    for (const pugi::xml_node& top : document.Root().children("dict")) {
        bool afterTracks = false;
        for (const pugi::xml_node& child : top.children()) {
            if (std::string(child.name()) == "key") {
                // Set anew at each key, so a dict that follows another key is passed over.
                afterTracks = tsm::str::EqualsNoCase(TextOf(child), "Tracks");
                continue;
            }
            if (!afterTracks || std::string(child.name()) != "dict") continue;
            for (const pugi::xml_node& track : child.children("dict")) {
                std::string location;
                for (pugi::xml_node key = track.child("key"); key; key = key.next_sibling("key")) {
                    if (!tsm::str::EqualsNoCase(TextOf(key), "Location")) continue;
                    // The value is the node right after its key; one that is not a string leaves
                    // the location empty. The break below ends the search at the first Location
                    // key.
                    const pugi::xml_node value = key.next_sibling();
                    if (std::string(value.name()) == "string") location = TextOf(value);
                    break;
                }
                // The location is UTF-8 text of percent-escaped bytes in the code page.
                location = ToUtf8(PercentDecode(location), codePage);
                for (const char* prefix : {"file://localhost/", "file:///"})
                    if (location.size() > std::string(prefix).size() && tsm::str::StartsWithNoCase(location, prefix)) {
                        location.erase(0, std::string(prefix).size() - 1);
                        break;
                    }
                entries.push_back(location);
            }
        }
    }
    return entries;
}
