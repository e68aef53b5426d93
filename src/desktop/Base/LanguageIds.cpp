/*
 * Maps between language ids, pack abbreviations and locale tags through one table. A locale name
 * from the system becomes an id, that id is spread into the forms worth trying, and each form is
 * looked up for its abbreviation. Lookups of a primary language alone take the first matching row,
 * so the row order is part of the behaviour.
 */
#include "desktop/Base/LanguageIds.h"

#include <QLocale>
#include <algorithm>
#include <cctype>

namespace {

struct Language {
    uint16_t id;
    const char* abbreviation;
    const char* tag;
};

// The default sub-language of each primary language comes first.
constexpr Language kLanguages[] = {
    {0x0409, "ENU", "en-US"}, {0x0809, "ENG", "en-GB"}, {0x0407, "DEU", "de-DE"}, {0x0807, "DES", "de-CH"},
    {0x0C07, "DEA", "de-AT"}, {0x040C, "FRA", "fr-FR"}, {0x080C, "FRB", "fr-BE"}, {0x0C0A, "ESN", "es-ES"},
    {0x0410, "ITA", "it-IT"}, {0x0413, "NLD", "nl-NL"}, {0x0416, "PTB", "pt-BR"}, {0x0816, "PTG", "pt-PT"},
    {0x041D, "SVE", "sv-SE"}, {0x0406, "DAN", "da-DK"}, {0x0414, "NOR", "nb-NO"}, {0x040B, "FIN", "fi-FI"},
    {0x0415, "PLK", "pl-PL"}, {0x0405, "CSY", "cs-CZ"}, {0x040E, "HUN", "hu-HU"}, {0x0419, "RUS", "ru-RU"},
    {0x0408, "ELL", "el-GR"}, {0x041F, "TRK", "tr-TR"}, {0x0411, "JPN", "ja-JP"}, {0x0412, "KOR", "ko-KR"},
    {0x0804, "CHS", "zh-CN"}, {0x0404, "CHT", "zh-TW"},
};

// An exact match wins. 0x0007 has no row of its own and gets 0x0407, and 0x0004 gets 0x0804, which
// stands before 0x0404. A full id with an unlisted sub-language, such as 0x1007, gives null here;
// Forms supplies its fallbacks.
const Language* Find(uint16_t id) {
    for (const Language& language : kLanguages)
        if (language.id == id) return &language;
    // A primary language alone: its first (default) sub-language.
    if (id != 0 && id < 0x400)
        for (const Language& language : kLanguages)
            if ((language.id & 0x3FF) == id) return &language;
    return nullptr;
}

}  // namespace

std::string CLanguageIds::Abbreviation(uint16_t id) {
    const Language* language = Find(id);
    return language ? language->abbreviation : "";
}

uint16_t CLanguageIds::FromLocaleName(const std::string& name) {
    // "de_CH.UTF-8@euro" -> "de-ch"
    std::string tag = name.substr(0, name.find_first_of(".@"));
    std::replace(tag.begin(), tag.end(), '_', '-');
    // The cast to unsigned char matters, as tolower is undefined for negative values other than
    // EOF.
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tag.empty() || tag == "c" || tag == "posix") return 0;
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    for (const Language& language : kLanguages)
        if (lower(language.tag) == tag) return language.id;
    // Only the language: the primary language alone, tried in its default form later.
    const std::string primary = tag.substr(0, tag.find('-'));
    // The added "-" stops a shorter tag from matching as a mere prefix. "de_LU" has no row, so it
    // ends here as 0x0007.
    for (const Language& language : kLanguages)
        if (lower(language.tag).rfind(primary + "-", 0) == 0) return language.id & 0x3FF;
    return 0;
}

std::vector<uint16_t> CLanguageIds::Forms(uint16_t id) {
    if (id == 0) return {};
    std::vector<uint16_t> forms{id};
    if (id >= 0x400) forms.push_back(id & 0x3FF);
    // Skipped when the sub-language is already 1, so 0x0407 gives only 0x0407 and 0x0007.
    if ((id >> 10) != 1) forms.push_back(static_cast<uint16_t>((id & 0x3FF) | 0x400));
    return forms;
}

QString CLanguageIds::Name(uint16_t id) {
    if (const Language* language = Find(id)) {
        const QLocale locale(QString::fromLatin1(language->tag));
        const QString native = locale.nativeLanguageName();
        if (!native.isEmpty()) return native;
        const QString english = QLocale::languageToString(locale.language());
        if (!english.isEmpty()) return english;
    }
    return QString("%1 - ???").arg(id);
}
