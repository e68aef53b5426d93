/*
 * Turns the text of a downloaded playlist into a list of URLs, with a title and an abstract where
 * the format gives them. ReadPlaylist hands the same text and the same PlaylistFound to four
 * parsers in a fixed order and tries the next one only while no URL has been added. What an
 * earlier parser set without finding a URL, such as an ASX title, therefore stays unless a later
 * one overwrites it. The two XML parsers share TopElement, Named and TextOf, the INI parser calls
 * IniValue once for each key, and the M3U parser walks the lines itself.
 */
#include "desktop/Dialogs/OnlinePlaylists.h"

#include "desktop/Base/DesktopLog.h"
#include "platform/runtime/StringUtil.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::dialogs {

namespace {

constexpr unsigned kNames = tsm::xml::kMatchIgnoreCase;
constexpr size_t kIniValueChars = 1023;
constexpr size_t kM3ULineBytes = 2047;

std::string Trimmed(std::string_view text) {
    std::string copy(text);
    tsm::str::Trim(copy);
    return copy;
}

bool Named(pugi::xml_node node, std::string_view name) {
    return node.type() == pugi::node_element && tsm::xml::NameEquals(node.name(), name, kNames);
}

// An element's text; one that holds markup is given as that markup, literally.
std::string TextOf(pugi::xml_node node) {
    // One element child is enough to rebuild the content from all children in order, elements as
    // markup and the other nodes by their value. Plain text falls through to GetText.
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) {
            std::string inner;
            for (pugi::xml_node part : node.children())
                inner += part.type() == pugi::node_element ? tsm::xml::NodeToString(part) : std::string(part.value());
            return inner;
        }
    return tsm::xml::GetText(node);
}

// The first top-level element of that name; an unreadable file is logged.
pugi::xml_node TopElement(tsm::xml::XmlDocument& document, std::string_view text, const char* name,
                          const char* method) {
    // ReadPlaylist tries the XML readers whatever the text's real format is, so text that is not
    // XML can end here too. The empty node makes the caller return false.
    if (!document.Parse(text)) {
        DESKTOP_LOG(SEVERE, "DlgOnlineURL", method, "General: %s", document.GetError().c_str());
        return {};
    }
    // The declaration and comments before the root are passed over, because Named accepts elements
    // only.
    for (pugi::xml_node node : document.Document().children())
        if (Named(node, name)) return node;
    return {};
}

// The title is shared by all entries of the file and is filled only while empty, so the first
// entry with a title supplies it. One entry may add several URLs, one for each ref with a href.
void ReadEntry(pugi::xml_node entry, std::string& title, PlaylistFound& found) {
    for (pugi::xml_node child : entry.children()) {
        if (Named(child, "ref")) {
            const std::string href = tsm::xml::FindAttribute(child, "href", kNames).value();
            if (!href.empty()) found.urls.push_back(href);
        } else if (Named(child, "title")) {
            if (title.empty()) title = TextOf(child);
        } else if (Named(child, "abstract")) {
            if (found.abstract.empty()) found.abstract = TextOf(child);
        }
    }
}

// "[section]" headers and "key=value" lines; the first value of a key counts.
std::string IniValue(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        // After a last line without a newline this puts start past the end of the text, which ends
        // the loop.
        start = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // For "[Playlist]" the bracket is found at 9 and the 8 characters from 1 give
            // "Playlist". A header without a closing bracket ends the current section, so its
            // lines are ignored until the next header.
            inSection = close != std::string::npos &&
                        tsm::str::EqualsNoCase(std::string_view(line).substr(1, close - 1), section);
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (!tsm::str::EqualsNoCase(Trimmed(std::string_view(line).substr(0, equals)), key)) continue;
        std::string value = Trimmed(std::string_view(line).substr(equals + 1));
        // The size check keeps a value of one single quote character from being taken as both the
        // opening and the closing quote.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // The first matching key ends the search even when its value is empty; a later line with
        // the same key is not looked at. Longer values are cut to the limit.
        return value.substr(0, kIniValueChars);
    }
    return {};
}

}  // namespace

