/*
 * Routes log records from named channels to handlers. Logger::LogV checks the level, formats the
 * message and passes the record to Dispatch, which calls the channel's own handlers and then its
 * parent's; FileHandler writes records through FormatLine, while Capture keeps them in memory.
 * LogManager owns the channels, and Configure rebuilds their levels and handlers from a
 * property-list text, noting what it attached in ConfiguredHandlers so that the next call detaches
 * just that. Each logger guards its handler list with its own lock, separate from the manager's
 * lock on the channel list.
 */
#include "platform/runtime/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "platform/runtime/ConsoleHandler.h"

namespace tsm::log {

namespace {

// One table serves both directions: ParseLevel looks up a number by name, LevelName a name by
// number.
struct LevelNameEntry {
    const char* name;
    int level;
};
constexpr LevelNameEntry kLevelNames[] = {
    {"ALL", ALL},         {"FINEST", FINEST}, {"FINER", FINER}, {"FINE", FINE}, {"INFO", INFO},
    {"WARNING", WARNING}, {"SEVERE", SEVERE}, {"FATAL", FATAL}, {"OFF", OFF},
};

long CurrentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// One open file, shared by every channel whose configuration names the same path.
// With a limit, a file that would pass it is renamed to "<name>.1" (replacing the
// one before) and a new one begun, so that the two never hold more than twice it.
class FileHandler : public Handler {
public:
    // Takes over an open, non-null file, which the destructor closes. A limit of 0 or less turns
    // rotation off.
    FileHandler(FILE* file, std::string path, unsigned filter, bool flush, long long limit)
        : m_File(file), m_Path(std::move(path)), m_Filter(filter), m_Flush(flush), m_Limit(limit) {
        // The limit counts what earlier runs left in the file too. A stream opened for appending
        // need not report the end as its position before the first write, hence the seek.
        std::fseek(m_File, 0, SEEK_END);
        m_Written = std::ftell(m_File);
    }
    ~FileHandler() override {
        if (m_File) std::fclose(m_File);
    }
    void Log(const Record& record) override {
        // The line is built before the lock is taken, so threads sharing the file do not wait for
        // each other's formatting.
        std::string line = FormatLine(record, m_Filter);
        line += '\n';
        std::lock_guard<std::mutex> guard(m_Lock);
        // With a limit of 1000 and 950 bytes written, a 60-byte line would reach 1010, so the file
        // is rotated first and the line opens the new one. The test for m_Written > 0 lets a line
        // longer than the limit into an empty file instead of rotating that empty file away.
        if (m_Limit > 0 && m_Written > 0 && m_Written + static_cast<long long>(line.size()) > m_Limit) Rotate();
        if (!m_File) return;
        std::fwrite(line.data(), 1, line.size(), m_File);
        m_Written += static_cast<long long>(line.size());
        // Without the flush, lines wait in the stdio buffer until it fills or the file is closed.
        if (m_Flush) std::fflush(m_File);
    }

private:
    // Log calls this with m_Lock held. Closing comes first, so that buffered lines end up in the
    // file that is about to be renamed.
    void Rotate() {
        std::fclose(m_File);
        std::rename(m_Path.c_str(), (m_Path + ".1").c_str());
        m_File = std::fopen(m_Path.c_str(), "ae");
        // If the reopening failed, m_File is null and Log returns before adding to this count. It
        // therefore stays 0, which also keeps Log from rotating again and closing a null file.
        m_Written = 0;
    }

