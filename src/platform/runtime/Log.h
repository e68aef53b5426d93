#pragma once
// Named log channels with levels and handlers, configured from one property-list
// text such as "plist:.level=WARNING;TSMM.level=FINE;.handlers=ConsoleHandler;".
// A FileHandler's "limit" (bytes, 0: none) bounds its file: see FileHandler; a
// ConsoleHandler's bounds what it writes in an hour: see ConsoleHandler.h.
//
// A channel forwards its records to its own handlers and then to the root's.
// Messages are formatted only when the channel's level lets them through, so a
// disabled FINEST line costs one atomic load.

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tsm::log {

enum Level : int {
    ALL = 0,
    FINEST = 100,
    FINER = 200,
    FINE = 300,
    INFO = 400,
    WARNING = 500,
    SEVERE = 600,
    FATAL = 700,
    OFF = 32767,
};

// A message longer than this is cut there, its full length noted after it.
constexpr std::size_t kMaxMessageBytes = 8 * 1024;

// Parses "FINE", "warning", "ALL", "OFF" or a number; false for anything else.
bool ParseLevel(const std::string& text, int& level);
const char* LevelName(int level);

struct Record {
    std::string channel;
    int level = 0;
    const char* sourceFile = "";
    int sourceLine = 0;
    const char* function = "";
    std::string message;
    std::chrono::system_clock::time_point time;
    long threadId = 0;
};

class Handler {
public:
    virtual ~Handler() = default;
    virtual void Log(const Record& record) = 0;
};

// Bits of a handler's "filter" property: each set bit leaves a field out of the line.
enum FormatFilter : unsigned {
    kNoSource = 1,
    kNoTimestamp = 2,
    kNoFunction = 4,
    kNoChannel = 8,
    kNoSourcePath = 16,
    kNoThreadId = 32,
};
std::string FormatLine(const Record& record, unsigned filter);

class Logger {
public:
    explicit Logger(std::string name, Logger* parent);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const std::string& Name() const { return m_Name; }
    bool IsEnabled(int level) const;

    void Log(int level, const char* sourceFile, int line, const char* function, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    void LogV(int level, const char* sourceFile, int line, const char* function, const char* format, va_list args)
        __attribute__((format(printf, 6, 0)));

    // Level of this channel alone; -1 means "as the root".
    void SetLevel(int level);
    int GetLevel() const { return m_Level.load(std::memory_order_relaxed); }

    void AddHandler(std::shared_ptr<Handler> handler);
    void RemoveHandler(const Handler* handler);
    void ClearHandlers();

private:
    friend class LogManager;
    void Dispatch(const Record& record);

    std::string m_Name;
    Logger* m_Parent;
    std::atomic<int> m_Level{-1};
    mutable std::mutex m_HandlersLock;
    std::vector<std::shared_ptr<Handler>> m_Handlers;
};

class LogManager {
public:
    static LogManager& Instance();

    // The channel of that name, created on first use; "" is the root. Never null,
    // and stable for the life of the process.
    Logger* GetLogger(const std::string& name);
    Logger* Root() { return &m_Root; }

    // Applies a "plist:" text: levels, handlers and handler properties. Unknown keys
    // are ignored; false when the text is not a property list.
    bool Configure(const std::string& text);

    // Logging switched off drops every record without formatting it.
    void SetEnabled(bool enabled) { m_Enabled.store(enabled, std::memory_order_relaxed); }
    bool IsEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }

    // No handlers, no channel levels, root at INFO, logging on. A new process starts
    // the same way plus a console handler on the root.
    void Reset();

private:
    LogManager();
    Logger m_Root;
    std::mutex m_Lock;
    std::vector<std::unique_ptr<Logger>> m_Loggers;
    std::atomic<bool> m_Enabled{true};
};

// Keeps every record that reaches a channel while it lives; for tests.
class Capture : public Handler {
public:
    explicit Capture(const std::string& channel = "TSMM");
    ~Capture() override;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    void Log(const Record& record) override;
    std::vector<Record> Records() const;
    // Records at this level whose message contains the text.
    int Count(int level, const std::string& text = "") const;
    void Clear();

private:
    Logger* m_Logger;
    int m_SavedLevel;
    std::shared_ptr<Handler> m_Registration;  // non-owning: the capture lives on the caller's stack
    mutable std::mutex m_Lock;
    std::vector<Record> m_Records;
};

}  // namespace tsm::log

// The one way code logs: the channel pointer, a level, the source file text, the
// function text ("Class::Method") and a printf format with its arguments.
#define TSM_LOG(logger, level, file, function, ...)                                   \
    do {                                                                              \
        ::tsm::log::Logger* tsm_log_logger_ = (logger);                               \
        if (tsm_log_logger_->IsEnabled(level))                                        \
            tsm_log_logger_->Log((level), (file), __LINE__, (function), __VA_ARGS__); \
    } while (0)
