#pragma once
// A language pack "TesmarinMedia<ABB>.lng": the magic "TSMLANG\x1A", the language
// id and the format version (16 bits each, little-endian), the number of entries
// (32 bits), then per entry the string id and the byte length of its UTF-8 text
// (32 bits each) and the text. Read as untrusted data: every length is checked
// against what is left of the file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct LanguagePack {
    static constexpr uint16_t kVersion = 1;
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

    uint16_t languageId = 0;
    std::map<unsigned, std::string> texts;

    static std::optional<LanguagePack> Parse(const std::string& bytes);
    static std::optional<LanguagePack> Read(const std::string& path);
    std::string Serialize() const;
};
