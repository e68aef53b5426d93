#pragma once
// The desktop program's control point: the layer's control point, searching
// from a random port per interface address (1024 to 16023, never 1900) and
// asking the user what to do when a port cannot be bound. The question goes
// through a hook (the desktop answers it with its task dialog), so this class
// stays free of Qt; the random source is a hook too, for tests.

#include <functional>
#include <memory>
#include <string>

#include "platform/upnp/ControlPoint.h"

class CDBCtrlPoint : public tsm::upnp::ControlPoint {
public:
    // Answers to the bind-failure question.
    static constexpr int kRetrySamePort = 101;
    static constexpr int kTryAnotherPort = 102;
    static constexpr int kMaxBindAttempts = 20;

    // 0 to 32767, like the C runtime's rand().
    using RandomSource = std::function<int()>;
    // Given the port that failed, kRetrySamePort or kTryAnotherPort.
    using BindFailureQuestion = std::function<int(int port)>;

    CDBCtrlPoint();

    void SetRandomSource(RandomSource source) { m_Random = std::move(source); }
    void SetBindFailureQuestion(BindFailureQuestion question) { m_AskOnBindFailure = std::move(question); }

    int Search(const std::string& target, int mx, int intervalMs, int delayMs) override;
    std::shared_ptr<tsm::upnp::SsdpSearchTask> CreateSearchTask(const std::string& target, int mx, int intervalMs,
                                                                const std::string& interfaceAddress) override;
    // Forgets the device; listeners hear of it. An unknown UUID changes nothing.
    void RemoveDeviceByUUID(const std::string& uuid);

    // The default random source: seeded once per process from the clock.
    static int DefaultRandom();

private:
    RandomSource m_Random;
    BindFailureQuestion m_AskOnBindFailure;
};