    FILE* m_File;
    std::string m_Path;
    unsigned m_Filter;
    bool m_Flush;
    long long m_Limit;
    long long m_Written = 0;
    std::mutex m_Lock;
};

// Handlers a configuration text created, so that the next configuration can take
// them away again without touching handlers attached in code (captures).
std::set<const Handler*>& ConfiguredHandlers() {
    // The pointers serve as identities to compare with, not as owners: the loggers' shared_ptrs
    // keep the handlers alive.
    static std::set<const Handler*> handlers;
    return handlers;
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

// Names are tried before numbers, ignoring case and surrounding blanks. On false, level is left as
// it was.
bool ParseLevel(const std::string& text, int& level) {
    std::string name = Trim(text);
    if (name.empty()) return false;
    for (const auto& entry : kLevelNames) {
        if (::strcasecmp(entry.name, name.c_str()) == 0) {
            level = entry.level;
            return true;
        }
    }
    char* end = nullptr;
    long value = std::strtol(name.c_str(), &end, 10);
    // The whole text must be a number from 0 to OFF: "300" gives 300, while "300x" stops at the x
    // and is refused.
    if (*end != '\0' || value < 0 || value > OFF) return false;
    level = static_cast<int>(value);
    return true;
}

// Matches exact values only, so a numeric level between the named ones, such as 450, prints as
// "LEVEL".
const char* LevelName(int level) {
    for (const auto& entry : kLevelNames)
        if (entry.level == level) return entry.name;
    return "LEVEL";
}

std::string FormatLine(const Record& record, unsigned filter) {
    std::string line;
    line.reserve(record.message.size() + 96);
    if (!(filter & kNoTimestamp)) {
        auto seconds = std::chrono::system_clock::to_time_t(record.time);
        // The time_t holds whole seconds, so the milliseconds come from the time point itself:
        // 1234567 ms since the epoch leave 567, printed as ".567 ".
        auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(record.time.time_since_epoch()).count() % 1000;
        std::tm local{};
        ::localtime_r(&seconds, &local);
        char stamp[40];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        line += stamp;
        char ms[8];
        std::snprintf(ms, sizeof ms, ".%03d ", static_cast<int>(millis));
        line += ms;
    }
    if (!(filter & kNoThreadId)) {
        line += '[';
        line += std::to_string(record.threadId);
        line += "] ";
    }
    if (!(filter & kNoChannel)) {
        line += record.channel.empty() ? "root" : record.channel;
        line += ' ';
    }
    line += LevelName(record.level);
    line += ' ';
    if (!(filter & kNoSource)) {
        // A null file name becomes an empty text, because both strrchr and the append below need a
        // real string.
        const char* file = record.sourceFile ? record.sourceFile : "";
        if (filter & kNoSourcePath) {
            if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
        }
        line += file;
        line += ':';
        line += std::to_string(record.sourceLine);
        line += ' ';
    }
    if (!(filter & kNoFunction) && record.function && *record.function) {
        line += record.function;
        line += ": ";
    }
    line += record.message;
    return line;
}

Logger::Logger(std::string name, Logger* parent) : m_Name(std::move(name)), m_Parent(parent) {}

// A level below 0 means "not set" and falls back to the parent's, then to INFO. With the channel
// at -1 and the root at WARNING (500), FINE (300) is refused and SEVERE (600) passes. OFF is
// tested separately, since a record whose own level is 32767 would otherwise still get through.
bool Logger::IsEnabled(int level) const {
    if (!LogManager::Instance().IsEnabled()) return false;
    int effective = m_Level.load(std::memory_order_relaxed);
    if (effective < 0 && m_Parent) effective = m_Parent->GetLevel();
    if (effective < 0) effective = INFO;
    return effective != OFF && level >= effective;
}

void Logger::Log(int level, const char* sourceFile, int line, const char* function, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(level, sourceFile, line, function, format, args);
    va_end(args);
}

void Logger::LogV(int level, const char* sourceFile, int line, const char* function, const char* format, va_list args) {
    // Tested here as well as in TSM_LOG, for callers that use Log or LogV directly.
    if (!IsEnabled(level)) return;
    Record record;
    record.channel = m_Name;
    record.level = level;
    record.sourceFile = sourceFile;
    record.sourceLine = line;
    record.function = function;
    record.time = std::chrono::system_clock::now();
    record.threadId = CurrentThreadId();

    char small[512];
    va_list copy;
    // The first vsnprintf uses up the list it is given, and a long message needs a second pass, so
    // the first works on a copy and args stays fresh.
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) {
        // A negative result means the formatting failed; the bare format text is logged, so the
        // record is not lost.
        record.message = format;
    } else if (static_cast<size_t>(needed) < sizeof small) {
        record.message.assign(small, static_cast<size_t>(needed));
    } else {
        // A whole answer (a listing, a description) is cut, so that a busy server
        // cannot fill the disk with them; only the part kept is copied.
        // One byte beyond the part kept shows whether the cut falls inside a character.
        size_t keep = std::min(static_cast<size_t>(needed), kMaxMessageBytes);
        // Room for the kept part, the one byte beyond it and the terminating zero. For 10000 bytes
        // needed, keep is 8192 and the buffer 8194, so message[8192] holds the first byte that
        // will be dropped.
        record.message.resize(keep + 2);
        std::vsnprintf(record.message.data(), record.message.size(), format, args);
        if (keep < static_cast<size_t>(needed)) {
            while (keep > 0 && (static_cast<unsigned char>(record.message[keep]) & 0xC0) == 0x80) --keep;
            // If that first dropped byte was a UTF-8 continuation byte (10xxxxxx), keep has moved
            // back to the character's lead byte, so the whole character is dropped rather than
            // split.
            record.message.resize(keep);
            record.message += " ... [cut: " + std::to_string(needed) + " bytes in all]";
        } else {
            // Nothing was cut; this just removes the two spare bytes.
            record.message.resize(keep);
        }
    }
    Dispatch(record);
}

// Levels are not tested here or in the parent: the originating channel has already decided. A FINE
// record from a channel set to FINE thus reaches the root's handlers even while the root stands at
// INFO.
void Logger::Dispatch(const Record& record) {
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard<std::mutex> guard(m_HandlersLock);
        // The handlers run from a copy, outside the lock, so a slow one does not block AddHandler,
        // and one that logs to the same channel does not deadlock on it. The copied pointers also
        // keep a FileHandler open until the loop ends if Configure detaches it meanwhile.
        handlers = m_Handlers;
    }
    for (auto& handler : handlers) handler->Log(record);
    if (m_Parent) m_Parent->Dispatch(record);
}

void Logger::SetLevel(int level) { m_Level.store(level, std::memory_order_relaxed); }

void Logger::AddHandler(std::shared_ptr<Handler> handler) {
    std::lock_guard<std::mutex> guard(m_HandlersLock);
    m_Handlers.push_back(std::move(handler));
}

// Compares addresses; a handler that is not attached here is no error.
void Logger::RemoveHandler(const Handler* handler) {
    std::lock_guard<std::mutex> guard(m_HandlersLock);
    std::erase_if(m_Handlers, [handler](const auto& h) { return h.get() == handler; });
}

void Logger::ClearHandlers() {
    std::lock_guard<std::mutex> guard(m_HandlersLock);
    m_Handlers.clear();
}

// The root has no parent, which ends the recursion in Dispatch and the fallback in IsEnabled.
LogManager::LogManager() : m_Root("", nullptr) {
    m_Root.SetLevel(INFO);
    m_Root.AddHandler(std::make_shared<ConsoleHandler>(0));
}

LogManager& LogManager::Instance() {
    static LogManager* manager = new LogManager();  // never destroyed: threads may log during exit
    return *manager;
}

Logger* LogManager::GetLogger(const std::string& name) {
    if (name.empty()) return &m_Root;
    std::lock_guard<std::mutex> guard(m_Lock);
    for (auto& logger : m_Loggers)
        if (logger->Name() == name) return logger.get();
    // Callers keep the raw pointer, so each logger is allocated on its own: when the vector grows
    // it moves the unique_ptrs, not the loggers. For the same reason channels are not removed from
    // the list.
    m_Loggers.push_back(std::make_unique<Logger>(name, &m_Root));
    return m_Loggers.back().get();
}

// Unlike Configure, this detaches handlers added in code as well, captures included. The channels
// themselves stay, because callers hold pointers to them.
void LogManager::Reset() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Root.ClearHandlers();
    m_Root.SetLevel(INFO);
    for (auto& logger : m_Loggers) {
        logger->ClearHandlers();
        logger->SetLevel(-1);
    }
    ConfiguredHandlers().clear();
    m_Enabled.store(true);
}

