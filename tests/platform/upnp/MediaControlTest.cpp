// The media browser and controller of the UPnP layer against toy devices on
// loopback (in a private network), and the readers of what servers and
// renderers send: protocol infos and DIDL-Lite.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ToyDevices.h"
#include "platform/http/HttpResult.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/DidlReader.h"
#include "platform/upnp/MediaBrowser.h"
#include "platform/upnp/MediaController.h"
#include "platform/upnp/ProtocolInfoMatch.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/NetNamespace.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

// A protocol info has four fields, none of them empty; the refused texts leave each field out in
// turn or put a newline into the MIME type.
TEST(ProtocolInfoTest, ParsesOnlyFourFieldsWithoutControlCharacters) {
    upnp::ProtocolInfo info;
    ASSERT_TRUE(upnp::ParseProtocolInfo("http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01", info));
    EXPECT_EQ(info.protocol, "http-get");
    EXPECT_EQ(info.mime, "video/mpeg");
    // Parameter names are looked up without regard to case, and a missing one gives an empty
    // string.
    EXPECT_EQ(upnp::GetProtocolInfoParameter(info, "dlna.org_pn"), "MPEG_PS_PAL");
    EXPECT_EQ(upnp::GetProtocolInfoParameter(info, "DLNA.ORG_CI"), "");
    for (const char* bad : {"", "http-get:*:video/mpeg", "http-get::video/mpeg:*", ":*:audio/mpeg:*", "http-get:*::*",
                            "http-get:*:audio/mpeg:", "http-get:*:audio/mp\neg:*"}) {
        EXPECT_FALSE(upnp::ParseProtocolInfo(bad, info)) << bad;
    }
    // The filler alone is as long as the limit, so the fields before it push the text over.
    EXPECT_FALSE(
        upnp::ParseProtocolInfo("http-get:*:audio/mpeg:" + std::string(upnp::kMaxProtocolInfoLength, 'x'), info));
    // Spaces around entries are trimmed and empty entries dropped. A comma behind a backslash
    // belongs to its entry and loses the backslash, so "e:f:g:h\,i" stays one entry.
    EXPECT_EQ(upnp::SplitProtocolInfoList(" a:b:c:d , e:f:g:h\\,i ,,"),
              (std::vector<std::string>{"a:b:c:d", "e:f:g:h,i"}));
    // A list over the limit gives no entries at all, not a shortened list.
    EXPECT_TRUE(upnp::SplitProtocolInfoList(std::string(upnp::kMaxProtocolInfoListLength + 1, 'a')).empty());
}

