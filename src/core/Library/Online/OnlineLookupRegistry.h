#pragma once
// What the online queue thread and its lookups share: the quit flag and the list
// of lookups still running. Each lookup holds it by shared pointer, so a lookup
// that outlives the queue (its wait has a limit) still removes itself safely.

#include <algorithm>
#include <list>
#include <mutex>

class CThreadProcessOnline;

class COnlineLookupRegistry {
public:
    void SetQuit() {
        std::lock_guard<std::mutex> lock(m_QuitLock);
        m_Quit = true;
    }
    bool IsQuit() const {
        std::lock_guard<std::mutex> lock(m_QuitLock);
        return m_Quit;
    }
    void Add(CThreadProcessOnline* lookup) {
        std::lock_guard<std::mutex> lock(m_ListLock);
        m_Running.push_back(lookup);
    }
    void Remove(CThreadProcessOnline* lookup) {
        std::lock_guard<std::mutex> lock(m_ListLock);
        auto found = std::find(m_Running.begin(), m_Running.end(), lookup);
        if (found != m_Running.end()) m_Running.erase(found);
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(m_ListLock);
        return m_Running.size();
    }

private:
    mutable std::mutex m_QuitLock;
    mutable std::mutex m_ListLock;
    bool m_Quit = false;
    std::list<CThreadProcessOnline*> m_Running;
};
