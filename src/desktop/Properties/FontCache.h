#pragma once
// The font cache that the encoder's subtitles filter needs before it can burn
// subtitles in: fontconfig keeps it in its cache folders, and one encoder run
// that renders a line of text over a short clip builds it. The run and the
// clip's deletion take from seconds to minutes: they go on a thread of their own
// under a progress dialog whose Cancel ends the encoder, and the encoder gets a
// time limit, so the window never waits on it.
#include <functional>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CFontCache {
public:
    static constexpr int kYes = tsm::dialogs::kYes;
    static constexpr int kNo = tsm::dialogs::kNo;
    static constexpr const char* kOutputName = "TSM_fonts.avi";
    static constexpr unsigned kProgressText = 61863;
    static constexpr int kEncoderLimitMs = 15 * 60 * 1000;
    static constexpr int kRetries = 2000;
    static constexpr int kPauseMs = 50;

    using Cancelled = std::function<bool()>;
    // Runs a program to its end (argv, no shell), ending it once `cancelled` says
    // so; true when it ran to its end.
    using Runner = std::function<bool(const std::vector<std::string>& argv, const Cancelled& cancelled)>;

    struct Paths {
        std::string transcoders;    // the folder of the encoder
        std::string programFolder;  // the fonts clip and its subtitles lie in its shipped fonts folder
        std::string tempFolder;     // receives the rendered clip, deleted afterwards
    };

    // fontconfig's cache folders.
    static std::vector<std::string> Folders();
    // The last file (not folder) found in the folders; "" when they hold none.
    static std::string Find(const std::vector<std::string>& folders);

    // The installed program's folders and the process's temporary folder.
    static Paths DefaultPaths();
    // The desktop's run of the encoder: waited for, within the time limit.
    static bool RunWaited(const std::vector<std::string>& argv, const Cancelled& cancelled);
    static std::vector<std::string> EncoderArguments(const Paths& paths);

    // Asks first (721/722); false when the user does not answer Yes. Otherwise runs
    // the encoder (its outcome is not judged: a failed or cancelled run leaves no
    // cache, and the next OK with burning-in on asks again), deletes the clip and
    // returns true; both on a worker under the progress dialog over the active window.
    static bool Generate(const tsm::dialogs::Ask& ask, const Paths& paths, const Runner& run);
    // The run and the clip's deletion, on the calling thread.
    static void Build(const Paths& paths, const Runner& run, const Cancelled& cancelled);
};