// Works in three steps: parse the text into a map, undo the previous configuration, then apply the
// new one. A text without the prefix is refused before anything changes.
bool LogManager::Configure(const std::string& text) {
    static const std::string kPrefix = "plist:";
    if (text.compare(0, kPrefix.size(), kPrefix) != 0) return false;

    // channel -> property -> value; handler properties are keyed "Handler.property".
    std::map<std::string, std::map<std::string, std::string>> properties;
    size_t pos = kPrefix.size();
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(pos, end - pos);
        pos = end + 1;
        // The first '=' splits the entry, so a value may contain further ones, but not a ';'.
        // Entries without '=' or without a dot in the key are skipped, and a repeated key takes
        // its last value.
        size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(entry.substr(0, equals));
        std::string value = Trim(entry.substr(equals + 1));
        size_t lastDot = key.rfind('.');
        if (lastDot == std::string::npos) continue;
        std::string head = key.substr(0, lastDot);
        std::string property = key.substr(lastDot + 1);
        size_t handlerDot = head.rfind('.');
        std::string handlerPart = handlerDot == std::string::npos ? head : head.substr(handlerDot + 1);
        // The part before the property tells handler keys from channel keys. "TSMM.level" is
        // stored under channel TSMM as "level"; "TSMM.FileHandler.limit" under TSMM as
        // "FileHandler.limit"; "FileHandler.limit" under the root. A part that is just "Handler"
        // counts as a channel name, hence the size test.
        if (handlerPart.size() > 7 && handlerPart.compare(handlerPart.size() - 7, 7, "Handler") == 0) {
            std::string channel = handlerDot == std::string::npos ? "" : head.substr(0, handlerDot);
            properties[channel][handlerPart + "." + property] = value;
        } else {
            properties[head][property] = value;
        }
    }

    std::vector<Logger*> all;
    {
        // The lock covers only the collecting of pointers. It must be free again by the time
        // GetLogger is called below, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(m_Lock);
        all.push_back(&m_Root);
        for (auto& logger : m_Loggers) all.push_back(logger.get());
    }
    for (Logger* logger : all) {
        // Dropping the last reference to an old FileHandler closes its file.
        for (const Handler* handler : ConfiguredHandlers()) logger->RemoveHandler(handler);
        logger->SetLevel(logger == &m_Root ? INFO : -1);
    }
    // Addresses of destroyed handlers must not stay here: a later handler could be given the same
    // address and would then be detached by mistake.
    ConfiguredHandlers().clear();

    // A channel's own setting wins, even an empty one; otherwise the root's setting applies.
    auto handlerProperty = [&](const std::string& channel, const std::string& name) -> std::string {
        auto own = properties.find(channel);
        if (own != properties.end()) {
            auto it = own->second.find(name);
            if (it != own->second.end()) return it->second;
        }
        auto root = properties.find("");
        if (root != properties.end()) {
            auto it = root->second.find(name);
            if (it != root->second.end()) return it->second;
        }
        return "";
    };

    // Handlers by path for this call. The first channel to name a file fixes its filter, flush and
    // limit; the map visits channels in sorted order, so the root comes first.
    std::map<std::string, std::shared_ptr<Handler>> files;
    for (auto& [channel, props] : properties) {
        Logger* logger = GetLogger(channel);
        if (auto it = props.find("level"); it != props.end()) {
            int level;
            // A level that cannot be parsed leaves the channel at the default set above.
            if (ParseLevel(it->second, level)) logger->SetLevel(level);
        }
        auto handlers = props.find("handlers");
        if (handlers == props.end()) continue;
        size_t start = 0;
        const std::string& list = handlers->second;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            std::string name = Trim(list.substr(start, comma - start));
            start = comma + 1;
            // Text that does not begin with a number reads as 0, which leaves every field in the
            // line.
            unsigned filter =
                static_cast<unsigned>(std::strtoul(handlerProperty(channel, name + ".filter").c_str(), nullptr, 10));
            std::shared_ptr<Handler> handler;
            if (name == "ConsoleHandler") {
                const long long limit =
                    std::strtoll(handlerProperty(channel, "ConsoleHandler.limit").c_str(), nullptr, 10);
                handler = std::make_shared<ConsoleHandler>(filter, limit);
            } else if (name == "FileHandler") {
                std::string path = handlerProperty(channel, "FileHandler.filename");
                if (path.empty()) continue;
                auto shared = files.find(path);
                if (shared != files.end()) {
                    handler = shared->second;
                } else {
                    // Opened for appending, so a restart or a new configuration continues an
                    // existing file.
                    FILE* file = std::fopen(path.c_str(), "ae");
                    if (!file) {
                        std::fprintf(stderr, "Cannot open log file %s: %s\n", path.c_str(), std::strerror(errno));
                        continue;
                    }
                    // Flushing is on unless the property is exactly "0".
                    bool flush = handlerProperty(channel, "FileHandler.flush") != "0";
                    const long long limit =
                        std::strtoll(handlerProperty(channel, "FileHandler.limit").c_str(), nullptr, 10);
                    handler = std::make_shared<FileHandler>(file, path, filter, flush, limit);
                    files[path] = handler;
                }
            } else {
                continue;
            }
            ConfiguredHandlers().insert(handler.get());
            logger->AddHandler(handler);
        }
    }
    return true;
}

