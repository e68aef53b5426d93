#pragma once
// How many search answers may go to one address in the current second. A search
// of a few dozen bytes draws answers a hundred times its size, and its sender
// address is not checked by anything: a flood of searches in a neighbour's name
// would turn every device into a firehose at that neighbour. A control point
// searches a few times when it starts (UDA 1.1 has it wait up to MX seconds for
// the answers anyway), so a budget of a few whole answers a second serves every
// real one. One budget serves all the devices of the process, so that the
// devices on several addresses of one network do not multiply it.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tsm::upnp {

class SsdpAnswerBudget {
public:
    using Clock = std::chrono::steady_clock;
    // Answer datagrams one address may get per second: four answers to "ssdp:all",
    // each target's answer sent twice.
    static constexpr int kAnswersPerSecond = 48;

    static SsdpAnswerBudget& Shared();

    explicit SsdpAnswerBudget(int answersPerSecond = kAnswersPerSecond) : m_PerSecond(answersPerSecond) {}

    // Takes up to `wanted` answers of the address's budget at `now`; returns how
    // many were granted (0 when it is spent). firstRefusal tells the first refusal of
    // the second, for a single log line.
    int Take(const std::string& address, int wanted, Clock::time_point now, bool* firstRefusal = nullptr);

private:
    struct Window {
        Clock::time_point start;
        int used = 0;
        bool refused = false;
    };
    // More senders than this in one second are a flood of forged addresses: answers
    // to new ones wait until the windows of the old ones pass.
    static constexpr std::size_t kMaxSenders = 4096;

    std::mutex m_Lock;
    int m_PerSecond;
    std::unordered_map<std::string, Window> m_Windows;
};

}  // namespace tsm::upnp
