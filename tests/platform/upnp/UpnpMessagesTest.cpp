/*
 * Checks the text formats of UPnP without a network: SSDP datagrams, SOAP envelopes and GENA event
 * bodies. SSDP input is written out by hand, while SOAP and event bodies are mostly built by one
 * function and read back by its counterpart, with markup characters in the values to show that
 * escaping survives the trip. The SOAP test takes its Browse action from the toy ContentDirectory
 * SCPD, so changing that action's arguments affects the counts here.
 */
#include <gtest/gtest.h>

#include "ToyDevices.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/GenaEvent.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/Soap.h"
#include "platform/upnp/SsdpMessage.h"

namespace tsm::test {
namespace {

// One message object reads all the datagrams, so each Parse has to replace what the previous one
// left.
TEST(SsdpMessageTest, ReadsDatagramsOfEveryKind) {
    upnp::SsdpMessage message;
    ASSERT_TRUE(
        message.Parse("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                      "MX: 3\r\nST: upnp:rootdevice\r\n\r\n"));
    EXPECT_EQ(message.GetKind(), upnp::SsdpMessage::Kind::kSearch);
    // The header was sent as "ST", so the lookup must ignore case.
    EXPECT_EQ(message.Get("st"), "upnp:rootdevice");

    // Without the closing empty line, as some stacks send it.
    ASSERT_TRUE(
        message.Parse("HTTP/1.1 200 OK\r\nCache-Control: no-cache, max-age = 900\r\n"
                      "USN: uuid:abc-1::urn:schemas-upnp-org:device:MediaRenderer:1\r\nLOCATION: http://x/\r\n"));
    EXPECT_EQ(message.GetKind(), upnp::SsdpMessage::Kind::kResponse);
    EXPECT_EQ(message.GetStatusCode(), 200);
    // The uuid is the part between "uuid:" and the double colon.
    EXPECT_EQ(message.GetUuid(), "abc-1");
    // max-age has to be found behind another directive and with spaces around the equals sign. The
    // argument is the fallback.
    EXPECT_EQ(message.GetMaxAge(1800), 900);

    ASSERT_TRUE(message.Parse("NOTIFY * HTTP/1.1\r\nNTS: ssdp:byebye\r\nUSN: uuid:only\r\n\r\n"));
    EXPECT_EQ(message.GetKind(), upnp::SsdpMessage::Kind::kNotify);
    EXPECT_EQ(message.GetUuid(), "only");
    // This datagram has no Cache-Control, so the fallback is returned and not the 900 read before.
    EXPECT_EQ(message.GetMaxAge(1800), 1800);

    // In order: no text, no valid start line, a header without a colon, and a status that is no
    // number.
    for (const char* bad : {"", "garbage", "GET / HTTP/1.1\r\nBad Header\r\n\r\n", "HTTP/1.1 abc\r\n\r\n"}) {
        EXPECT_FALSE(message.Parse(bad)) << bad;
    }
    // Well formed but over 10000 characters long, so only its size can get it refused.
    EXPECT_FALSE(message.Parse("NOTIFY * HTTP/1.1\r\nX: " + std::string(10000, 'a') + "\r\n\r\n"));
}

// The search target comes first, the device's own type second. A version 2 device satisfies a
// search for version 1, but not the reverse.
TEST(SsdpMessageTest, SearchTargetsMatchTypeAndVersion) {
    const std::string server1 = "urn:schemas-upnp-org:device:MediaServer:1";
    const std::string server2 = "urn:schemas-upnp-org:device:MediaServer:2";
    EXPECT_TRUE(upnp::SsdpTargetMatches("ssdp:all", server1));
    EXPECT_TRUE(upnp::SsdpTargetMatches(server1, server1));
    EXPECT_TRUE(upnp::SsdpTargetMatches(server1, server2));
    EXPECT_FALSE(upnp::SsdpTargetMatches(server2, server1));
    EXPECT_FALSE(upnp::SsdpTargetMatches("urn:schemas-upnp-org:device:MediaRenderer:1", server1));
    EXPECT_FALSE(upnp::SsdpTargetMatches("upnp:rootdevice", server1));
    EXPECT_FALSE(upnp::SsdpTargetMatches("urn:schemas-upnp-org:device:MediaServer:x", server1));
}

TEST(SoapTest, RequestsAnswersAndFaultsRoundTrip) {
    upnp::Service service(nullptr, "urn:schemas-upnp-org:service:ContentDirectory:1", "id", "ContentDirectory");
    ASSERT_EQ(service.SetSCPDXML(kToyContentDirectoryScpd), kResultSuccess);
    const upnp::ActionDesc* browse = service.FindActionDesc("Browse");
    ASSERT_NE(browse, nullptr);

    upnp::Action request(*browse, &service);
    request.SetArgumentValue("ObjectID", "a<&>\"b");
    request.SetArgumentValue("BrowseFlag", "BrowseMetadata");
    upnp::SoapRequest parsed;
    std::string error;
    ASSERT_TRUE(upnp::ParseSoapRequest(upnp::BuildSoapRequest(request, service.GetServiceType()), parsed, error));
    EXPECT_EQ(parsed.actionName, "Browse");
    EXPECT_EQ(parsed.serviceType, service.GetServiceType());
    // Browse has two input and two output arguments; a request carries only the inputs.
    ASSERT_EQ(parsed.arguments.size(), 2u);
    EXPECT_EQ(parsed.arguments[0], std::make_pair(std::string("ObjectID"), std::string("a<&>\"b")));

    upnp::Action answer(*browse, &service);
    answer.SetArgumentValue("Result", "<DIDL-Lite/>");
    answer.SetArgumentValue("UpdateID", "3");
    // A fresh action, so its values can only come from the parsed text.
    upnp::Action received(*browse, &service);
    EXPECT_EQ(upnp::ParseSoapResponse(upnp::BuildSoapResponse(answer, service.GetServiceType()), received),
              kResultSuccess);
    EXPECT_EQ(received.GetArgumentValue("Result"), "<DIDL-Lite/>");
    EXPECT_EQ(received.GetArgumentValue("UpdateID"), "3");

    upnp::Action failed(*browse, &service);
    // Parsing a fault reports failure, yet still fills in the code and description.
    EXPECT_EQ(upnp::ParseSoapResponse(upnp::BuildSoapFault(701, "No such object"), failed), kResultFailure);
    EXPECT_EQ(failed.GetErrorCode(), 701);
    EXPECT_EQ(failed.GetErrorDescription(), "No such object");

    std::string type, name;
    EXPECT_TRUE(upnp::ParseSoapActionHeader("\"urn:x:service:Y:1#Browse\"", type, name));
    EXPECT_EQ(type, "urn:x:service:Y:1");
    EXPECT_EQ(name, "Browse");
    EXPECT_FALSE(upnp::ParseSoapActionHeader("\"no-hash\"", type, name));
}

TEST(GenaEventTest, PropertySetsAndLastChangeUnpack) {
    std::vector<upnp::StateVariable> variables;
    std::string lastChange =
        "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/RCS/\"><InstanceID val=\"0\">"
        "<Volume channel=\"LF\" val=\"10\"/><Volume channel=\"Master\" val=\"42\"/><Mute val=\"1\"/>"
        "<TransportState val=\"PAUSED_PLAYBACK\"/></InstanceID></Event>";
    // The last field of each entry is the value. LastChange is itself XML, so it travels as
    // escaped text inside the property set.
    std::string body =
        upnp::BuildPropertySet({{"LastChange", "", false, {}, "", lastChange}, {"A", "", false, {}, "", "x&y"}});
    ASSERT_TRUE(upnp::ParsePropertySet(body, variables));
    ASSERT_EQ(variables.size(), 2u);
    EXPECT_EQ(variables[0].value, lastChange);
    EXPECT_EQ(variables[1].value, "x&y");

    std::vector<upnp::StateVariable> unpacked;
    ASSERT_TRUE(upnp::UnpackLastChange(variables[0].value, unpacked));
    // Four elements give three variables: of the two volumes the Master one is kept, 42 rather
    // than 10.
    ASSERT_EQ(unpacked.size(), 3u);
    EXPECT_EQ(unpacked[0].name, "Volume");
    EXPECT_EQ(unpacked[0].value, "42");
    EXPECT_EQ(unpacked[1].name, "Mute");
    EXPECT_EQ(unpacked[2].value, "PAUSED_PLAYBACK");
    // An Event without an InstanceID counts as failure.
    EXPECT_FALSE(upnp::UnpackLastChange("<Event/>", unpacked));
    EXPECT_FALSE(upnp::ParsePropertySet("<other/>", variables));
}

}  // namespace
}  // namespace tsm::test
