/*
 * Handles a ";"-joined text by splitting it into pieces, working on the vector and, for a toggle,
 * joining it again. The toggle and the comparison both rest on the same splitter, so they agree on
 * what an entry is. Nothing is kept between calls.
 */
#include "desktop/Dialogs/ExtensionList.h"

#include <algorithm>

#include "platform/runtime/StringUtil.h"

namespace tsm::dialogs {

// A separator ends one piece and begins the next, so ".mp3;" gives ".mp3" and an empty piece,
// while ".mp3" gives one piece.
std::vector<std::string> SplitExtensions(const std::string& text) {
    std::vector<std::string> entries;
    if (text.empty()) return entries;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(';', start);
        entries.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return entries;
}

std::string ToggleExtensions(const std::string& text, const std::string& defaults, bool ticked) {
    std::vector<std::string> entries = SplitExtensions(text);
    for (const std::string& entry : SplitExtensions(defaults)) {
        if (entry.empty()) continue;
        auto same = [&entry](const std::string& other) { return tsm::str::EqualsNoCase(entry, other); };
        auto found = std::find_if(entries.begin(), entries.end(), same);
        // Both conditions test `ticked`, so `found` is not read again once push_back may have
        // invalidated it. The search runs anew for each default, so a default listed twice is
        // added once.
        if (ticked && found == entries.end()) entries.push_back(entry);
        if (!ticked && found != entries.end()) entries.erase(found);
    }
    std::string result;
    for (const std::string& entry : entries)
        if (!entry.empty()) result += entry + ";";
    return result;
}

bool SameExtensionEntries(const std::string& before, const std::string& after) {
    std::vector<std::string> opening = SplitExtensions(before);
    std::vector<std::string> now = SplitExtensions(after);
    // With equal counts, matching in one direction is enough: if each opening entry uses up a
    // different new one, none is left over.
    if (opening.size() != now.size()) return false;
    for (const std::string& entry : opening) {
        auto match = std::find_if(now.begin(), now.end(),
                                  [&entry](const std::string& other) { return tsm::str::EqualsNoCase(entry, other); });
        if (match == now.end()) return false;
        now.erase(match);  // each new entry matches one opening entry only
    }
    return true;
}

}  // namespace tsm::dialogs
