#pragma once
// One subscriber's events, sent in order on a thread of its own: a callback that
// never answers holds up only its own subscriber. Close() ends the send under way
// and drops what is queued; the destructor waits for the thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tsm::upnp {

class GenaDelivery {
public:
    struct Notification {
        std::vector<std::string> callbacks;
        std::string sid;
        std::uint32_t seq = 0;
        std::string body;
    };
    // Events beyond this wait for a slow subscriber no longer: the oldest goes (the
    // subscriber sees the gap in SEQ and subscribes again).
    static constexpr std::size_t kMaxQueued = 32;

    GenaDelivery();
    ~GenaDelivery();
    GenaDelivery(const GenaDelivery&) = delete;
    GenaDelivery& operator=(const GenaDelivery&) = delete;

    void Post(Notification notification);
    void Close();

    // Sends to the first callback that accepts it, connecting only to the address
    // each callback names; false when none did or abort was raised.
    static bool Send(const Notification& notification, const std::atomic<bool>* abort);

private:
    void Run();

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<Notification> m_Queue;
    bool m_Closed = false;
    std::atomic<bool> m_Abort{false};
    std::thread m_Thread;
};

}  // namespace tsm::upnp
