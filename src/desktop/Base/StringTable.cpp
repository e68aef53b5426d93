/*
 * Keeps the program's texts in two maps by id, a built-in one parsed once at construction and a
 * language pack that can be replaced at run time. LoadPack reads a file and parses it with the
 * same Parse as the built-in table, then hands the result to UsePack, which swaps it in under
 * m_Lock. Find takes that lock to look in the pack and falls back to the built-in map, which needs
 * no lock because it does not change after construction.
 */
#include "desktop/Base/StringTable.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace {

// A pack larger than this is not a string table.
constexpr std::streamsize kMaxPackBytes = 4 * 1024 * 1024;

// Turns the two-character escapes for tab, line feed and carriage return into real characters. A
// backslash before anything else, or at the very end, is kept as it stands.
std::string Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] != '\\' || (next != 'n' && next != 't' && next != 'r')) {
            out += text[i];
            continue;
        }
        ++i;
        if (next == 't') {
            // "\t" separates a menu text from its shortcut.
            out += '\t';
        } else if (next == 'n') {
            out += '\n';
        } else if (text.compare(i + 1, 2, "\\n") != 0) {
            // A line break written the Windows way ("\r\n") is one line break here: the "\r"
            // of that pair goes, a "\r" alone breaks the line itself.
            out += '\n';
        }
    }
    return out;
}

}  // namespace

CStringTable& CStringTable::Instance() {
    static CStringTable table;
    return table;
}

CStringTable::CStringTable() : m_BuiltIn(Parse(kBuiltInText)) {}

std::map<unsigned, std::string> CStringTable::Parse(const std::string& text) {
    std::map<unsigned, std::string> table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        unsigned id = 0;
        // The digits must fill the whole field before the tab, so "12a", " 12" and "-1" are
        // skipped, as is an id too large for unsigned. When an id occurs twice, the later line
        // wins.
        const auto [end, error] = std::from_chars(line.data(), line.data() + tab, id);
        if (error != std::errc() || end != line.data() + tab) continue;
        table[id] = Unescape(line.substr(tab + 1));
    }
    return table;
}

std::optional<std::string> CStringTable::FindBuiltIn(unsigned id) const {
    const auto found = m_BuiltIn.find(id);
    if (found == m_BuiltIn.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> CStringTable::Find(unsigned id) const {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto found = m_Pack.find(id);
        // The text is copied while the lock is held, since a swap could otherwise take the map
        // away during the copy. An empty pack text still counts as found and hides the built-in
        // one.
        if (found != m_Pack.end()) return found->second;
    }
    return FindBuiltIn(id);
}

std::string CStringTable::CaptionOrMissing(unsigned id) const {
    const std::optional<std::string> text = Find(id);
    return text && !text->empty() ? *text : "MISSING STRING!";
}

bool CStringTable::LoadPack(const std::string& path) {
    std::map<unsigned, std::string> pack;
    if (!path.empty()) {
        std::ifstream file(path, std::ios::binary);
        if (!file) return false;
        std::string text(static_cast<size_t>(kMaxPackBytes), '\0');
        file.read(text.data(), kMaxPackBytes);
        // Cuts the buffer to the bytes really read, so that its zero padding is not parsed as
        // text.
        text.resize(static_cast<size_t>(file.gcount()));
        pack = Parse(text);
    }
    UsePack(std::move(pack));
    return true;
}

void CStringTable::UsePack(std::map<unsigned, std::string> pack) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // After the swap the old texts sit in the parameter, which is destroyed after the lock is
    // released.
    m_Pack.swap(pack);
}
