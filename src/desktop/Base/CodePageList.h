#pragma once
// The code pages the program offers for text files without a marked encoding
// (playlists, subtitles), with the names the lists show.

#include <string>
#include <utility>
#include <vector>

class CCodePageList {
public:
    // (code page, name), sorted by name; 0 is the system's default.
    static const std::vector<std::pair<int, std::string>>& Named();
};
