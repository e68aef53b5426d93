/*
 * Builds an ordered list of language candidates, tries each in its forms until one loads, and
 * switches the string table to the result. A candidate is only an id until LoadLanguage finds a
 * readable pack for it, except US English, which needs no file. The table and the current language
 * change together and only on success, so a failed attempt leaves the previous language in use.
 */
#include "desktop/Base/LanguageSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/LanguageIds.h"
#include "desktop/Base/LanguagePack.h"
#include "desktop/Base/StringTable.h"

namespace {

constexpr const char* kLanguageSupportSource = "Language";
constexpr const char* kPackPrefix = "TesmarinMedia";
constexpr const char* kPackExtension = ".lng";

// The LANG value of a file such as /etc/default/locale ("LANG=de_DE.UTF-8", maybe quoted).
std::string LangOfLocaleFile(const std::string& path) {
    // A file that cannot be opened ends the loop at once and gives an empty value. The first line
    // that starts with "LANG=" decides; a commented "#LANG=" does not match.
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("LANG=", 0) != 0) continue;
        std::string value = line.substr(5);
        value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        return value;
    }
    return "";
}

}  // namespace

CLanguageSupport::CLanguageSupport(std::string programFolder) : m_ProgramFolder(std::move(programFolder)) {}

std::vector<uint16_t> CLanguageSupport::Candidates(int setting, const Environment& environment,
                                                   const std::string& systemLocaleFile) {
    std::vector<uint16_t> candidates;
    // FromLocaleName gives 0 for unknown, empty and "C" names, and those are dropped here.
    // Duplicates stay in the list and cost only a repeated attempt.
    auto add = [&](uint16_t language) {
        if (language != 0) candidates.push_back(language);
    };
    if (setting > 0 && setting <= 0xFFFF) add(static_cast<uint16_t>(setting));
    // LANGUAGE is a list ("de_CH:de:en"); each entry is a candidate.
    std::istringstream languages(environment("LANGUAGE"));
    for (std::string entry; std::getline(languages, entry, ':');) add(CLanguageIds::FromLocaleName(entry));
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) add(CLanguageIds::FromLocaleName(environment(name)));
    add(CLanguageIds::FromLocaleName(LangOfLocaleFile(systemLocaleFile)));
    // Ends the list with a candidate that always loads, so SelectLanguage succeeds with any list
    // built here.
    candidates.push_back(CLanguageIds::kEnglishUS);
    return candidates;
}

std::vector<uint16_t> CLanguageSupport::SystemCandidates(int setting) {
    return Candidates(
        setting,
        [](const char* name) {
            // A variable that is not set gives null, from which no std::string may be built.
            const char* value = std::getenv(name);
            return std::string(value ? value : "");
        },
        "/etc/default/locale");
}

// The order is by candidate first, then by form. For 0x0809 the ENG pack is tried, then an ENU
// pack through 0x0009, then the built-in English as 0x0409, all before the next candidate. The
// form that loaded becomes the current language, so Current can return a primary language alone,
// such as 0x0007.
bool CLanguageSupport::SelectLanguage(const std::vector<uint16_t>& candidates) {
    for (uint16_t candidate : candidates)
        for (uint16_t form : CLanguageIds::Forms(candidate))
            if (LoadLanguage(form)) return true;
    return false;
}

std::string CLanguageSupport::PackPath(uint16_t language) const {
    return (std::filesystem::path(m_ProgramFolder) /
            (kPackPrefix + CLanguageIds::Abbreviation(language) + kPackExtension))
        .string();
}

bool CLanguageSupport::LoadLanguage(uint16_t language) {
    if (language == CLanguageIds::kEnglishUS) {
        DESKTOP_LOG(INFO, kLanguageSupportSource, "CLanguageSupport::LoadLanguageDll",
                    "Default language selected from the executable");
        // The empty map takes away the texts of a pack loaded earlier.
        CStringTable::Instance().UsePack({});
        m_Current = language;
        return true;
    }
    // Without this test the path would lack its three letters and name no particular language.
    if (CLanguageIds::Abbreviation(language).empty()) {
        DESKTOP_LOG(INFO, kLanguageSupportSource, "CLanguageSupport::LoadLanguageDll",
                    "Trying to load a DLL for an unsupported language %u", static_cast<unsigned>(language));
        return false;
    }
    const std::string path = PackPath(language);
    std::optional<LanguagePack> pack = LanguagePack::Read(path);
    if (!pack) return false;
    DESKTOP_LOG(INFO, kLanguageSupportSource, "CLanguageSupport::LoadLanguageDll", "Loaded language pack: %s",
                path.c_str());
    CStringTable::Instance().UsePack(std::move(pack->texts));
    m_Current = language;
    return true;
}

std::vector<uint16_t> CLanguageSupport::FindLanguages() const {
    std::vector<uint16_t> languages{CLanguageIds::kEnglishUS};
    std::vector<std::filesystem::path> packs;
    std::error_code error;
    // With the error code, a missing or unreadable folder gives no entries instead of an
    // exception, and English alone is returned.
    for (const auto& entry : std::filesystem::directory_iterator(m_ProgramFolder, error)) {
        const std::string name = entry.path().filename().string();
        // 13 characters of prefix, 3 letters and 4 of extension: exactly 20.
        if (name.size() == 13 + 3 + 4 && name.rfind(kPackPrefix, 0) == 0 &&
            name.compare(name.size() - 4, 4, kPackExtension) == 0)
            packs.push_back(entry.path());
    }
    // Directory order is unspecified, so the sort makes the result repeatable.
    std::sort(packs.begin(), packs.end());
    // The id comes from the pack's content, not from the letters in its name, and a file that does
    // not parse is left out.
    for (const auto& path : packs)
        if (std::optional<LanguagePack> pack = LanguagePack::Read(path.string())) languages.push_back(pack->languageId);
    return languages;
}
