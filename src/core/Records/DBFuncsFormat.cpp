/*
 * Formats numbers and texts in the user's locale or in the fixed "C" locale, and adds small
 * lookups in lists. SetLocale prepares the shared state, a locale object and the two separators,
 * which FormatString and AddThousandsSeparators then read; before that call the thread's current
 * locale and the defaults "." and "," apply. It frees the old locale object and rewrites the
 * separators without a lock, so it must not run while another thread formats. Reversing and
 * grouping work on whole UTF-8 characters, which keeps separators of several bytes intact.
 */
#include "core/Records/DBFuncsFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/runtime/StringUtil.h"

std::string CDBFuncsFormat::s_DecimalSeparator = ".";
std::string CDBFuncsFormat::s_ThousandSeparator = ",";

namespace {

// Null until SetLocale has run; FormatIn then formats without switching.
locale_t s_UserLocale = static_cast<locale_t>(0);

locale_t EnglishLocale() {
    // Created at the first call and kept for the life of the process.
    static locale_t english = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return english;
}

std::string FormatIn(locale_t locale, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
std::string FormatIn(locale_t locale, const char* format, va_list args) {
    if (!format) return std::string();
    // uselocale switches the calling thread only and returns what was active before, which is put
    // back after formatting. Without that, later output of this thread would follow the wrong
    // locale.
    locale_t previous = locale ? uselocale(locale) : static_cast<locale_t>(0);
    std::string text = tsm::str::FormatV(format, args);
    if (previous) uselocale(previous);
    return text;
}

// The characters of a UTF-8 text; a byte that starts no valid sequence is one character.
std::vector<std::string_view> Characters(std::string_view text) {
    // The pieces are views into the given text, which has to outlive them.
    std::vector<std::string_view> characters;
    size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        // The lead byte tells the length: 0xC3 announces 2 bytes, 0xE2 announces 3.
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text is taken byte by byte, so nothing is read past
        // it.
        if (pos + length > text.size()) length = 1;
        for (size_t i = 1; i < length; ++i) {
            // Continuation bytes have 10 as their top bits. If one is missing, the lead byte
            // stands alone and the next byte is judged afresh.
            if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        characters.push_back(text.substr(pos, length));
        pos += length;
    }
    return characters;
}

std::string Separator(const char* text, const char* fallback) {
    // A locale may define no thousands separator, as "C" does; the fallback then applies.
    if (!text || !*text) return fallback;
    std::vector<std::string_view> characters = Characters(text);
    std::string separator;
    for (size_t i = 0; i < characters.size() && i < 3; ++i) separator += characters[i];
    return separator;
}

}  // namespace

void CDBFuncsFormat::SetLocale() {
    // Fails when the environment names a locale that is not installed.
    if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_ALL, "C.UTF-8");
    // Has to follow the LC_ALL call, which would overwrite it. Ordinary printf and strtod calls
    // thus keep "." as decimal point; the user's number form lives in the separate locale object
    // below.
    std::setlocale(LC_NUMERIC, "C");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!user) user = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (s_UserLocale) freelocale(s_UserLocale);
    s_UserLocale = user;
    s_DecimalSeparator = Separator(user ? nl_langinfo_l(RADIXCHAR, user) : nullptr, ".");
    s_ThousandSeparator = Separator(user ? nl_langinfo_l(THOUSEP, user) : nullptr, ",");
}

std::string CDBFuncsFormat::FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatIn(s_UserLocale, format, args);
    va_end(args);
    return text;
}

std::string CDBFuncsFormat::FormatStringEnglishA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatIn(EnglishLocale(), format, args);
    va_end(args);
    return text;
}

std::string CDBFuncsFormat::FormatStringEnglish(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatIn(EnglishLocale(), format, args);
    va_end(args);
    return text;
}

void CDBFuncsFormat::ReplaceAll(std::string& text, const std::string& find, const std::string& replacement) {
    tsm::str::Replace(text, find, replacement);
}

void CDBFuncsFormat::ReplaceAllA(std::string& text, const std::string& find, const std::string& replacement) {
    tsm::str::Replace(text, find, replacement);
}

