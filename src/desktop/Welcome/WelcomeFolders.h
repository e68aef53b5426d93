#pragma once
// What the welcome dialog works with, without any widget: the user's standard
// media folders it proposes, the check of the lines on OK, and the title and
// parent kind a chosen folder gets in the library.
#include <optional>
#include <string>
#include <vector>

// One folder the user chose: a kind (11 video, 10 music, 12 pictures for a
// proposed folder, 0 for one the user added) and its path.
struct CPredefinedFolders {
    long long kind = 0;
    std::string path;
};

class CWelcomeFolders {
public:
    enum Kind : long long { kUser = 0, kMusic = 10, kVideo = 11, kPictures = 12 };

    // The user's Videos, Music and Pictures folders, in this order, those that exist.
    static std::vector<CPredefinedFolders> Proposed();
    // The lines as entries (empty lines skipped); on a line that cannot be a folder
    // of the library, that line's path in `refused` and no entries.
    static std::vector<CPredefinedFolders> Accept(const std::vector<CPredefinedFolders>& lines,
                                                  std::optional<std::string>& refused);
    // A path the folder walk can take: it exists, and holds no "|" (the walk
    // splits its lists of paths there).
    static bool Usable(const std::string& path);
    // "<last component> Folder", or "/" for the root.
    static std::string Title(const std::string& path);
    // The library's placeholder folder subtype of a kind (3 music, 1 video, 2
    // pictures), 0 for a folder the user added.
    static int PlaceholderSubtype(long long kind);
};
