// The media-server devices made from the machine's interfaces, when the machine
// cannot list them.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "MediaServerTestSupport.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/MediaServerDevices.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/TempDir.h"

namespace {

// No new file descriptor while it lives: the interface list (a netlink socket)
// cannot be read, as on a host whose descriptors are used up.
class NoNewDescriptors {
public:
    NoNewDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &m_Saved);
        rlimit none = m_Saved;
        none.rlim_cur = 0;
        m_Set = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~NoNewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_Saved); }
    bool IsSet() const { return m_Set; }

private:
    rlimit m_Saved{};
    bool m_Set = false;
};

// A start that cannot learn the machine's addresses is no start without devices:
// the server would run and no renderer could ever find it.
TEST(MediaServerDevicesTest, AnInterfaceListTheSystemRefusesFailsTheStartWithItsMessage) {
    tsm::test::DataDirScope data;
    tsm::test::OpenTestDatabases(data.Path());
    {
        auto host = std::make_unique<tsm::test::TestServerHost>(tsm::test::WriteTestDevices(data.Path()));
        tsm::upnp::UpnpEngine engine;
        CMediaServerDevices devices(*host);
        tsm::log::Capture capture;
        bool created = true;
        {
            NoNewDescriptors limit;
            ASSERT_TRUE(limit.IsSet());
            created = devices.CreateDevices(engine, "Tesmarin Media", 53172);
        }
        EXPECT_FALSE(created);
        EXPECT_TRUE(devices.GetMediaServers().empty());
        EXPECT_EQ(capture.Count(tsm::log::SEVERE, "No network cards found or accessible!"), 1);
    }
    tsm::test::ReleaseTestDatabases();
}

}  // namespace
