/*
 * Turns stored numbers into names and sizes, builds subtitle paths, percent-encodes text, and
 * tidies titles and metadata lists. The functions share no state. GetCleanTitle has the longest
 * path: it runs the three pattern tables through one regex object, then tidies blanks. CutAt and
 * FirstMatch serve it by converting a match's character positions into byte offsets of the UTF-8
 * title.
 */
#include "core/Records/DBFuncsText.h"

#include <array>

#include "common/XTPRegExp.h"
#include "core/Records/DBFuncsFormat.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/StringUtil.h"

namespace {

// The title up to (not including) the character with that index.
void CutAt(std::string& title, long charIndex) {
    // Characters and bytes differ in UTF-8: in "Amélie.720p" the tag starts at character 7 but at
    // byte 8, as "é" takes two bytes.
    title.erase(tsm::str::Utf8ByteOffset(title, static_cast<size_t>(charIndex)));
}

// The text of the first match, or nothing.
bool FirstMatch(CXTPRegExp& regex, const std::string& title, std::string& found) {
    long first = 0;
    long length = 0;
    if (regex.Execute(title) == 0 || !regex.GetMatch(0, &first, &length)) return false;
    // Both ends are converted, since a match can have more bytes than characters.
    const size_t begin = tsm::str::Utf8ByteOffset(title, static_cast<size_t>(first));
    const size_t end = tsm::str::Utf8ByteOffset(title, static_cast<size_t>(first + length));
    found = title.substr(begin, end - begin);
    return true;
}

// Release tags: everything from the first one on is dropped.
constexpr std::array kReleaseTags = {"720p", "1080p", "remuxed", "bd25", "bluray",
                                     "hdtv", "x264",  "h264",    "xvid", "divx"};
// Parts removed wherever they occur: everything in parentheses, a bracket group, and a few characters.
constexpr std::array kRemovals = {"\\(.*\\)", "\\[(.*?)\\]", "[&:\\-'`]"};
// Language tag, year with what follows, picture size: cut when not at the very start.
constexpr std::array kCuts = {"\\.([A-Z]{2})[\\s.]", "[\\._]\\d{4}.*", "\\d+[xX]\\d+"};
// Counted from 0: "Cars_2006" matches the year at 4 and becomes "Cars", while "Up_2009" matches at
// 2 and stays whole.
constexpr long kFirstCutIndex = 4;

}  // namespace

std::string CDBFuncsText::GetTempSubtitlePath(long long fileID, long long streamID) {
    const std::string folder = tsm::os::TempFolder::Path();
    // Without this test the bare file name would come back, a path relative to the current
    // directory. No slash is added below, so the folder must end in one.
    if (folder.empty()) return std::string();
    return folder + tsm::str::Format("TSM_%lld_%lld.tsms", fileID, streamID);
}

std::string CDBFuncsText::GetSubtitleTypeName(int type) {
    switch (type) {
        case 1:
            return "SRT";
        case 2:
            return "SMI";
        case 4:
            return "SUB";
        case 16:
            return "MTA";
        case 32:
            return "IFO";
        case 64:
            return "ASS";
        case 256:
            return "MDVD";
        case 512:
            return "IDX";
        default:
            return std::string();
    }
}

// Formats 5 to 7 are the planar forms of 0 to 2 with the same widths; floating-point formats fall
// to -1.
int CDBFuncsText::GetBitsPerSample(int sampleFormat) {
    switch (sampleFormat) {
        case 0:
        case 5:
            return 8;
        case 1:
        case 6:
            return 16;
        case 2:
        case 7:
            return 32;
        default:
            return -1;
    }
}

bool CDBFuncsText::IsMetadataIDInList(long long id, const CDBMetadataList& list) {
    for (const auto& entry : list) {
        if (entry && entry->ID == id) return true;
    }
    return false;
}

std::string CDBFuncsText::URLEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside kHex.
        // Unsigned, 0xC3 gives digits 12 and 3, so "%C3".
        const auto byte = static_cast<unsigned char>(c);
        // The text ends at its first zero byte, as a C string would.
        if (byte == 0) break;
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string CDBFuncsText::GetCodepageName(int codePage) {
    switch (codePage) {
        case 850:
            return "LATIN1";
        case 852:
            return "LATIN2";
        case 874:
            return "CP874";
        case 932:
            return "CP932";
        case 936:
            return "CP936";
        case 949:
            return "CP949";
        case 950:
            return "CP950";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 65000:
            return "UTF-7";
        case 65001:
            return "UTF-8";
        default:
            break;
    }
    if (codePage >= 1250 && codePage <= 1258) return tsm::str::Format("WINDOWS-%d", codePage);
    return "ISO-8859-1";
}

// For example "The_Matrix.1999.1080p.BluRay" is cut to "The_Matrix.1999." at the tag, to
// "The_Matrix" at the year, and ends as "The Matrix". Without a regex object just the separator
// replacement and the trimming run.
std::string CDBFuncsText::GetCleanTitle(std::string title) {
    CXTPRegExp regex;
    const bool haveRegex = regex.CreateInstance();
    if (haveRegex) {
        regex.SetCaseSensitive(false);
        for (const char* tag : kReleaseTags) {
            regex.SetPattern(tag);
            long first = 0;
            long length = 0;
            while (regex.Execute(title) > 0 && regex.GetMatch(0, &first, &length)) CutAt(title, first);
        }
        for (const char* pattern : kRemovals) {
            regex.SetPattern(pattern);
            std::string found;
            // Each pass removes at least the text it found, so the loop ends.
            while (FirstMatch(regex, title, found) && !found.empty()) tsm::str::Replace(title, found, "");
        }
        // The language pattern means capitals. Ignoring case, ".of." in "Lord.of.the.Rings" would
        // match at index 4 and leave "Lord".
        regex.SetCaseSensitive(true);
        for (const char* pattern : kCuts) {
            regex.SetPattern(pattern);
            long first = 0;
            long length = 0;
            if (regex.Execute(title) > 0 && regex.GetMatch(0, &first, &length) && first >= kFirstCutIndex)
                CutAt(title, first);
        }
    }
    // This must follow the cuts, whose language and year patterns look for the "." and "_"
    // replaced here.
    for (char& c : title) {
        if (c == '_' || c == '.') c = ' ';
    }
    // A tag cut can leave an unpaired bracket that the removal pattern missed: "Film [1080p]" is
    // "Film [" by now.
    tsm::str::Trim(title, "[]");
    if (haveRegex) {
        regex.SetPattern("[ ]{2,}");
        std::string run;
        while (FirstMatch(regex, title, run) && run.size() > 1) tsm::str::Replace(title, run, " ");
    }
    tsm::str::Trim(title);
    return title;
}

void CDBFuncsText::MergeMetadataLists(CDBMetadataList& target, const CDBMetadataList& source) {
    for (const auto& entry : source) {
        // The check runs against the growing target, so a value repeated in the source is added
        // once: "Comedy" and "comedy" give one record.
        if (!entry || CDBFuncsFormat::IsMetadataInList(entry->Data, target)) continue;
        auto added = std::make_unique<CDBMetadata>();
        added->Data = entry->Data;
        target.push_back(std::move(added));
    }
}
