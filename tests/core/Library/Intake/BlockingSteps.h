#pragma once
// Intake steps for the tests of the file queue: every file worker that reaches a
// step of its kind (the external metadata of a video, the external cover of a
// music or photo file) enters it and waits there until the test lets it go.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/Library/Intake/IntakeSteps.h"

namespace tsm::test {

class BlockingSteps : public CIntakeSteps {
public:
    void GetMetadataExternal(const std::string&, CDBItemFile*) override { Enter(); }
    bool GetThumbnailExternal(const std::string&, int, CThumbnailBytes&) override {
        Enter();
        return false;
    }

    // Lets that many waiting workers (or, with -1, every present and later one) go on.
    void Release(int count) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Releases = count < 0 ? 1 << 30 : m_Releases + count;
        m_Changed.notify_all();
    }
    int Entered() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return static_cast<int>(m_Entries.size());
    }
    std::vector<std::chrono::steady_clock::time_point> Entries() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Entries;
    }

private:
    void Enter() {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Entries.push_back(std::chrono::steady_clock::now());
        m_Changed.wait(lock, [this] { return m_Releases > 0; });
        --m_Releases;
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_Releases = 0;
    std::vector<std::chrono::steady_clock::time_point> m_Entries;
};

}  // namespace tsm::test
