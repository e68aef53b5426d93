#pragma once
// The Quick Filter's texts of a list's files (title, path, container, album,
// artists, genres, creators; lower case), read on a thread of its own with its own
// library connection once the list is shown, so a keystroke only searches them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Records/DBListedFiles.h"
#include "platform/runtime/LargeBufferAllocator.h"

struct sqlite3;

class CMediaListFilterTexts {
public:
    // The texts of every listed file in one buffer: file i's run from starts[i] to
    // starts[i + 1], each value ended by '\n' so no match runs across two values.
    // Tens of megabytes at 100k files, made while the list is in use: mapped with
    // huge pages (LargeBufferAllocator.h).
    using Buffer = std::basic_string<char, std::char_traits<char>, tsm::LargeBufferAllocator<char>>;
    struct Texts {
        bool people = false;  // the artists, genres and creators are in (else only the file's own texts)
        Buffer text;
        std::vector<uint32_t> starts;
        std::string_view Of(size_t file) const {
            return std::string_view(text).substr(starts[file], starts[file + 1] - starts[file]);
        }
    };
    // Runs on the reading thread once the whole texts are read; not called when the
    // read is cancelled or fails.
    using Ready = std::function<void(std::shared_ptr<const Texts>)>;

    CMediaListFilterTexts() = default;
    ~CMediaListFilterTexts() { Cancel(); }
    CMediaListFilterTexts(const CMediaListFilterTexts&) = delete;
    CMediaListFilterTexts& operator=(const CMediaListFilterTexts&) = delete;

    // Cancels a read under way, then reads the texts of these files.
    void Start(std::shared_ptr<const CDBListedFiles> files, Ready ready);
    // Stops the read under way (its statement is interrupted) and waits for its thread.
    void Cancel();
    // What the read has made so far: the files' own texts come first (they need no
    // library read), the whole texts last; null before either.
    std::shared_ptr<const Texts> Latest() const;

    // Appends the value in lower case and its '\n'; nothing for an empty value.
    static void AddPlain(std::string& text, std::string_view value);
    static void AddPlain(Buffer& text, std::string_view value);
    // The files' own texts (title, path, container, album), made at once.
    static std::shared_ptr<const Texts> OwnTexts(const CDBListedFiles& files);

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::mutex lock;
        sqlite3* connection = nullptr;  // while the thread reads
        std::shared_ptr<const Texts> latest;
    };
    static void Read(const std::shared_ptr<State>& state, const CDBListedFiles& files, const Ready& ready);

    std::thread m_Thread;
    std::shared_ptr<State> m_State;
};
