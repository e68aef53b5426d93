#pragma once
// A small settings file of "[Group]" sections and "Key=Value" lines, for values
// that belong to one machine rather than to a database (service addresses and
// keys). Lines starting with '#' or ';' are comments. Keys and groups compare
// ignoring ASCII case; blanks around keys and values are dropped. Saving keeps
// the comments and the order of the lines read.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tsm::os {

class SettingsFile {
public:
    explicit SettingsFile(std::string path) : m_Path(std::move(path)) {}

    // False when the file is missing or cannot be read; the settings are then empty.
    bool Load();
    const std::string& GetPath() const { return m_Path; }

    bool Has(const std::string& group, const std::string& key) const;
    std::string Get(const std::string& group, const std::string& key, const std::string& fallback = {}) const;
    // Every value of the key in the order of the file, whatever group it stands in,
    // for keys that older files also hold below a group.
    std::vector<std::string> GetInAnyGroup(const std::string& key) const;
    // Replaces the value, or adds the key at the end of its group (the group at the end of the file).
    void Set(const std::string& group, const std::string& key, const std::string& value);

    // Writes the file under a temporary name and renames it into place, with the
    // given permission bits; false when that failed (the old file then stays).
    bool Save(mode_t mode) const;

private:
    struct Line {
        std::string text;   // as read, for comments, blanks and group lines
        std::string group;  // the group the line stands in
        std::string key;    // empty unless the line holds a value
        std::string value;
    };
    const Line* Find(const std::string& group, const std::string& key) const;

    std::string m_Path;
    std::vector<Line> m_Lines;
};

}  // namespace tsm::os
