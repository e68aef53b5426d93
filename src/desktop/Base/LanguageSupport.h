#pragma once
// Chooses the interface language and puts its pack into the string table. The
// candidates, in order: the user's choice ("languageId"), the languages of the
// environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), the system's locale
// (/etc/default/locale) and finally the program's own English. Each candidate is
// tried in its forms (itself, its primary language, the primary language's
// default form). Packs are read only from the program's own folder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CLanguageSupport {
public:
    using Environment = std::function<std::string(const char* name)>;

    explicit CLanguageSupport(std::string programFolder);

    static std::vector<uint16_t> Candidates(int setting, const Environment& environment,
                                            const std::string& systemLocaleFile);
    // The candidates of this process's environment and system.
    static std::vector<uint16_t> SystemCandidates(int setting);
    // True when some candidate was loaded (the program's English always is).
    bool SelectLanguage(const std::vector<uint16_t>& candidates);
    // Loads one form: English uses the program's texts; another language its pack.
    bool LoadLanguage(uint16_t language);
    // The program's English, then every readable pack of the folder, by file name.
    std::vector<uint16_t> FindLanguages() const;
    std::string PackPath(uint16_t language) const;

    uint16_t Current() const { return m_Current; }

private:
    std::string m_ProgramFolder;
    uint16_t m_Current = 0;
};