// The saved level is the channel's own, possibly -1, so the destructor can restore inheritance
// too. m_Logger has to be declared before m_SavedLevel, whose initializer uses it. While the
// capture lives the channel stands at ALL, so the root's handlers receive its fine records as
// well.
Capture::Capture(const std::string& channel)
    : m_Logger(LogManager::Instance().GetLogger(channel)), m_SavedLevel(m_Logger->GetLevel()) {
    // AddHandler wants a shared_ptr; the empty deleter keeps it from deleting an object it does
    // not own.
    m_Registration = std::shared_ptr<Handler>(this, [](Handler*) {});
    m_Logger->SetLevel(ALL);
    m_Logger->AddHandler(m_Registration);
}

// Captures on the same channel must end in reverse order of creation, or a saved level is restored
// too early.
Capture::~Capture() {
    m_Logger->RemoveHandler(this);
    m_Logger->SetLevel(m_SavedLevel);
}

void Capture::Log(const Record& record) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Records.push_back(record);
}

// Returns a copy, so the caller can walk through it while other threads go on logging.
std::vector<Record> Capture::Records() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Records;
}

int Capture::Count(int level, const std::string& text) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    int count = 0;
    for (const auto& record : m_Records)
        if (record.level == level && record.message.find(text) != std::string::npos) ++count;
    return count;
}

void Capture::Clear() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Records.clear();
}

}  // namespace tsm::log