bool ParsePlaylistASX(std::string_view text, PlaylistFound& found) {
    // Has to outlive the nodes used below, which only point into it.
    tsm::xml::XmlDocument document;
    pugi::xml_node asx = TopElement(document, text, "asx", "CDlgOnlineURL::ParsePlaylistASX");
    if (!asx) return false;
    std::string title;
    pugi::xml_node parent = asx;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (Named(child, "title")) {
            // A title of the asx element replaces whatever is known so far, while an entry's title
            // only fills a gap. With an entry titled "A" and an asx title "B" the result is "B" in
            // either order.
            title = TextOf(child);
        } else if (Named(child, "repeat")) {
            // Its children are read in its place, and nothing after it.
            for (pugi::xml_node inner : child.children()) {
                if (Named(inner, "title"))
                    title = TextOf(inner);
                else if (Named(inner, "entry"))
                    ReadEntry(inner, title, found);
            }
            break;
        } else if (Named(child, "entry")) {
            ReadEntry(child, title, found);
        }
    }
    found.title = title;
    return true;
}

void ParsePlaylistINI(std::string_view text, const std::string& testedURL, PlaylistFound& found) {
    // The text is scanned again for each pair, so the URLs come out in the order of this list and
    // not in that of the file. Other keys, such as file3, are not read.
    for (const auto& [section, key] : {std::pair{"playlist", "file1"}, std::pair{"playlist", "file2"},
                                       std::pair{"reference", "ref1"}, std::pair{"reference", "ref2"}}) {
        const std::string value = IniValue(text, section, key);
        // The tested URL has just been probed without result, so a file that points back to it
        // adds nothing here.
        if (!value.empty() && !tsm::str::EqualsNoCase(value, testedURL)) found.urls.push_back(value);
    }
}

bool ParsePlaylistWPL(std::string_view text, PlaylistFound& found) {
    tsm::xml::XmlDocument document;
    pugi::xml_node smil = TopElement(document, text, "smil", "CDlgOnlineURL::ParsePlaylistWPL");
    if (!smil) return false;
    std::string title;
    for (pugi::xml_node head : smil.children())
        if (Named(head, "head"))
            for (pugi::xml_node child : head.children())
                if (Named(child, "title")) title = TextOf(child);
    for (pugi::xml_node body : smil.children()) {
        if (!Named(body, "body")) continue;
        for (pugi::xml_node seq : body.children()) {
            if (!Named(seq, "seq")) continue;
            for (pugi::xml_node media : seq.children()) {
                if (!Named(media, "media")) continue;
                const std::string src = tsm::xml::FindAttribute(media, "src", kNames).value();
                if (!src.empty()) found.urls.push_back(src);
                // Leaves the seq after its first media element even when that one has no src; such
                // a seq adds no URL.
                break;
            }
        }
    }
    found.title = title;
    return true;
}

void ParsePlaylistM3U(std::string_view text, PlaylistFound& found) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // A longer line is read as several, as the line reader's buffer gives it.
        if (end - start > kM3ULineBytes) end = start + kM3ULineBytes;
        std::string line = Trimmed(text.substr(start, end - start));
        // Only a real newline is stepped over. After a cut the next piece starts at the very next
        // byte, so none is lost: a line of 5000 bytes is read as 2047, 2047 and 906.
        start = end < text.size() && text[end] == '\n' ? end + 1 : end;
        if (line.empty() || line[0] == '#') continue;
        // U+FEFF and U+FFEF in UTF-8.
        for (const char* mark : {"\xEF\xBB\xBF", "\xEF\xBF\xAF"})
            if (line.size() > 3 && line.compare(0, 3, mark) == 0) line = Trimmed(std::string_view(line).substr(3));
        // Checked again because a mark hides what follows it: a first line of a byte order mark
        // and "#EXTM3U" passes the check above and is recognised as a comment only here.
        if (line.empty() || line[0] == '#') continue;
        const size_t scheme = line.find("://");
        if (scheme != std::string::npos && scheme > 0) found.urls.push_back(line);
    }
}

PlaylistFound ReadPlaylist(std::string_view text, const std::string& testedURL) {
    PlaylistFound found;
    ParsePlaylistASX(text, found);
    if (found.urls.empty()) ParsePlaylistINI(text, testedURL, found);
    if (found.urls.empty()) ParsePlaylistWPL(text, found);
    if (found.urls.empty()) ParsePlaylistM3U(text, found);
    return found;
}

}  // namespace tsm::dialogs
