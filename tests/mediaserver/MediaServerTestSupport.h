#pragma once
// What the media-server tests share: a device file of a few renderers, each
// recognised by a word of its User-Agent, and a host with the device model and a
// watcher, standing in for the server program.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Devices/Devices.h"
#include "mediaserver/MediaServerHost.h"
#include "core/Library/ThreadWatchMutex.h"

class CDB;

namespace tsm::test {

// Writes the device file into the folder and returns its path.
std::string WriteTestDevices(const std::string& folder);
// The shipped device file with test renderers added, each a copy of the generic
// definition recognised by a word of its User-Agent ("test-<word>") with the
// given attributes on its Advanced element. Returns the path written.
std::string WriteRendererDevices(const std::string& folder, const std::string& fileName,
                                 const std::vector<std::pair<std::string, std::string>>& renderers);
// The peer's renderer row keeps the definition it was first recognised as, so
// the definition a test asks for by its User-Agent word ("test-<word>") is set on the row.
void UsePeerRenderer(const std::string& peerAddress, const std::string& agent);
// Changes the renderer row made by the peer's first request (made static, so
// that no re-detection undoes the change).
void ChangePeerRow(const std::string& peerAddress, const std::function<void(CDBDevice&)>& change);
// The three databases of a test, in its data folder, for the calling thread;
// returns the main one. Release gives back this thread's connections.
CDB* OpenTestDatabases(const std::string& folder);
void ReleaseTestDatabases();
// Copies the two icon pictures of the source tree into the folder.
void CopyIconFiles(const std::string& folder);
// The version the tests' Server texts carry.
constexpr const char* kTestVersion = "2.5.0.0";
void UseTestVersion();

class TestServerHost : public CMediaServerHost {
public:
    explicit TestServerHost(const std::string& devicesPath);
    ~TestServerHost() override;

    CDevices* GetDevices() override { return m_Devices.get(); }
    CThreadTranscoders* GetThreadTranscoders() override { return nullptr; }
    void TriggerMutex(uint32_t index) override;

    // Signals reach this watcher from now on.
    void SetWatch(CThreadWatchMutex* watch) { m_Watch = watch; }
    int TriggerCount(uint32_t index) const { return m_Triggers[index]; }

private:
    std::unique_ptr<CDevices> m_Devices;
    CThreadWatchMutex* m_Watch = nullptr;
    std::array<std::atomic<int>, CThreadWatchMutex::kSignals> m_Triggers{};
};

}  // namespace tsm::test
