#pragma once
// The texts of the program by id: the current language pack first, then the
// program's own English table (res/strings.tsv, compiled in). A pack is a file of
// the same form, read as data; nothing in it is ever used as a format on its own.

#include <map>
#include <mutex>
#include <optional>
#include <string>

class CStringTable {
public:
    static CStringTable& Instance();

    // The pack's text, else the program's; nullopt when neither has the id.
    std::optional<std::string> Find(unsigned id) const;
    // A caption or a name that must read as something: the text, or "MISSING
    // STRING!" where the resources hold none or an empty one.
    std::string CaptionOrMissing(unsigned id) const;
    // The program's own text only.
    std::optional<std::string> FindBuiltIn(unsigned id) const;

    // Loads a pack ("id<TAB>text" lines, "\n" or "\r\n" for a line break); false when the
    // file cannot be read. An empty path drops the pack.
    bool LoadPack(const std::string& path);

    // Uses the texts of a language pack already read (empty: the program's own).
    void UsePack(std::map<unsigned, std::string> pack);

    // Parses the table text; lines that are not "number<TAB>text" are skipped.
    static std::map<unsigned, std::string> Parse(const std::string& text);

    static const char* const kBuiltInText;

private:
    CStringTable();
    std::map<unsigned, std::string> m_BuiltIn;
    mutable std::mutex m_Lock;
    std::map<unsigned, std::string> m_Pack;
};
