#pragma once
// The built-in language table (two-letter code, English or native name,
// three-letter bibliographic code) and its lookups. Names are spelled as the DVD
// reader spells disc languages; lookups ignore letter case, also beyond ASCII.

#include <string>

class CDBFuncsLanguage {
public:
    // The three-letter code of the first row with that name; "" when none. "Not
    // Specified" gives the empty code of the first row.
    static std::string GetLanguageCodeFromName(const std::string& name);
    // The three-letter code of a two-letter code; "" when unknown.
    static std::string GetLanguageCode3(const std::string& code2);
    // Whether some row has this three-letter code (the empty text is one).
    static bool IsLanguageCode3(const std::string& code3);
};