// Protocol and MIME type are compared without regard to case, "*" in the sink accepts any MIME
// type, and MIME parameters such as the rate are ignored. A DLNA.ORG_PN in the sink must be met by
// the same one in the resource; other DLNA parameters of the sink do not count.
TEST(ProtocolInfoTest, MatchesByTheDlnaRules) {
    const struct {
        const char* sink;
        const char* resource;
        bool match;
    } cases[] = {
        {"http-get:*:audio/mpeg:*", "http-get:*:audio/mpeg:DLNA.ORG_PN=MP3", true},
        {"HTTP-GET:*:Audio/MPEG:*", "http-get:*:audio/mpeg:*", true},
        {"http-get:*:audio/mpeg:*", "http-get:*:audio/mp4:*", false},
        {"rtsp-rtp-udp:*:audio/mpeg:*", "http-get:*:audio/mpeg:*", false},
        {"http-get:*:*:*", "http-get:*:video/x-matroska:*", true},
        {"http-get:*:audio/L16;rate=44100;channels=2:*", "http-get:*:audio/L16;rate=48000;channels=1:*", true},
        {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL",
         "http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01", true},
        {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_NTSC", "http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL", false},
        {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL", "http-get:*:video/mpeg:*", false},
        {"http-get:*:video/mpeg:DLNA.ORG_OP=01", "http-get:*:video/mpeg:*", true},
    };
    for (const auto& c : cases) {
        upnp::ProtocolInfo sink, resource;
        // Both sides must parse first, otherwise an expected mismatch could pass for the wrong
        // reason.
        ASSERT_TRUE(upnp::ParseProtocolInfo(c.sink, sink));
        ASSERT_TRUE(upnp::ParseProtocolInfo(c.resource, resource));
        EXPECT_EQ(upnp::ProtocolInfoMatches(sink, resource), c.match) << c.sink << " / " << c.resource;
    }
}

// One container and one item, used by the reader test and as the answer of the toy server. The
// item's second resource has a broken protocol info and duration, to show that bad attributes do
// not cost the resource.
constexpr const char* kDidl =
    R"(<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" xmlns:dlna="urn:schemas-dlna-org:metadata-1-0/">)"
    R"(<container id="0I1" parentID="0" restricted="1"><dc:title>Music</dc:title></container>)"
    R"(<item id="0I1I7I2" parentID="0I1" restricted="1"><dc:title>Song &amp; Dance</dc:title>)"
    R"(<dc:creator>Band</dc:creator><upnp:class>object.item.audioItem.musicTrack</upnp:class>)"
    R"(<upnp:albumArtURI dlna:profileID="JPEG_TN">http://192.168.0.1/art.jpg</upnp:albumArtURI>)"
    R"(<res protocolInfo="http-get:*:audio/mpeg:DLNA.ORG_PN=MP3" duration="1:02:03.500" size="123456789012" )"
    R"(bitrate="16000" sampleFrequency="44100" nrAudioChannels="2">http://192.168.0.1:9000/a.mp3</res>)"
    R"(<res protocolInfo="nonsense" duration="x">http://192.168.0.1:9000/a.wav</res></item></DIDL-Lite>)";

TEST(DidlReaderTest, ReadsItemsContainersAndResources) {
    std::vector<std::unique_ptr<upnp::DidlReadObject>> objects;
    ASSERT_EQ(upnp::ParseDidl(kDidl, objects), kResultSuccess);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(objects[0]->isContainer);
    const upnp::DidlReadObject& item = *objects[1];
    EXPECT_FALSE(item.isContainer);
    EXPECT_EQ(item.objectId, "0I1I7I2");
    EXPECT_EQ(item.title, "Song & Dance");
    EXPECT_EQ(item.objectClass.type, "object.item.audioItem.musicTrack");
    ASSERT_EQ(item.albumArts.size(), 1u);
    EXPECT_EQ(item.albumArts[0].dlnaProfile, "JPEG_TN");
    ASSERT_EQ(item.resources.size(), 2u);
    EXPECT_EQ(item.resources[0].uri, "http://192.168.0.1:9000/a.mp3");
    EXPECT_EQ(item.resources[0].protocolInfo.ToString(), "http-get:*:audio/mpeg:DLNA.ORG_PN=MP3");
    // 1:02:03.500 is 3600 + 120 + 3 seconds; the fraction is dropped.
    EXPECT_EQ(item.resources[0].duration, 3723u);
    // The size does not fit in 32 bits.
    EXPECT_EQ(item.resources[0].size, 123456789012LL);
    EXPECT_EQ(item.resources[0].nrAudioChannels, 2);
    // An unreadable duration is marked as unset, which keeps it apart from a real length of zero.
    EXPECT_EQ(item.resources[1].duration, upnp::MediaItemResource::kUnsetDuration);
    EXPECT_EQ(item.resources[1].protocolInfo.mime, "");
    // The object also keeps its own XML, still escaped, while the title field holds the decoded
    // text.
    EXPECT_NE(item.didl.find("<dc:title>Song &amp; Dance</dc:title>"), std::string::npos);
}

TEST(DidlReaderTest, RefusesDtdsEntitiesOversizeAndOtherDocuments) {
    std::vector<std::unique_ptr<upnp::DidlReadObject>> objects;
    // Entity b would expand to four times a, 40 characters. The size is harmless, so the refusal
    // has to come from the DTD itself.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
        "<DIDL-Lite><item id=\"1\"><dc:title>&b;</dc:title></item></DIDL-Lite>";
    // The lower-case keyword must be refused like the usual upper-case one.
    const std::string external =
        "<!doctype DIDL-Lite SYSTEM \"file:///etc/passwd\"><DIDL-Lite><item id=\"1\"/></DIDL-Lite>";
    // Well-formed and made of plain items, so that its size is the one ground for refusing it.
    std::string big = "<DIDL-Lite>";
    while (big.size() <= upnp::kMaxDidlBytes) big += "<item id=\"1\"><dc:title>padding</dc:title></item>";
    big += "</DIDL-Lite>";
    for (const std::string& text : {bomb, external, big, std::string("<html><item id=\"1\"/></html>"),
                                    std::string("<DIDL-Lite><item id=\"1\">")}) {
        // An object is put in beforehand, so the empty list afterwards shows that a failed parse
        // clears what the caller passed in.
        objects.push_back(std::make_unique<upnp::DidlReadObject>());
        EXPECT_NE(upnp::ParseDidl(text, objects), kResultSuccess) << text.substr(0, 60);
        EXPECT_TRUE(objects.empty());
    }
    uint32_t seconds = 0;
    EXPECT_TRUE(upnp::ParseDidlDuration("0:00:07", seconds));
    EXPECT_EQ(seconds, 7u);
    // Refused are a missing part, minutes of 60, trailing text and a sign.
    for (const char* bad : {"", "7", "0:60:00", "0:00:7x", "-1:00:00"})
        EXPECT_FALSE(upnp::ParseDidlDuration(bad, seconds)) << bad;
}

// Keeps what the delegate operations were told.
class WatchedController : public upnp::MediaController {
public:
    using MediaController::GetStateVariable;
    using MediaController::MediaController;
    // The callbacks arrive while the test thread polls, hence the atomics.
    std::atomic<int> added{0}, removed{0}, results{0};
    void* lastUserData = nullptr;

protected:
    bool OnMRAdded(std::shared_ptr<upnp::DeviceData>) override {
        ++added;
        return true;
    }
    void OnMRRemoved(std::shared_ptr<upnp::DeviceData>) override { ++removed; }
    void OnPlayResult(int result, std::shared_ptr<upnp::DeviceData>, void* userData) override {
        // Stored before the results counter goes up, so a test that has seen the count may read
        // this plain pointer. Failed calls leave it alone, which makes a matching pointer proof of
        // success too.
        if (result == kResultSuccess) lastUserData = userData;
        ++results;
    }
    void OnSetMuteResult(int, std::shared_ptr<upnp::DeviceData>, void*) override { ++results; }
};

// One engine hosts a toy renderer and a toy media server, the other runs a control point shared by
// the controller and the browser. The test follows discovery, first events, actions with the
// events they cause, a browse, and the devices' departure. Almost every step is waited for, as it
// comes over the network.
TEST(MediaControllerTest, TellsRenderersAndServersApartAndReadsTheirEvents) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    constexpr const char* kRenderer = "7c0ffee0-0000-4000-8000-0000000000f1";
    constexpr const char* kServer = "7c0ffee0-0000-4000-8000-0000000000f2";
    upnp::UpnpEngine devices, client;
    // The sink list carries a malformed second entry on purpose.
    auto renderer = std::make_shared<ToyAVRenderer>(kRenderer, "127.0.0.1",
                                                    ToyAVRendererOptions{true, true, "http-get:*:audio/mpeg:*,bad"});
    ASSERT_EQ(devices.AddDevice(renderer), kResultSuccess);
    ASSERT_EQ(devices.AddDevice(std::make_shared<ToyDidlServer>(kServer, "127.0.0.1", kDidl)), kResultSuccess);
    ASSERT_EQ(devices.Start(), kResultSuccess);
    auto controlPoint = std::make_shared<upnp::ControlPoint>();
    // Controller and browser are attached to the control point before the client engine starts, so
    // that they do not miss the first devices found.
    WatchedController controller(controlPoint);
    upnp::MediaBrowser browser(controlPoint);
    ASSERT_EQ(client.AddCtrlPoint(controlPoint), kResultSuccess);
    ASSERT_EQ(client.Start(), kResultSuccess);

    std::shared_ptr<upnp::DeviceData> device;
    ASSERT_TRUE(WaitUntil([&] { return controller.FindRenderer(kRenderer, device); }));
    ASSERT_TRUE(WaitUntil([&] { return browser.GetMediaServers().size() == 1; }));
    // The assignment inside the call empties the pointer, so the renderer found earlier cannot
    // linger in it; the next line looks it up afresh.
    EXPECT_FALSE(controller.FindRenderer(kServer, device = nullptr));
    ASSERT_TRUE(controller.FindRenderer(kRenderer, device));
    // Two devices were announced, and the media server must not have been offered as a renderer.
    EXPECT_EQ(controller.added, 1);

    // Subscribed: the first events bring the transport state and the sinks.
    std::string state;
    // The lookup fails until the first event has delivered a value, so success is what is waited
    // for.
    ASSERT_TRUE(WaitUntil([&] { return controller.GetTransportState(kRenderer, state) == kResultSuccess; }));
    EXPECT_EQ(state, "NO_MEDIA_PRESENT");
    std::vector<std::string> sinks;
    EXPECT_TRUE(WaitUntil([&] { return controller.GetProtocolInfoSink(kRenderer, sinks) == 0 && !sinks.empty(); }));
    // The sink list is split but not checked entry by entry: "bad" is kept, and callers have to
    // parse each entry themselves.
    EXPECT_EQ(sinks, (std::vector<std::string>{"http-get:*:audio/mpeg:*", "bad"}));

    // Only the address matters: it has to come back unchanged as the user data of the result.
    int marker = 0;
    ASSERT_EQ(controller.Play(device, "1", &marker), kResultSuccess);
    ASSERT_TRUE(WaitUntil([&] { return controller.results == 1; }));
    EXPECT_EQ(controller.lastUserData, &marker);
    EXPECT_EQ(renderer->LastCall(), "Play:InstanceID=0,Speed=1,");
    // The reply to Play and the event with the new state travel separately, so a finished call
    // does not mean the state has changed yet.
    ASSERT_TRUE(WaitUntil([&] { return controller.GetTransportState(kRenderer, state) == 0 && state == "PLAYING"; }));
    ASSERT_EQ(controller.SetMute(device, "Master", true, nullptr), kResultSuccess);
    std::string mute;
    // Mute is read through the state variable getter that the watched class makes public; the
    // value is the text from the event, "1" for true.
    ASSERT_TRUE(WaitUntil([&] {
        return controller.GetStateVariable(kRenderer, upnp::MediaController::kRenderingControl, "Mute", mute) == 0 &&
               mute == "1";
    }));
    EXPECT_EQ(renderer->LastCall(), "SetMute:InstanceID=0,Channel=Master,DesiredMute=1,");

    std::vector<std::unique_ptr<upnp::DidlReadObject>> objects;
    // The toy server answers with its whole document, so the container comes back beside the item
    // asked for.
    ASSERT_EQ(browser.BrowseSync(browser.GetMediaServers()[0], "0I1I7I2", true, objects), kResultSuccess);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1]->resources.size(), 2u);

    // The devices stop while the client still runs, because it has to hear them leave to drop
    // them.
    devices.Stop();
    ASSERT_TRUE(WaitUntil([&] { return controller.removed == 1; }));
    EXPECT_FALSE(controller.FindRenderer(kRenderer, device));
    // The two devices say goodbye one after the other: the server's may come second.
    EXPECT_TRUE(WaitUntil([&] { return browser.GetMediaServers().empty(); }));
    client.Stop();
}

}  // namespace
}  // namespace tsm::test
