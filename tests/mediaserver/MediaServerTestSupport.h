#pragma once
// What the media-server tests share: a device file of a few renderers, each
// recognised by a word of its User-Agent, and a host with the device model and a
// watcher, standing in for the server program.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Devices/Devices.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "mediaserver/MediaServerHost.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

class CDB;
class CDBDevice;
class CDBMediaServer;
class CMediaServerDevices;

namespace tsm::test {

// The service type of the server's content directory, as a control point names it.
inline constexpr const char* kDirectoryType = "urn:schemas-upnp-org:service:ContentDirectory:1";

// Writes the device file into the folder and returns its path.
std::string WriteTestDevices(const std::string& folder);
// The shipped device file with test renderers added, each a copy of the generic
// definition recognised by a word of its User-Agent ("test-<word>") with the
// given attributes on its Advanced element. Returns the path written.
std::string WriteRendererDevices(const std::string& folder, const std::string& fileName,
                                 const std::vector<std::pair<std::string, std::string>>& renderers);
// The three databases of a test, in its data folder, for the calling thread;
// returns the main one. Release gives back this thread's connections.
CDB* OpenTestDatabases(const std::string& folder);
void ReleaseTestDatabases();
// Copies the two icon pictures of the source tree into the folder.
void CopyIconFiles(const std::string& folder);
// How this release of the server names itself, as a renderer reads it.
constexpr const char* kReleaseServerText = "Windows, UPnP/1.0 DLNADOC/1.50, Tesmarin Media Server/2.5.0.0";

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

// Stops the engine, then deletes the devices and the host, and closes this
// thread's databases.
void StopServerAndDatabases(upnp::UpnpEngine& engine, std::unique_ptr<CMediaServerDevices>& devices,
                            std::unique_ptr<TestServerHost>& host);

// A library and one media server on our side of a peer namespace, over
// databases in the test's own data folder; the peer is the renderer.
// A ContentDirectory action as a control point posts it with curl, from the
// peer's namespace, or with `local` from this machine; the HTTP status and body.
struct SoapAnswer {
    int status = 0;
    std::string body;
};
SoapAnswer PostDirectoryAction(PeerNamespace& peer, const std::string& url, const std::string& action,
                               const std::string& arguments, const std::string& agent, bool local = false);
// The text of the first element of a SOAP body with that local name, whatever its
// prefix; `found` says whether there is one.
std::string SoapValue(const std::string& body, const char* local, bool* found = nullptr);

class PeerServerTest : public ::testing::Test {
protected:
    PeerServerTest();
    ~PeerServerTest() override;
    // Enters the private network, makes the peer and opens the databases. The
    // caller returns when the test was skipped or failed.
    void OpenLibrary();
    // The same on a network with these addresses (ours, the peer's) and prefix.
    void OpenLibrary(const std::string& localAddress, const std::string& peerAddress, int prefixLength = 24);
    // Starts the server on the peer's network, recognising renderers by that device file.
    void StartServer(const std::string& devicesPath, int port);
    void TearDown() override;
    // Changes the renderer row made by the peer's first request; the row is
    // made static, so that recognition keeps what the test sets.
    void ChangeRow(const std::function<void(CDBDevice&)>& change);
    // The peer's renderer row keeps the definition it was first recognised as, so
    // the definition a test asks for by its User-Agent word ("test-<word>") is set on the row.
    void UseRenderer(const std::string& agent);
    CDBMediaServer& Server() const;
    // Copies a media file into the test's media folder as `name` and adds it to
    // that library folder as a scan adds it; returns the file's id.
    long long Add(const std::string& source, const std::string& name, long long folderID);

    DataDirScope m_Data;
    TempDir m_Media;
    std::unique_ptr<PeerNamespace> m_Peer;
    CDB* m_DB = nullptr;
    std::unique_ptr<TestServerHost> m_Host;
    std::unique_ptr<CMediaServerDevices> m_Devices;
    upnp::UpnpEngine m_Engine;
};

}  // namespace tsm::test
