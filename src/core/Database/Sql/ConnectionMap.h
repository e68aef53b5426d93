#pragma once
// The per-thread connections of one database class: a process-wide map from
// thread id to that thread's connection object, guarded by the class's lock.
//
// Linux reuses thread ids, so a connection must not outlive its thread: the first
// connection a thread gets registers a release that runs when the thread ends.

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Database/Records/DBLog.h"
#include "core/Database/Sql/ThreadId.h"

namespace tsm::db {

// Runs the registered releases of the calling thread when it ends.
class ThreadExitReleases {
public:
    static void Register(void (*release)());

private:
    ~ThreadExitReleases();
    std::vector<void (*)()> m_Releases;
    friend struct ThreadExitReleasesHolder;
};

template <class Connection>
class ConnectionMap {
public:
    using Opener = std::function<std::unique_ptr<Connection>(bool& opened)>;

    // The lock is re-entrant, as the runtime mutex it stands in for: an open may ask
    // for another class's connection, and that class's open must not deadlock on ours.
    std::recursive_mutex& Lock() { return m_Lock; }

    // The calling thread's connection, opened with `open` on first use. A failed
    // open is handed back too (callers use the result without testing it) but is not
    // kept: the next call opens again. A caller may still hold the failed object
    // when a later call of its thread opens again, so it lives until the thread's
    // release; a thread whose opens keep failing keeps getting that same object.
    // `timingFunction` names the FINEST timing line, or nullptr for none.
    Connection* Get(const Opener& open, void (*releaseAtThreadExit)(), const char* timingFunction) {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        auto start = std::chrono::steady_clock::now();
        const long id = CurrentThreadId();
        auto found = m_Connections.find(id);
        if (found != m_Connections.end()) return found->second.get();

        bool opened = false;
        std::unique_ptr<Connection> connection = open(opened);
        Connection* result = connection.get();
        if (opened) {
            m_Connections[id] = std::move(connection);
        } else {
            std::unique_ptr<Connection>& failed = m_Failed[id];
            if (failed)
                result = failed.get();
            else
                failed = std::move(connection);
        }
        ThreadExitReleases::Register(releaseAtThreadExit);
        if (timingFunction) {
            long took = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
            if (took > 0) DB_LOG(FINEST, timingFunction, "GetDB took: %ld ms", took);
        }
        return result;
    }

    // Closes and deletes the calling thread's connection, or every thread's.
    void Release(bool all) {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        if (all) {
            m_Connections.clear();
            m_Failed.clear();
            return;
        }
        const long id = CurrentThreadId();
        m_Connections.erase(id);
        m_Failed.erase(id);
    }

    size_t Size() {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        return m_Connections.size();
    }

private:
    std::recursive_mutex m_Lock;
    std::unordered_map<long, std::unique_ptr<Connection>> m_Connections;
    std::unordered_map<long, std::unique_ptr<Connection>> m_Failed;
};

}  // namespace tsm::db
