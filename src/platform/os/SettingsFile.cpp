/*
 * Keeps a settings file in memory as a list of lines, each with its original text and, where it
 * holds a value, the parsed group, key and value. Load fills the list, lookups scan it from the
 * top, Set changes or inserts lines, and Save writes the texts back. Changes reach the disk only
 * through Save, which replaces the whole file in one rename.
 */
#include "platform/os/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/runtime/StringUtil.h"

namespace tsm::os {

namespace {

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::streamoff kMaxBytes = 1024 * 1024;

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write may take only part of the text or be interrupted by a signal; the loop goes on
        // from the bytes already written.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool SettingsFile::Load() {
    m_Lines.clear();
    std::ifstream in(m_Path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    // The lines were cleared first, so a refused file leaves the settings empty. Exactly 1048576
    // bytes still pass.
    if (in.tellg() > kMaxBytes) return false;
    in.seekg(0);
    std::string group;
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        Line line;
        line.text = text;
        std::string trimmed = text;
        str::Trim(trimmed);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            group = trimmed.substr(1, trimmed.size() - 2);
            str::Trim(group);
        } else if (!trimmed.empty() && trimmed[0] != '#' && trimmed[0] != ';') {
            const size_t equals = trimmed.find('=');
            // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". A line
            // starting with '=' gets no key and is kept only as text.
            if (equals != std::string::npos && equals > 0) {
                line.key = trimmed.substr(0, equals);
                str::TrimRight(line.key);
                line.value = trimmed.substr(equals + 1);
                str::TrimLeft(line.value);
            }
        }
        // A header line has already switched the group, so it carries its own group name. Set
        // relies on this to find a group that has no keys.
        line.group = group;
        m_Lines.push_back(std::move(line));
    }
    return true;
}

const SettingsFile::Line* SettingsFile::Find(const std::string& group, const std::string& key) const {
    // The first match wins when a key is repeated in its group, and Set changes that same line.
    for (const Line& line : m_Lines)
        if (!line.key.empty() && str::EqualsNoCase(line.group, group) && str::EqualsNoCase(line.key, key)) return &line;
    return nullptr;
}

bool SettingsFile::Has(const std::string& group, const std::string& key) const { return Find(group, key) != nullptr; }

std::string SettingsFile::Get(const std::string& group, const std::string& key, const std::string& fallback) const {
    const Line* line = Find(group, key);
    return line ? line->value : fallback;
}

std::vector<std::string> SettingsFile::GetInAnyGroup(const std::string& key) const {
    std::vector<std::string> values;
    for (const Line& line : m_Lines)
        if (!line.key.empty() && str::EqualsNoCase(line.key, key)) values.push_back(line.value);
    return values;
}

void SettingsFile::Set(const std::string& group, const std::string& key, const std::string& value) {
    if (Line* line = const_cast<Line*>(Find(group, key))) {
        line->value = value;
        // The key keeps the file's spelling, while blanks around '=' go: "Port = 1" set to 2
        // becomes "Port=2".
        line->text = line->key + "=" + value;
        return;
    }
    Line added{key + "=" + value, group, key, value};
    // After the last line of the group, else a new group at the end.
    for (size_t i = m_Lines.size(); i-- > 0;) {
        // Searching backwards finds the last line of the group, which may be a comment or a blank
        // line.
        if (str::EqualsNoCase(m_Lines[i].group, group)) {
            m_Lines.insert(m_Lines.begin() + static_cast<long>(i) + 1, std::move(added));
            return;
        }
    }
    m_Lines.push_back(Line{"[" + group + "]", group, {}, {}});
    m_Lines.push_back(std::move(added));
}

bool SettingsFile::Save(mode_t mode) const {
    std::string text;
    for (const Line& line : m_Lines) text += line.text + "\n";
    std::string temporary = m_Path + ".XXXXXX";
    // The temporary file lies in the target's own folder, since rename cannot cross file systems.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp creates the file for its owner alone, so the mode is set explicitly. The fsync comes
    // before the rename so that the final name does not point at data still unwritten after a
    // crash.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even after an earlier failure, and its
    // own error also prevents the rename.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), m_Path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace tsm::os
