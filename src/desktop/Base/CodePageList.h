#pragma once
// The code pages the program offers for text without a marked encoding (playlist
// files, subtitles, the subtitles a renderer is sent), named by the string table so
// that a language pack names them too. Every list of code pages is built from here;
// the stored value is the code page number, 0 for the system's default.

#include <string>
#include <vector>

struct CodePageEntry {
    int code;
    std::string text;
};

class CCodePageList {
public:
    // "Default" (0) first, then the offered code pages in their fixed order.
    static std::vector<CodePageEntry> Named();
    // The same entries in the order of their names, as the sorted lists show them.
    static std::vector<CodePageEntry> SortedByName();
};
