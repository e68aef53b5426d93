#pragma once
// The per-thread connections of one database class: a process-wide map from
// thread id to that thread's connection object, guarded by the class's lock.
//
// Linux reuses thread ids, so a connection must not outlive its thread: the first
// connection a thread gets registers a release that runs when the thread ends.
//
// A released connection of a known file is parked rather than closed, its prepared
// statements with it: the server runs a thread per HTTP connection, and a renderer
// that closes its connection after each request would otherwise have three files
// opened and every statement prepared again for each one. The next thread of the
// class that asks for a connection to the same file takes it. A connection is parked
// only at rest (no transaction, no statement being stepped), and never handed on once
// its file was replaced or removed. Its page cache is given back when it is parked.

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Database/Sql/ThreadId.h"
#include "core/Records/DBLog.h"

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

// The file a connection reads, by the identity it had when the connection opened it:
// a file put in its place is another one (the open connection keeps the old one's
// inode from being reused).
struct ConnectionFile {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;

    static ConnectionFile Of(const std::string& path);
    bool operator==(const ConnectionFile& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

// True when the connection may go to another thread as it is: no transaction is
// open and no statement is being stepped.
bool IsAtRest(sqlite3* db);

// What a parked connection must match to be handed out: the file the opener would
// open (empty: never parked), the side it serves, and whether it may be taken from
// the pool at all (an open that must run its checks again opens anew).
struct ParkingKey {
    std::string file;
    bool server = false;
    bool takeParked = true;
};

template <class Connection>
class ConnectionMap {
public:
    using Opener = std::function<std::unique_ptr<Connection>(bool& opened)>;
    // Connections kept for later threads: a few more than the HTTP threads of a
    // busy moment.
    static constexpr size_t kMaxParked = 16;

    // The lock is re-entrant, as the runtime mutex it stands in for: an open may ask
    // for another class's connection, and that class's open must not deadlock on ours.
    std::recursive_mutex& Lock() { return m_Lock; }

    // The calling thread's connection, opened with `open` on first use. A failed
    // open is handed back too (callers use the result without testing it) but is not
    // kept: the next call opens again. A caller may still hold the failed object
    // when a later call of its thread opens again, so it lives until the thread's
    // release; a thread whose opens keep failing keeps getting that same object.
    // `timingFunction` names the FINEST timing line, or nullptr for none.
    // With a key naming a file, the connection is parked when released and a parked
    // one of that file is taken before opening another.
    // The key is asked for only when the thread has no connection yet.
    using KeyOf = std::function<ParkingKey()>;
    Connection* Get(const Opener& open, void (*releaseAtThreadExit)(), const char* timingFunction,
                    const KeyOf& keyOf = {}) {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        auto start = std::chrono::steady_clock::now();
        const long id = CurrentThreadId();
        auto found = m_Connections.find(id);
        if (found != m_Connections.end()) return found->second.connection.get();

        const ParkingKey key = keyOf ? keyOf() : ParkingKey{};

        if (Connection* parked = Unpark(id, key)) {
            ThreadExitReleases::Register(releaseAtThreadExit);
            return parked;
        }
        bool opened = false;
        std::unique_ptr<Connection> connection = open(opened);
        Connection* result = connection.get();
        if (opened) {
            Held& held = m_Connections[id];
            held.connection = std::move(connection);
            held.opened = ++m_Opened;
            if (!key.file.empty()) {
                held.file = ConnectionFile::Of(key.file);
                held.server = key.server;
            }
        } else {
            std::unique_ptr<Connection>& failed = m_Failed[id];
            if (failed)
                result = failed.get();
            else
                failed = std::move(connection);
        }
        ThreadExitReleases::Register(releaseAtThreadExit);
        if (timingFunction) {
            long took = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
            if (took > 0) DB_LOG(FINEST, timingFunction, "GetDB took: %ld ms", took);
        }
        return result;
    }

    // Parks the calling thread's connection (or closes it when it cannot be parked);
    // with `all`, closes every thread's and every parked one.
    void Release(bool all) {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        if (all) {
            m_Connections.clear();
            m_Failed.clear();
            m_Parked.clear();
            return;
        }
        const long id = CurrentThreadId();
        m_Failed.erase(id);
        auto found = m_Connections.find(id);
        if (found == m_Connections.end()) return;
        Held held = std::move(found->second);
        m_Connections.erase(found);
        if (!held.file.known || !IsAtRest(held.connection->GetConnection())) return;
        // A parked connection's page cache would only hold memory until a next thread
        // comes: that one reads what it needs again (the main file is mapped anyway).
        sqlite3_db_release_memory(held.connection->GetConnection());
        m_Parked.push_front(std::move(held));
        if (m_Parked.size() > kMaxParked) m_Parked.pop_back();
    }

    // Closes the parked connections but the `keep` opened first, and lets those drop
    // the pages of their file they mapped. Called when the process goes quiet: a
    // burst of requests leaves a connection parked per thread it ran, each holding
    // its schema, its prepared statements and its mapped pages until the next burst.
    // The oldest stay because the burst's own connections were opened by its threads,
    // amid the heap those threads used: with all of them closed, that heap empties
    // and goes back whole.
    void CloseParked(size_t keep) {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        while (m_Parked.size() > keep) {
            m_Parked.erase(std::max_element(m_Parked.begin(), m_Parked.end(),
                                            [](const Held& a, const Held& b) { return a.opened < b.opened; }));
        }
        for (Held& held : m_Parked) RemapLater(held.connection->GetConnection());
    }

    // Connections held by threads; parked ones are not counted.
    size_t Size() {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        return m_Connections.size();
    }

    size_t ParkedCount() {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        return m_Parked.size();
    }

private:
    struct Held {
        std::unique_ptr<Connection> connection;
        ConnectionFile file;
        bool server = false;
        unsigned long long opened = 0;  // the order of opening
    };

    // Unmaps the file of a connection at rest; its next read maps it again, with
    // none of the old pages. SQLite leaves a map alone while pages of it are in use.
    static void RemapLater(sqlite3* db) {
        sqlite3_int64 limit = -1;  // asks without changing
        if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &limit) != SQLITE_OK || limit <= 0) return;
        sqlite3_int64 none = 0;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &none);
        sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &limit);
    }

    Connection* Unpark(long id, const ParkingKey& key) {
        if (key.file.empty() || m_Parked.empty()) return nullptr;
        const ConnectionFile file = ConnectionFile::Of(key.file);
        for (auto it = m_Parked.begin(); it != m_Parked.end(); ++it) {
            if (!(it->file == file) || it->server != key.server) continue;
            if (!key.takeParked) {
                // An open that checks the file again replaces what was kept of it.
                m_Parked.erase(it);
                return nullptr;
            }
            Connection* connection = it->connection.get();
            m_Connections[id] = std::move(*it);
            m_Parked.erase(it);
            return connection;
        }
        return nullptr;
    }

    std::recursive_mutex m_Lock;
    std::unordered_map<long, Held> m_Connections;
    std::unordered_map<long, std::unique_ptr<Connection>> m_Failed;
    std::list<Held> m_Parked;  // most recently parked first
    unsigned long long m_Opened = 0;
};

}  // namespace tsm::db
