#pragma once
// Our table of interface languages: the 16-bit language id the settings and packs
// store (primary language in the low 10 bits, sub-language above), the three
// letters of a pack's file name, and the locale tag that names it.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CLanguageIds {
public:
    static constexpr uint16_t kEnglishUS = 0x0409;

    // The three letters for a language; a primary language alone takes those of
    // its default sub-language. Empty when the language is not in the table.
    static std::string Abbreviation(uint16_t id);
    // "de_CH.UTF-8", "de-CH", "de" ...: the table's language for a locale name; 0 when unknown.
    static uint16_t FromLocaleName(const std::string& name);
    // The forms one candidate is tried in: itself, its primary language, then the
    // primary language with the default sub-language ("0x0807 -> 0807, 0007, 0407").
    static std::vector<uint16_t> Forms(uint16_t id);
    // The language's own name, else its English name, else "<id> - ???".
    static QString Name(uint16_t id);
};
