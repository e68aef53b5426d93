#pragma once
// What the media-server tests share: a device file of a few renderers, each
// recognised by a word of its User-Agent, and a host with the device model and a
// watcher, standing in for the server program.

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "core/Devices/Devices.h"
#include "mediaserver/MediaServerHost.h"
#include "core/Library/ThreadWatchMutex.h"

namespace tsm::test {

// Writes the device file into the folder and returns its path.
std::string WriteTestDevices(const std::string& folder);
// Copies the two icon pictures of the source tree into the folder.
void CopyIconFiles(const std::string& folder);
// The version the tests' Server texts carry.
constexpr const char* kTestVersion = "2.5.0.0";
void UseTestVersion();

class TestServerHost : public CMediaServerHost {
public:
    explicit TestServerHost(const std::string& devicesPath);
    ~TestServerHost() override;

    CDevices* GetDevices() override { return m_Recognition ? m_Devices.get() : nullptr; }
    // Off: every request is recognised as no renderer record at all.
    void SetRecognition(bool on) { m_Recognition = on; }
    CThreadTranscoders* GetThreadTranscoders() override { return nullptr; }
    void TriggerMutex(uint32_t index) override;

    // Signals reach this watcher from now on.
    void SetWatch(CThreadWatchMutex* watch) { m_Watch = watch; }
    int TriggerCount(uint32_t index) const { return m_Triggers[index]; }

private:
    std::unique_ptr<CDevices> m_Devices;
    CThreadWatchMutex* m_Watch = nullptr;
    std::atomic<bool> m_Recognition{true};
    std::array<std::atomic<int>, CThreadWatchMutex::kSignals> m_Triggers{};
};

}  // namespace tsm::test
