// Values the IFO files hold in coded form: language codes and BCD playback times.
#include "core/Analysis/IFO.h"
#include "platform/runtime/StringUtil.h"

namespace CDVD {

namespace {

// One row of the table below; both pointers refer to string literals, which live as long as the
// program.
struct Language {
    const char* code;
    const char* name;
};

// The codes of ISO 639-1 as the discs use them, with the names players show.
constexpr Language kLanguages[] = {
    {"aa", "Afar"},
    {"ab", "Abkhazian"},
    {"af", "Afrikaans"},
    {"am", "Amharic"},
    {"ar", "Arabic"},
    {"as", "Assamese"},
    {"ay", "Aymara"},
    {"az", "Azerbaijani"},
    {"ba", "Bashkir"},
    {"be", "Byelorussian"},
    {"bg", "Bulgarian"},
    {"bh", "Bihari"},
    {"bi", "Bislama"},
    {"bn", "Bengali; Bangla"},
    {"bo", "Tibetan"},
    {"br", "Breton"},
    {"ca", "Català"},
    {"co", "Corsican"},
    {"cs", "Czech(Ceske)"},
    {"cy", "Welsh"},
    {"da", "Dansk"},
    {"de", "Deutsch"},
    {"dz", "Bhutani"},
    {"el", "Greek"},
    {"en", "English"},
    {"eo", "Esperanto"},
    {"es", "Español"},
    {"et", "Estonian"},
    {"eu", "Basque"},
    {"fa", "Persian"},
    {"fi", "Suomi"},
    {"fj", "Fiji"},
    {"fo", "Faroese"},
    {"fr", "Français"},
    {"fy", "Frisian"},
    {"ga", "Irish"},
    {"gd", "Scots Gaelic"},
    {"gl", "Galician"},
    {"gn", "Guarani"},
    {"gu", "Gujarati"},
    {"ha", "Hausa"},
    {"he", "Hebrew"},
    {"hi", "Hindi"},
    {"hr", "Hrvatski"},
    {"hu", "Magyar"},
    {"hy", "Armenian"},
    {"ia", "Interlingua"},
    {"id", "Indonesian"},
    {"ie", "Interlingue"},
    {"ik", "Inupiak"},
    {"in", "Indonesian"},
    {"is", "Islenska"},
    {"it", "Italiano"},
    {"iu", "Inuktitut"},
    {"iw", "Hebrew"},
    {"ja", "Japanese"},
    {"ji", "Yiddish"},
    {"jw", "Javanese"},
    {"ka", "Georgian"},
    {"kk", "Kazakh"},
    {"kl", "Greenlandic"},
    {"km", "Cambodian"},
    {"kn", "Kannada"},
    {"ko", "Korean"},
    {"ks", "Kashmiri"},
    {"ku", "Kurdish"},
    {"ky", "Kirghiz"},
    {"la", "Latin"},
    {"ln", "Lingala"},
    {"lo", "Laothian"},
    {"lt", "Lithuanian"},
    {"lv", "Latvian, Lettish"},
    {"mg", "Malagasy"},
    {"mi", "Maori"},
    {"mk", "Macedonian"},
    {"ml", "Malayalam"},
    {"mn", "Mongolian"},
    {"mo", "Moldavian"},
    {"mr", "Marathi"},
    {"ms", "Malay"},
    {"mt", "Maltese"},
    {"my", "Burmese"},
    {"na", "Nauru"},
    {"ne", "Nepali"},
    {"nl", "Nederlands"},
    {"no", "Norsk"},
    {"oc", "Occitan"},
    {"om", "(Afan) Oromo"},
    {"or", "Oriya"},
    {"pa", "Punjabi"},
    {"pl", "Polish"},
    {"ps", "Pashto, Pushto"},
    {"pt", "Portugues"},
    {"qu", "Quechua"},
    {"rm", "Rhaeto-Romance"},
    {"rn", "Kirundi"},
    {"ro", "Romanian"},
    {"ru", "Russian"},
    {"rw", "Kinyarwanda"},
    {"sa", "Sanskrit"},
    {"sd", "Sindhi"},
    {"sg", "Sangho"},
    {"sh", "Serbo-Croatian"},
    {"si", "Sinhalese"},
    {"sk", "Slovak"},
    {"sl", "Slovenian"},
    {"sm", "Samoan"},
    {"sn", "Shona"},
    {"so", "Somali"},
    {"sq", "Albanian"},
    {"sr", "Serbian"},
    {"ss", "Siswati"},
    {"st", "Sesotho"},
    {"su", "Sundanese"},
    {"sv", "Svenska"},
    {"sw", "Swahili"},
    {"ta", "Tamil"},
    {"te", "Telugu"},
    {"tg", "Tajik"},
    {"th", "Thai"},
    {"ti", "Tigrinya"},
    {"tk", "Turkmen"},
    {"tl", "Tagalog"},
    {"tn", "Setswana"},
    {"to", "Tonga"},
    {"tr", "Turkish"},
    {"ts", "Tsonga"},
    {"tt", "Tatar"},
    {"tw", "Twi"},
    {"ug", "Uighur"},
    {"uk", "Ukrainian"},
    {"ur", "Urdu"},
    {"uz", "Uzbek"},
    {"vi", "Vietnamese"},
    {"vo", "Volapuk"},
    {"wo", "Wolof"},
    {"xh", "Xhosa"},
    {"yi", "Yiddish"},
    {"yo", "Yoruba"},
    {"za", "Zhuang"},
    {"zh", "Chinese"},
    {"zu", "Zulu"},
};

// Each half of the byte is one decimal digit, so 0x59 gives 59. Digits above 9 are not rejected:
// 0x1F gives 10 + 15 = 25.
int BCD(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

}  // namespace

// Searches the list from the start and compares both bytes exactly, so case matters: the bytes of
// "en" give "English", while those of "EN" give "Unknown (0x454e)". Two zero bytes or two spaces
// mean that the disc names no language, and they are answered before the search.
std::string GetLanguageName(uint8_t first, uint8_t second) {
    if ((first == 0 && second == 0) || (first == ' ' && second == ' ')) return "Not Specified";
    for (const Language& language : kLanguages) {
        // The casts make both sides unsigned, so the comparison does not depend on whether char is
        // signed on the platform.
        if (static_cast<uint8_t>(language.code[0]) == first && static_cast<uint8_t>(language.code[1]) == second)
            return language.name;
    }
    // The bytes are shown in hex because an unknown code may hold characters that cannot be
    // printed.
    return tsm::str::Format("Unknown (0x%02x%02x)", first, second);
}

// The last byte holds two things: the frame rate in its top two bits and the frame count as BCD in
// the other six. The bytes 0x01, 0x02, 0x03, 0x52 mean 1 hour, 2 minutes and 3 seconds, with rate
// code 1 and 12 frames: 3723 + 12 / 25 = 3723.48 seconds.
double BCDTimeToSeconds(const uint8_t time[4]) {
    // Code 1 stands for 25 frames a second; the other codes are taken as the NTSC rate of about
    // 29.97, so a time of four zero bytes still gives 0 and no division by zero can happen.
    const double rate = (time[3] >> 6) == 1 ? 25.0 : 30000.0 / 1001.0;
    // The tens digit is cut to two bits, because the bits above it belong to the rate: 0x52 gives
    // 1 * 10 + 2 = 12, where BCD() would give 52.
    const int frames = ((time[3] >> 4) & 0x03) * 10 + (time[3] & 0x0F);
    return (BCD(time[0]) * 60 + BCD(time[1])) * 60 + BCD(time[2]) + frames / rate;
}

}  // namespace CDVD
