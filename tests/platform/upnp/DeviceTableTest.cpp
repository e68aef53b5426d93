// The control point's device table from the inside: names cut where the
// description is read, a device moved to a new location as it stands, and each
// peer address's share of the table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/DeviceDescription.h"
#include "platform/upnp/DeviceTableShare.h"
#include "platform/upnp/Service.h"

namespace tsm::test {
namespace {

std::string Description(const std::string& name, const std::string& model = "Model") {
    return R"(<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>
<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>)" +
           name + R"(</friendlyName><modelName>)" + model + R"(</modelName><UDN>uuid:cafe-1</UDN>
<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>
<serviceId>urn:upnp-org:serviceId:AVTransport</serviceId><SCPDURL>/t/scpd.xml</SCPDURL>
<controlURL>/t/control?x=1</controlURL><eventSubURL>/t/event</eventSubURL></service></serviceList>
<deviceList><device><deviceType>urn:x:device:Part:1</deviceType><friendlyName>Part</friendlyName>
<UDN>uuid:cafe-2</UDN></device></deviceList></device></root>)";
}

TEST(DeviceTableTest, NamesAreCutWithTheCutMarked) {
    const std::string ellipsis = "\xE2\x80\xA6";
    // A 100,000-character name of two-byte characters: 256 characters kept, the last the ellipsis.
    std::string huge;
    for (int i = 0; i < 100000; ++i) huge += "\xC3\xA9";
    std::shared_ptr<upnp::DeviceData> root;
    ASSERT_EQ(upnp::ParseDeviceDescription(Description(huge), "http://192.168.0.2:5000/d.xml", root), kResultSuccess);
    EXPECT_EQ(str::Utf8CharCount(root->GetFriendlyName()), upnp::kMaxDeviceNameChars);
    EXPECT_EQ(root->GetFriendlyName().substr(root->GetFriendlyName().size() - 3), ellipsis);
    EXPECT_EQ(root->GetModelName(), "Model");

    // At the limit nothing is cut; one more and the cut shows.
    const std::string limit(upnp::kMaxDeviceNameChars, 'a');
    ASSERT_EQ(upnp::ParseDeviceDescription(Description(limit, limit + "b"), "http://192.168.0.2:5000/d.xml", root),
              kResultSuccess);
    EXPECT_EQ(root->GetFriendlyName(), limit);
    EXPECT_EQ(root->GetModelName(), limit.substr(1) + ellipsis);
    EXPECT_EQ(str::Utf8Shorten(limit + "b", upnp::kMaxDeviceNameChars), limit.substr(1) + ellipsis);
    EXPECT_EQ(str::Utf8Shorten("", 3), "");
}

TEST(DeviceTableTest, AMovedDeviceKeepsItsPathsOnTheNewHostAndPort) {
    std::shared_ptr<upnp::DeviceData> root;
    ASSERT_EQ(upnp::ParseDeviceDescription(Description("TV"), "http://192.168.0.2:5000/d.xml", root), kResultSuccess);
    upnp::Service* transport = root->FindServiceByType("urn:schemas-upnp-org:service:AVTransport:*");
    ASSERT_NE(transport, nullptr);
    root->MoveTo("http://192.168.0.3:6000/new/d.xml");
    EXPECT_EQ(root->GetDescriptionUrl(), "http://192.168.0.3:6000/new/d.xml");
    EXPECT_EQ(transport->GetControlURL(), "http://192.168.0.3:6000/t/control?x=1");
    EXPECT_EQ(transport->GetSCPDURL(), "http://192.168.0.3:6000/t/scpd.xml");
    EXPECT_EQ(transport->GetEventSubURL(), "http://192.168.0.3:6000/t/event");
    ASSERT_EQ(root->GetEmbeddedDevices().size(), 1u);
    EXPECT_EQ(root->GetEmbeddedDevices()[0]->GetDescriptionUrl(), "http://192.168.0.3:6000/new/d.xml");
    // A location that is no URL changes nothing.
    root->MoveTo("not a url");
    EXPECT_EQ(transport->GetControlURL(), "http://192.168.0.3:6000/t/control?x=1");
}

TEST(DeviceTableTest, EveryAddressHasItsShare) {
    upnp::DeviceTableShare::Limits limits;
    limits.devices = 12;
    limits.devicesPerAddress = 4;
    limits.fetches = 5;
    limits.fetchesPerAddress = 2;
    upnp::DeviceTableShare share(limits);
    auto location = [](const std::string& address, int i) { return "http://" + address + "/" + std::to_string(i); };

    // Two fetches at a time per address, the same location once.
    EXPECT_TRUE(share.Reserve("a", location("a", 0)));
    EXPECT_FALSE(share.Reserve("a", location("a", 0)));
    EXPECT_TRUE(share.Reserve("a", location("a", 1)));
    EXPECT_FALSE(share.Reserve("a", location("a", 2)));
    // A fetch without a device frees its place; a kept device holds one of the address's four.
    share.Release(location("a", 0));
    share.Keep(location("a", 1), "a1");
    for (int i = 2; i < 5; ++i) {
        ASSERT_TRUE(share.Reserve("a", location("a", i))) << i;
        share.Keep(location("a", i), "a" + std::to_string(i));
    }
    EXPECT_EQ(share.DeviceCount(), 4u);
    EXPECT_FALSE(share.Reserve("a", location("a", 9))) << "the address's share is full";
    EXPECT_TRUE(share.Reserve("b", location("b", 0))) << "another address is not held back";
    share.Remove("a3");
    EXPECT_TRUE(share.Reserve("a", location("a", 9))) << "a device gone gives its place back";

    // The table's totals hold over all addresses: five fetches, twelve places.
    EXPECT_TRUE(share.Reserve("c", location("c", 0)));
    EXPECT_TRUE(share.Reserve("c", location("c", 1)));
    EXPECT_TRUE(share.Reserve("d", location("d", 0)));
    EXPECT_EQ(share.FetchCount(), 5u);
    EXPECT_FALSE(share.Reserve("e", location("e", 0)));
    for (const char* address : {"c", "d"})
        for (int i = 0; i < 2; ++i) share.Keep(location(address, i), std::string(address) + std::to_string(i));
    share.Keep(location("b", 0), "b0");
    share.Keep(location("a", 9), "a9");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(share.Reserve("f" + std::to_string(i), location("f", i))) << i;
        share.Keep(location("f", i), "f" + std::to_string(i));
    }
    EXPECT_EQ(share.DeviceCount(), 11u);
    EXPECT_TRUE(share.Reserve("g", location("g", 0)));
    EXPECT_FALSE(share.Reserve("h", location("h", 0))) << "the table is full";
    share.Clear();
    EXPECT_TRUE(share.Reserve("h", location("h", 0)));
}

}  // namespace
}  // namespace tsm::test
