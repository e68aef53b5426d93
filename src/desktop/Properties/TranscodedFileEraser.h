#pragma once
// Deletes transcoded copies from the transcoding folder. Linux unlinks a file
// that an encoder is still writing (the encoder would go on filling the disk
// through a name nobody sees), so a copy whose transcode is queued or running is
// not deleted: that transcode is cancelled and the file left for the folder's
// clean-up. A file that is busy is retried, then logged and skipped; one the
// system refuses is logged and skipped at once.
#include <string>

class CTranscodedFileEraser {
public:
    static constexpr int kRetries = 2000;
    static constexpr int kPauseMs = 50;

    // `retries` 0 passes over a file that will not go at once.
    explicit CTranscodedFileEraser(int pauseMs = kPauseMs, int retries = kRetries)
        : m_PauseMs(pauseMs), m_Retries(retries) {}

    // True when the file is gone (or never was); false when it was left.
    bool Erase(const std::string& path) const;
    // Whether a deletion that failed with this error may succeed when tried again (the
    // file is busy); a refusal (no permission, read-only) never changes by waiting.
    static bool MaySucceedLater(int error);
    // True when a queued or running transcode writes the path (and is now cancelled).
    static bool CancelWriter(const std::string& path);
    // True when the path names a regular file below the folder, reached without
    // passing a link: a link planted in the folder must not lead a delete outside.
    static bool IsCopyInFolder(const std::string& path, const std::string& folder);

private:
    int m_PauseMs;
    int m_Retries;
};
