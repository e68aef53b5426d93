#pragma once
// Settings of the library intake kept outside the databases, in the text file
// "TesmarinMedia.conf" of the data folder (read as a tsm::os::SettingsFile): one
// "Key=Value" a line above the file's groups, keys ignoring case, "#" starts a
// comment also after a value, unknown keys and values out of bounds are ignored,
// the last valid value wins. A key below a group counts as well. Without the file
// the values are the program's own:
//   FileQueuePauseMs=50        the file queue's pause at the head of every pass
//   FileQueueStartsPerPass=1   how many analyses one pass may start (within the limits)
//   FileQueueVideosAtOnce=0    0: a video is analysed alone, nothing else starts while
//                              it runs; N: up to N videos at once (at most one per
//                              core), beside the music and photos
//   FFmpegInProcess=0          0: every video thumbnail and subtitle conversion is a run
//                              of the ffmpeg program; 1: made through the FFmpeg
//                              libraries the process has loaded (the same files, far
//                              cheaper), with the program run when that fails
//   CriteriaQueuePauseMs=50    the criteria thread's pause before each file it evaluates
//   CriteriaFilesPerPass=1     how many waiting files one pass of the criteria thread
//                              evaluates, their changes committed together
//   PlaylistEntriesConfined=0  1: a playlist adds only files inside the library's disk
//                              folders or the playlist's own folder tree
//   WebHostNames=              names (comma-separated) under which the server's
//                              devices (web pages, description, actions, media)
//                              answer besides the machine's own addresses

#include <string>
#include <vector>

struct CLibrarySettings {
    int FileQueuePauseMs = 50;
    int FileQueueStartsPerPass = 1;
    int FileQueueVideosAtOnce = 0;
    bool FFmpegInProcess = false;
    int CriteriaQueuePauseMs = 50;
    int CriteriaFilesPerPass = 1;
    bool PlaylistEntriesConfined = false;
    std::vector<std::string> WebHostNames;

    // The video slots as the file queue uses them: 0, or at most one per core, as
    // each video worker runs the ffmpeg program on every core it has.
    int VideoSlots() const;

    // Hands the settings the analysis layer uses to it (process-wide switches).
    void ApplyToAnalysis() const;

    // The file of that data folder (ending in '/'), or of the program's data folder.
    static CLibrarySettings Load(const std::string& dataFolder = "");
};
