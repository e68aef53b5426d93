/*
 * Reads the published version out of a downloaded file. ReadPublishedVersion loads the file within
 * its size limit and hands the text to ParsePublishedVersion, which walks the lines, remembers
 * whether it is in the right section and stops at the first matching key. A failure on the way
 * gives an empty string.
 */
#include "desktop/MainFrame/VersionFile.h"

#include <strings.h>

#include <fstream>
#include <sstream>

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsVersionText(const std::string& value) {
    for (char c : value)
        if (!(c >= '0' && c <= '9') && c != '.' && c != ',') return false;
    return true;
}

}  // namespace

std::string CVersionFile::ReadPublishedVersion(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "";
    // One byte more than the limit is asked for: a file of 65536 bytes is accepted, while one of
    // 65537 fills the buffer and is refused.
    std::string text(kMaxBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (static_cast<size_t>(file.gcount()) > kMaxBytes) return "";
    text.resize(static_cast<size_t>(file.gcount()));
    return ParsePublishedVersion(text);
}

std::string CVersionFile::ParsePublishedVersion(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            // For a lone "[" the bracket test fails first, so size() - 2 is never worked out on a
            // length of 1, where it would wrap round.
            inSection = line.back() == ']' && strcasecmp(Trimmed(line.substr(1, line.size() - 2)).c_str(), "TSM") == 0;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (strcasecmp(Trimmed(line.substr(0, equals)).c_str(), "Version") != 0) continue;
        std::string value = Trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // The first Version in the section decides, even when its value is refused.
        return IsVersionText(value) ? value : "";
    }
    return "";
}
