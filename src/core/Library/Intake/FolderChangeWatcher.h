#pragma once
// Change notification for a whole directory tree: one inotify watch per directory,
// new directories watched as they appear. Where inotify sees nothing (network file
// systems) or the watch limit (fs.inotify.max_user_watches) runs out, the tree is
// compared with its last look at an interval instead; that is logged once.
// A second descriptor in the same poll set lets another thread end a wait.

#include <sys/types.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

class CFolderChangeWatcher {
public:
    enum Result { kChanged, kQuit, kTimeout };

    CFolderChangeWatcher();
    ~CFolderChangeWatcher();
    CFolderChangeWatcher(const CFolderChangeWatcher&) = delete;
    CFolderChangeWatcher& operator=(const CFolderChangeWatcher&) = delete;

    // Watches every root and everything below it. False when not one root could be
    // watched in either way.
    bool Open(const std::vector<std::string>& roots);
    // Waits for a change, the quit request or the time (negative: no limit).
    Result Wait(int timeoutMs);
    // Forgets the changes seen so far (watching the directories that came with
    // them), so that the next Wait reports only what happens from now on.
    void Rearm();
    // Ends the current and every later Wait; callable from any thread, also before Open.
    void Quit();

    bool IsPolling() const { return m_Polling; }
    size_t GetWatchCount() const { return m_Watches.size(); }

    // The interval of the polling comparison (ms); tests shorten it.
    static std::atomic<int> s_PollIntervalMs;
    // When above 0, a watch limit of this program's own below the system's, so that
    // a test can reach it without taking the machine's watches.
    static std::atomic<int> s_WatchLimitForTests;

private:
    void WatchTree(const std::string& directory);
    bool WatchDirectory(const std::string& directory);
    // Drains the inotify events; true when any was a change.
    bool ReadEvents();
    // A fingerprint of the polled trees: names, sizes and times of everything in them.
    unsigned long long Fingerprint() const;
    void StartPolling(const std::string& why);

    int m_Inotify = -1;
    int m_QuitFd = -1;
    std::atomic<bool> m_Quit{false};
    std::map<int, std::string> m_Watches;  // watch descriptor -> directory
    std::vector<std::string> m_Roots;
    bool m_Polling = false;
    unsigned long long m_LastFingerprint = 0;
};
