// The device's look for rendered subtitles: the first style of an ASS text
// rewritten with its font, size and colour, or the sizes of a styled ASS
// subtitle scaled.
#include <cstdlib>

#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderCommandLineParts.h"
#include "platform/runtime/StringUtil.h"

namespace {

// The end of the line holding `from`: its "\n", or the end of the text.
size_t LineEnd(const std::string& text, size_t from) {
    // The "\n" itself stays outside the line, while a "\r" before it counts as part of the line.
    const size_t end = text.find('\n', from);
    return end == std::string::npos ? text.size() : end;
}

// Positions before `start` stay valid afterwards; those behind it shift by the difference in
// length.
void ReplaceLine(std::string& text, size_t start, const std::string& line) {
    text.replace(start, LineEnd(text, start) - start, line);
}

}  // namespace

// Finds the first "Format:" and the first "Style:" after the section heading and overwrites both
// lines, so that the column names and the values are sure to match. The text is left untouched and
// false comes back if the heading or either line is missing.
bool CTranscoder::UpdateSubtitleStyle(std::string& text, const CDBDevice& device) {
    const size_t section = text.find("[V4+ Styles]");
    // A missing heading passes npos on through the next three values, so the one check below
    // covers all the cases.
    const size_t afterSection = section == std::string::npos ? section : LineEnd(text, section);
    const size_t format = afterSection == std::string::npos ? afterSection : text.find("Format:", afterSection);
    const size_t style = afterSection == std::string::npos ? afterSection : text.find("Style:", afterSection);
    if (format == std::string::npos || style == std::string::npos) {
        TRANSCODER_LOG(INFO, "CTranscoder::UpdateSubtitleStyle", "No style to rewrite; subtitle kept as it is");
        return false;
    }
    // Sizes 8 to 40 are kept; 7 or 41, for instance, becomes 16.
    const int size = device.SubtitlesSize >= 8 && device.SubtitlesSize <= 40 ? device.SubtitlesSize : 16;
    // 0 becomes 1, a value outside 0 to 65535 becomes 0, and the rest pass unchanged: 65535 stays,
    // 65536 gives 0.
    const int encoding = device.SubtitlesEncoding == 0                                      ? 1
                         : device.SubtitlesEncoding < 0 || device.SubtitlesEncoding > 65535 ? 0
                                                                                            : device.SubtitlesEncoding;
    // Just the low 24 bits are kept, so the six hex digits below are enough: 0x80112233 is written
    // as &H112233.
    const unsigned colour = static_cast<unsigned>(device.SubtitlesColor) & 0xFFFFFF;
    // The 19 values here stand in the order of the 19 names in `formatLine`. A column added to or
    // moved in one of the two has to change in the other as well.
    const std::string styleLine = tsm::str::Format(
        "Style: Default, %s, %d, &H%06X, &H%06X, &H%06X, &H%06X, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d",
        device.SubtitlesFont.empty() ? "Arial" : device.SubtitlesFont.c_str(), size, colour, colour, 0u, 0u, 0, 0, 0, 1,
        1, 0, 2, 10, 10, 10, 0, encoding);
    const std::string formatLine =
        "Format: Name, FontName, FontSize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding";
    // The later line first, so the earlier one's position still holds.
    if (style > format) {
        ReplaceLine(text, style, styleLine);
        ReplaceLine(text, format, formatLine);
    } else {
        ReplaceLine(text, format, formatLine);
        ReplaceLine(text, style, styleLine);
    }
    return true;
}

// Rebuilds the text line by line. The first "Format:" line that names Fontsize gives the column,
// and the "Style:" lines after it get the number in that column scaled by `percent`.
void CTranscoder::UpdateSubtitleFormat(std::string& text, int percent) {
    std::string result;
    int column = 0;
    for (std::string line : tsm::str::Split(text, '\n')) {
        tsm::str::Trim(line);
        if (line.empty()) continue;
        TRANSCODER_LOG(INFO, "CTranscoder::UpdateSubtitleFormat", "Reading: %s", line.c_str());
        // Once the column is known, later "Format:" lines, such as the one for the events, are no
        // longer read. The length check asks for something behind the seven characters of
        // "Format:".
        if (column <= 0 && line.size() > 7 && tsm::str::StartsWithNoCase(line, "Format:")) {
            int position = 0;
            for (std::string piece : tsm::str::Split(line, ',')) {
                if (tsm::str::EqualsNoCase(tsm::str::Trim(piece), "Fontsize")) {
                    // The prefix belongs to piece 0 in both kinds of line, so positions agree: in
                    // "Format: Name, Fontname, Fontsize" the column is 2, as is the 20 in "Style:
                    // Default,Arial,20,".
                    column = position;
                    break;
                }
                ++position;
            }
        } else if (column > 0 && line.size() > 6 && tsm::str::StartsWithNoCase(line, "Style:")) {
            // The piece in that column, from its first character to the next comma.
            size_t start = 0;
            // Steps past one comma for each column before the wanted one; a line with too few
            // commas ends with npos and is kept as it is.
            for (int i = 0; i < column && start != std::string::npos; ++i) {
                start = line.find(',', start);
                if (start != std::string::npos) ++start;
            }
            if (start != std::string::npos) start = line.find_first_not_of(' ', start);
            const size_t end = start == std::string::npos ? start : line.find(',', start);
            if (end != std::string::npos) {
                // Decimals are dropped before and after scaling: "15" at 75 percent is 11.25 and
                // is written as 11.
                const float size = static_cast<float>(std::atoi(line.substr(start, end - start).c_str()));
                const int scaled = static_cast<int>(size * static_cast<float>(percent) / 100.0f);
                line.replace(start, end - start, std::to_string(scaled));
            }
        }
        // Lines are joined again with "\r\n" whatever ending they had, and the empty ones skipped
        // above are gone from the result.
        result += line + "\r\n";
    }
    text = result;
}
