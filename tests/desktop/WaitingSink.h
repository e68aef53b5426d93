#pragma once
// A remote player as the media controller's answers see it: the result of the
// next answer, waited for.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "desktop/Remote/ActionResultSink.h"

namespace tsm::test {

class WaitingSink : public CActionResultSink {
public:
    void SetResult(int result) override { m_Result = result; }
    void SignalResult() override {
        std::lock_guard<std::mutex> guard(m_Lock);
        ++m_Signals;
        m_Changed.notify_all();
    }
    void ClearCurrentFile() override { ++cleared; }
    // The result of the next answer; -999 after 60 s without one.
    int Wait() {
        std::unique_lock<std::mutex> guard(m_Lock);
        const int before = m_Seen;
        if (!m_Changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_Signals > before; })) return -999;
        m_Seen = m_Signals;
        return m_Result;
    }
    std::atomic<int> cleared{0};

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::atomic<int> m_Result{-998};
    int m_Signals = 0;
    int m_Seen = 0;
};

}  // namespace tsm::test
