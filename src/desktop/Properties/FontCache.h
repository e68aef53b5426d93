#pragma once
// The font cache that the encoder's subtitles filter needs before it can burn
// subtitles in: fontconfig keeps it in its cache folders, and one encoder run
// that renders a line of text over a short clip builds it.
#include <functional>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CFontCache {
public:
    static constexpr int kYes = tsm::dialogs::kYes;
    static constexpr int kNo = tsm::dialogs::kNo;
    static constexpr const char* kOutputName = "TSM_fonts.avi";

    // Runs a program to its end (argv, no shell); true when it ran.
    using Runner = std::function<bool(const std::vector<std::string>& argv)>;

    struct Paths {
        std::string transcoders;    // the folder of the encoder
        std::string programFolder;  // holds fonts/fonts.mpg and fonts/fonts.tsms
        std::string tempFolder;     // receives the rendered clip, deleted afterwards
    };

    // fontconfig's cache folders.
    static std::vector<std::string> Folders();
    // The last file (not folder) found in the folders; "" when they hold none.
    static std::string Find(const std::vector<std::string>& folders);

    // The installed program's folders and the process's temporary folder.
    static Paths DefaultPaths();
    // The desktop's waited run.
    static bool RunWaited(const std::vector<std::string>& argv);
    static std::vector<std::string> EncoderArguments(const Paths& paths);

    // Asks first (721/722); false when the user does not answer Yes. Otherwise runs
    // the encoder (its outcome is not judged: a failed run leaves no cache, and the
    // next OK with burning-in on asks again), deletes the clip and returns true.
    static bool Generate(const tsm::dialogs::Ask& ask, const Paths& paths, const Runner& run);
};
