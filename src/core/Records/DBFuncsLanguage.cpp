/*
 * Looks up languages in a fixed table by scanning it from the top and comparing one column with
 * the given text. The three public lookups differ only in the column they hand to Find, which
 * compares each row through EqualsFolded; that in turn decodes both texts with NextCodePoint and
 * compares them one lower-cased code point at a time. The table is constant and the only other
 * shared object is a locale handle created once. A lookup costs one pass over the rows, and the
 * first matching row wins.
 */
#include "core/Records/DBFuncsLanguage.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <string_view>

namespace {

// Rows fill these fields by position, so the order two-letter code, name, three-letter code must
// stay as it is. The array's declared size has to follow the number of rows: too many rows do not
// compile, while too few would leave empty rows at the end that match an empty text.
struct Language {
    std::string_view code2;
    std::string_view name;
    std::string_view code3;
};

// The first row stands for a stream without a language.
constexpr std::array<Language, 137> kLanguages = {{
    {" ", "Not Specified", ""},
    {"aa", "Afar", "aar"},
    {"ab", "Abkhazian", "abk"},
    {"af", "Afrikaans", "afr"},
    {"am", "Amharic", "amh"},
    {"ar", "Arabic", "ara"},
    {"as", "Assamese", "asm"},
    {"ay", "Aymara", "aym"},
    {"az", "Azerbaijani", "aze"},
    {"ba", "Bashkir", "bak"},
    {"be", "Byelorussian", "bel"},
    {"bg", "Bulgarian", "bul"},
    {"bh", "Bihari", "bih"},
    {"bi", "Bislama", "bis"},
    {"bn", "Bengali; Bangla", "ben"},
    {"bo", "Tibetan", "tib"},
    {"br", "Breton", "bre"},
    {"ca", "Català", "cat"},
    {"co", "Corsican", "cos"},
    {"cs", "Czech(Ceske)", "cze"},
    {"cy", "Welsh", "wel"},
    {"da", "Dansk", "dan"},
    {"de", "Deutsch", "ger"},
    {"dz", "Bhutani", "dzo"},
    {"el", "Greek", "gre"},
    {"en", "English", "eng"},
    {"eo", "Esperanto", "epo"},
    {"es", "Español", "spa"},
    {"et", "Estonian", "est"},
    {"eu", "Basque", "baq"},
    {"fa", "Persian", "per"},
    {"fi", "Suomi", "fin"},
    {"fj", "Fiji", "fij"},
    {"fo", "Faroese", "fao"},
    {"fr", "Français", "fre"},
    {"fy", "Frisian", "fry"},
    {"ga", "Irish", "gle"},
    {"gd", "Scots Gaelic", "gla"},
    {"gl", "Galician", "glg"},
    {"gn", "Guarani", "grn"},
    {"gu", "Gujarati", "guj"},
    {"ha", "Hausa", "hau"},
    {"he", "Hebrew", "heb"},
    {"hi", "Hindi", "hin"},
    {"hr", "Hrvatski", "hrv"},
    {"hu", "Magyar", "hun"},
    {"hy", "Armenian", "arm"},
    {"ia", "Interlingua", "ina"},
    {"id", "Indonesian", "ind"},
    {"ie", "Interlingue", "ile"},
    {"ik", "Inupiak", "ipk"},
    {"is", "Islenska", "ice"},
    {"it", "Italiano", "ita"},
    {"iu", "Inuktitut", "iku"},
    {"ja", "Japanese", "jpn"},
    {"ka", "Georgian", "geo"},
    {"kk", "Kazakh", "kaz"},
    {"kl", "Greenlandic", "kal"},
    {"km", "Cambodian", "khm"},
    {"kn", "Kannada", "kan"},
    {"ko", "Korean", "kor"},
    {"ks", "Kashmiri", "kas"},
    {"ku", "Kurdish", "kur"},
    {"ky", "Kirghiz", "kir"},
    {"la", "Latin", "lat"},
    {"ln", "Lingala", "lin"},
    {"lo", "Laothian", "lao"},
    {"lt", "Lithuanian", "lit"},
    {"lv", "Latvian, Lettish", "lav"},
    {"mg", "Malagasy", "mlg"},
    {"mi", "Maori", "mao"},
    {"mk", "Macedonian", "mac"},
    {"ml", "Malayalam", "mal"},
    {"mn", "Mongolian", "mon"},
    {"mr", "Marathi", "mar"},
    {"ms", "Malay", "may"},
    {"mt", "Maltese", "mlt"},
    {"my", "Burmese", "bur"},
    {"na", "Nauru", "nau"},
    {"ne", "Nepali", "nep"},
    {"nl", "Nederlands", "dut"},
    {"no", "Norsk", "nor"},
    {"oc", "Occitan", "oci"},
    {"om", "(Afan) Oromo", "orm"},
    {"or", "Oriya", "ori"},
    {"pa", "Punjabi", "pan"},
    {"pl", "Polish", "pol"},
    {"ps", "Pashto, Pushto", "pus"},
    {"pt", "Portugues", "por"},
    {"qu", "Quechua", "que"},
    {"rm", "Rhaeto-Romance", "roh"},
    {"rn", "Kirundi", "run"},
    {"ro", "Romanian", "rum"},
    {"ru", "Russian", "rus"},
    {"rw", "Kinyarwanda", "kin"},
    {"sa", "Sanskrit", "san"},
    {"sd", "Sindhi", "snd"},
    {"sg", "Sangho", "sag"},
    {"si", "Sinhalese", "sin"},
    {"sk", "Slovak", "slo"},
    {"sl", "Slovenian", "slv"},
    {"sm", "Samoan", "smo"},
    {"sn", "Shona", "sna"},
    {"so", "Somali", "som"},
    {"sq", "Albanian", "alb"},
    {"sr", "Serbian", "srp"},
    {"ss", "Siswati", "ssw"},
    {"st", "Sesotho", "sot"},
    {"su", "Sundanese", "sun"},
    {"sv", "Svenska", "swe"},
    {"sw", "Swahili", "swa"},
    {"ta", "Tamil", "tam"},
    {"te", "Telugu", "tel"},
    {"tg", "Tajik", "tgk"},
    {"th", "Thai", "tha"},
    {"ti", "Tigrinya", "tir"},
    {"tk", "Turkmen", "tuk"},
    {"tl", "Tagalog", "tgl"},
    {"tn", "Setswana", "tsn"},
    {"to", "Tonga", "ton"},
    {"tr", "Turkish", "tur"},
    {"ts", "Tsonga", "tso"},
    {"tt", "Tatar", "tat"},
    {"tw", "Twi", "twi"},
    {"ug", "Uighur", "uig"},
    {"uk", "Ukrainian", "ukr"},
    {"ur", "Urdu", "urd"},
    {"uz", "Uzbek", "uzb"},
    {"vi", "Vietnamese", "vie"},
    {"vo", "Volapuk", "vol"},
    {"wo", "Wolof", "wol"},
    {"xh", "Xhosa", "xho"},
    {"yi", "Yiddish", "yid"},
    {"yo", "Yoruba", "yor"},
    {"za", "Zhuang", "zha"},
    {"zh", "Chinese", "chi"},
    {"zu", "Zulu", "zul"},
}};

// One code point of UTF-8 text from `pos` on; a byte that starts no valid
// sequence stands for itself, moved out of the Unicode range so it only equals
// the same byte.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
    // Going through unsigned char matters: with a signed char, bytes from 0x80 up would be
    // negative and break the comparisons and shifts below. The caller must pass a position inside
    // the text, as the first byte is read unchecked.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    // The top bits of the first byte give the length of the sequence. A length of 0 marks a byte
    // that cannot start one, such as a continuation byte (10xxxxxx).
    const size_t length = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    if (length == 1) return byte(pos++);
    // Keeps the payload bits of the first byte: five, four or three for sequences of two, three or
    // four bytes. For "à" (C3 A0), C3 leaves 3; the loop then shifts it by six and adds the low
    // six bits of A0, 0x20, which gives 0xE0.
    char32_t value = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // The size test comes before the loop, so a sequence cut off at the end of the text is refused
    // without reading past it.
    bool valid = length > 1 && pos + length <= text.size();
    for (size_t i = 1; valid && i < length; ++i) {
        // Every following byte must have the form 10xxxxxx; the first one that does not ends the
        // loop.
        if ((byte(pos + i) & 0xC0) != 0x80)
            valid = false;
        else
            value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    // Moves on by one byte only, so decoding resumes at the very next byte and the caller's loop
    // always makes progress. A stray 0xE9 becomes 0x1100E9 and cannot be taken for the letter é
    // (0xE9).
    if (!valid) return 0x110000 + byte(pos++);
    pos += length;
    return value;
}

// Unicode letter case, whatever locale the process runs in.
bool EqualsFolded(std::string_view a, std::string_view b) {
    // Created on the first call and kept for the life of the process; initialising a
    // function-local static is thread-safe. If the system has no C.UTF-8 locale the handle is
    // null, and folding then falls back to the current locale's rules.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const auto fold = [](char32_t c) -> char32_t {
        // Values for invalid bytes are not characters, so they skip the case conversion and are
        // compared as they are.
        if (c >= 0x110000) return c;
        return utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8))
                    : static_cast<char32_t>(towlower(static_cast<wint_t>(c)));
    };
    size_t i = 0;
    size_t j = 0;
    // Each text has its own position because the two may use a different number of bytes for
    // letters that fold alike. Comparing byte lengths first would therefore be no valid shortcut.
    while (i < a.size() && j < b.size()) {
        if (fold(NextCodePoint(a, i)) != fold(NextCodePoint(b, j))) return false;
    }
    // Both texts must be used up, otherwise a mere beginning would match: "Dan" against "Dansk"
    // leaves two letters and gives false.
    return i == a.size() && j == b.size();
}

// Takes the column as a pointer to member, so one search serves all three lookups. The result
// points into the constant table and stays valid for the whole run; it is null when no row
// matches.
template <typename Field>
const Language* Find(std::string_view value, Field field) {
    for (const Language& language : kLanguages) {
        if (EqualsFolded(language.*field, value)) return &language;
    }
    return nullptr;
}

}  // namespace

// The whole name as spelled in the table has to match: "deutsch" gives "ger", but "German" gives
// "" because the row is named "Deutsch".
std::string CDBFuncsLanguage::GetLanguageCodeFromName(const std::string& name) {
    const Language* language = Find(name, &Language::name);
    return language ? std::string(language->code3) : std::string();
}

// An empty result does not tell an unknown code from the first row, whose three-letter code is
// empty too.
std::string CDBFuncsLanguage::GetLanguageCode3(const std::string& code2) {
    const Language* language = Find(code2, &Language::code2);
    return language ? std::string(language->code3) : std::string();
}

bool CDBFuncsLanguage::IsLanguageCode3(const std::string& code3) { return Find(code3, &Language::code3) != nullptr; }
