#pragma once
// The kinds of value a file's metadata list can hold, as the type lists of File
// Properties and of a dynamic list's criteria offer them.

#include <array>
#include <string>
#include <utility>
#include <vector>

class CMetadataTypeEntries {
public:
    // Album, Album Artist, Artist, Creator, Genre, Studio: the order the lists show.
    static constexpr std::array<int, 6> kKinds{6, 5, 4, 15, 3, 16};

    // The list's texts with their item data ("<select type>" first, data 0).
    static std::vector<std::pair<std::string, int>> Entries();
};