// Whole characters change places, not bytes: "añb" becomes "bña" with the ñ still valid.
std::string CDBFuncsFormat::ReverseString(std::string text) {
    std::vector<std::string_view> characters = Characters(text);
    std::string reversed;
    reversed.reserve(text.size());
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) reversed += *it;
    return reversed;
}

long long CDBFuncsFormat::RemoveIDFromList(long long id, std::list<long long>& list, bool remove) {
    // 0 is the answer for "not found", so only positive ids can be looked up.
    if (id <= 0) return 0;
    auto found = std::find(list.begin(), list.end(), id);
    if (found == list.end()) return 0;
    // Only the first occurrence is removed; a duplicate further on stays.
    if (remove) list.erase(found);
    return id;
}

bool CDBFuncsFormat::IsMetadataInList(const std::string& value, const CDBMetadataList& list) {
    // An empty value counts as present, so a caller that adds what is missing adds no blank entry.
    if (value.empty()) return true;
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& entry) { return entry && tsm::str::EqualsNoCase(entry->Data, value); });
}

std::string CDBFuncsFormat::FindMetadataInList(const std::string& value, CDBMetadataList& list, bool remove) {
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const auto& entry) { return entry && tsm::str::EqualsNoCase(entry->Data, value); });
    if (found == list.end()) return std::string();
    // Copied before the erase, which may destroy the entry. The list's own spelling is returned:
    // "rock" can give "Rock".
    std::string data = (*found)->Data;
    if (remove) list.erase(found);
    return data;
}

bool CDBFuncsFormat::IsExtensionInList(const std::string& extension, const std::string& list) {
    if (list.empty()) return false;
    // The ";" keeps ".mp" from matching ".mp3;", the entries' dots keep ".ts" from matching ".m2ts;".
    return tsm::str::ToLowerAscii(list).find(tsm::str::ToLowerAscii(extension) + ";") != std::string::npos;
}

std::string CDBFuncsFormat::FormatInt64(long long value) {
    std::string text = FormatString("%lld", value);
    AddThousandsSeparators(text);
    return text;
}

// The decimal point printed here and the separator that the grouping looks for come from the same
// user locale. With "." and ",", 1234.56 is printed as "1234.6" and becomes "1,234.6".
std::string CDBFuncsFormat::FormatFloat(float value) {
    std::string text = FormatString("%0.1f", static_cast<double>(value));
    AddThousandsSeparators(text);
    return text;
}

void CDBFuncsFormat::AddThousandsSeparators(std::string& text) {
    std::vector<std::string_view> decimalCharacters = Characters(s_DecimalSeparator);
    std::vector<std::string_view> characters = Characters(text);
    // Without a decimal separator in the text this stays at the full length, and the whole text is
    // grouped.
    size_t integerCount = characters.size();
    for (size_t i = characters.size(); i-- > 0;) {
        if (std::find(decimalCharacters.begin(), decimalCharacters.end(), characters[i]) != decimalCharacters.end()) {
            integerCount = i;
            break;
        }
    }
    std::string integerPart, decimalPart;
    for (size_t i = 0; i < characters.size(); ++i) (i < integerCount ? integerPart : decimalPart) += characters[i];

    // Grouped from the right in reversed text; the separator goes in reversed so the
    // final reversal puts a separator of several characters back in its own order.
    const std::string reversedText = ReverseString(integerPart);
    // The views need reversedText as a named variable; taken from a temporary they would dangle.
    const std::vector<std::string_view> reversed = Characters(reversedText);
    const std::string reversedSeparator = ReverseString(s_ThousandSeparator);
    std::string grouped;
    size_t pos = 0;
    // Stopping at three or fewer remaining characters avoids a separator in front: "123456"
    // reversed is "654321", grouped "654,321", and turned back "123,456". As pos advances only
    // with more than three left, the unsigned difference cannot wrap.
    for (; reversed.size() - pos > 3; pos += 3) {
        for (size_t i = pos; i < pos + 3; ++i) grouped += reversed[i];
        grouped += reversedSeparator;
    }
    for (; pos < reversed.size(); ++pos) grouped += reversed[pos];
    // decimalPart still begins with its separator, so it is appended unchanged.
    text = ReverseString(grouped) + decimalPart;
}
