#pragma once
// The one deletion of transcoded copies, whoever asks (a file's Transcoding page,
// a device's burned-in copies, a device's overrides, the options' Delete All): the
// transcoding folder is a setting that could name a home folder, so only a regular
// file below it, reached without passing a link, and named as the transcoder names
// its copies ("<file id>-...", a transcoding extension) is ever deleted. A copy
// that is busy is tried again after a pause; one the system refuses is logged and
// left at once. Linux unlinks a file that an encoder is still writing (the encoder
// would go on filling the disk through a name nobody sees), so a copy a queued or
// running transcode writes is never deleted: each caller says whether its
// transcode is stopped (the file's own page, a device's burned-in copies) or left
// alone (Delete All passes over it).
#include <functional>
#include <string>

class CTranscodedFileEraser {
public:
    static constexpr int kRetries = 2000;
    static constexpr int kPauseMs = 50;
    enum class Writer { kStop, kLeave };
    using Cancelled = std::function<bool()>;
    // The deletion of one path: 0, or the error number; and the pause between tries.
    using Remove = std::function<int(const std::string&)>;
    using Pause = std::function<void(int ms)>;

    // `retries` 0 passes over a file that will not go at once.
    explicit CTranscodedFileEraser(int pauseMs = kPauseMs, int retries = kRetries, Writer writer = Writer::kStop)
        : m_PauseMs(pauseMs), m_Retries(retries), m_Writer(writer) {}
    void SetSteps(Remove remove, Pause pause) {
        m_Remove = std::move(remove);
        m_Pause = std::move(pause);
    }

    // True when the copy is gone (or never was); false when it was left. The retries
    // end early once `cancelled` says so.
    bool Erase(const std::string& path, const std::string& folder, const Cancelled& cancelled = {}) const;

    // Whether a deletion that failed with this error may succeed when tried again (the
    // file is busy); a refusal (no permission, read-only) never changes by waiting.
    static bool MaySucceedLater(int error);
    // True when a queued or running transcode writes the path.
    static bool HasWriter(const std::string& path);
    // True when a queued or running transcode wrote the path and is now cancelled.
    static bool StopWriter(const std::string& path);
    // True when the path names a regular file below the folder, reached without
    // passing a link: a link planted in the folder must not lead a delete outside.
    static bool IsCopyInFolder(const std::string& path, const std::string& folder);
    // Whether a file name is one the transcoder gives its copies.
    static bool IsCopyName(const std::string& name);

private:
    int m_PauseMs;
    int m_Retries;
    Writer m_Writer;
    Remove m_Remove;
    Pause m_Pause;
};
