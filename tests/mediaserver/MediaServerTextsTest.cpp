// The fixed texts renderers compare and the address checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "MediaServerTestSupport.h"
#include "mediaserver/ContentDirectoryScpd.h"
#include "mediaserver/DBMediaServer.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/UpnpConstants.h"
#include "support/OwnProcess.h"

namespace {

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and a text without a comma gives itself as the
// one piece. Stray or doubled commas thus show up in the counts checked below.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        // For the last piece comma is npos, and the huge length that results is cut by substr to
        // the end of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

TEST(MediaServerTextsTest, ServerTextCarriesTheBuildVersionAndBecomesTheLayersDefault) {
    TSM_RUN_IN_OWN_PROCESS();  // the layer's default before any case installs the text
    // The program's own version, as built: every HTTP server names it from the start.
    EXPECT_EQ(CDBMediaServer::GetServerText(), tsm::test::kReleaseServerText);
    EXPECT_EQ(tsm::upnp::UpnpConstants::Instance().GetServerText(), tsm::test::kReleaseServerText);
    // Before the install the two texts differ: the default user agent ends in the short version 2,
    // while the server text already carries 2.5.0.0.
    EXPECT_EQ(tsm::upnp::UpnpConstants::Instance().GetDefaultUserAgent(),
              "Windows, UPnP/1.0 DLNADOC/1.50, Tesmarin Media Server/2");
    // Changes state in the UpnpConstants instance shared by the whole process, hence the separate
    // process above. Afterwards the user agent equals the full server text, and the server text
    // itself must not have moved.
    CDBMediaServer::InstallServerText();
    EXPECT_EQ(tsm::upnp::UpnpConstants::Instance().GetDefaultUserAgent(), CDBMediaServer::GetServerText());
    EXPECT_EQ(tsm::upnp::UpnpConstants::Instance().GetServerText(), CDBMediaServer::GetServerText());
    EXPECT_EQ(tsm::upnp::UpnpConstants::Instance().GetDefaultDeviceLease(), 1800);
}

TEST(MediaServerTextsTest, CapabilityAndProtocolLists) {
    // These are exact counts, so a capability added or removed means a new number here.
    EXPECT_EQ(Split(kSearchCapabilities).size(), 39u);
    EXPECT_EQ(Split(kSortCapabilities).size(), 34u);
    // Pieces are not trimmed by Split, so a blank after a comma would become part of a name.
    EXPECT_EQ(std::string(kSearchCapabilities).find(' '), std::string::npos);

    const std::string& list = GetSourceProtocolInfo();
    // The DLNA flags hold no comma, so the list splits into its entries.
    const std::vector<std::string> entries = Split(list);
    // Fatal because entries[4] below would read past the end of a shorter list.
    ASSERT_EQ(entries.size(), 120u);
    EXPECT_EQ(entries.front(), "http-get:*:video/3gpp:*");
    EXPECT_EQ(entries[4],
              "http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_BL_CIF15_AAC;DLNA.ORG_FLAGS=ED100000000000000000000000000000");
    EXPECT_EQ(entries.back(), "http-get:*:*:*");
    // Samples from the middle of the list, compared as whole strings and by case. That is why
    // audio/l16 and audio/L16 both appear: each spelling needs its own entry.
    for (const char* entry :
         {"http-get:*:video/mpeg:DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01",
          "http-get:*:video/"
          "vnd.dlna.mpeg-tts:DLNA.ORG_PN=MPEG_TS_SD_NA;DLNA.ORG_OP=11;DLNA.ORG_FLAGS=01500000000000000000000000000000",
          "http-get:*:audio/l16;rate=44100;channels=1:DLNA.ORG_PN=LPCM",
          "http-get:*:audio/L16;rate=48000;channels=2:DLNA.ORG_PN=LPCM",
          "http-get:*:image/jpeg:DLNA.ORG_PN=JPEG_SM;DLNA.ORG_FLAGS=01500000000000000000000000000000",
          "http-get:*:image/png:DLNA.ORG_PN=PNG_LRG_ICO;DLNA.ORG_OP=01", "http-get:*:image/x-ycbcr-yuv420:*"}) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end()) << entry;
    }
    // With start position 0, rfind can match at the very beginning alone, which makes this a
    // prefix test.
    for (const std::string& entry : entries) EXPECT_EQ(entry.rfind("http-get:*:", 0), 0u) << entry;
}

TEST(MediaServerTextsTest, TheContentDirectoryScpdDeclaresTheExtensions) {
    tsm::upnp::Service service(nullptr, "urn:schemas-upnp-org:service:ContentDirectory:1",
                               CDBMediaServer::kContentDirectoryId, "ContentDirectory");
    // The description must load before the action and variable lists say anything, so a failure
    // ends the test.
    ASSERT_EQ(service.SetSCPDXML(kContentDirectoryScpd), tsm::kResultSuccess);
    std::vector<std::string> actions;
    for (const auto& action : service.GetActionDescs()) actions.push_back(action.name);
    // Whole vectors are compared, so the order of declaration counts as well as the names.
    EXPECT_EQ(actions,
              (std::vector<std::string>{"Browse", "GetSortCapabilities", "GetSystemUpdateID", "GetSearchCapabilities",
                                        "Search", "X_GetFeatureList", "X_SetBookmark"}));
    std::vector<std::string> variables;
    std::vector<std::string> evented;
    for (const auto& variable : service.GetStateVariables()) {
        variables.push_back(variable.name);
        if (variable.sendEvents) evented.push_back(variable.name);
    }
    EXPECT_EQ(variables.size(), 18u);
    EXPECT_EQ(variables.back(), "A_ARG_TYPE_Bookmark_RID");
    // Of the 18 variables exactly these two send events, in this order; marking another one as
    // evented fails here.
    EXPECT_EQ(evented, (std::vector<std::string>{"ContainerUpdateIDs", "SystemUpdateID"}));
}

TEST(MediaServerTextsTest, SubnetTestReadsOnlyPlainDottedAddresses) {
    struct Case {
        const char* local;
        const char* remote;
        const char* netmask;
        bool inside;
    };
    // Each range a home network uses, at the masks such networks have, inside and
    // just past their edges.
    const Case cases[] = {
        {"192.168.1.10", "192.168.1.254", "255.255.255.0", true},
        {"192.168.1.10", "192.168.2.7", "255.255.255.0", false},
        {"192.168.0.1", "192.168.0.2", "255.255.255.128", true},
        {"192.168.0.1", "192.168.0.130", "255.255.255.128", false},
        {"192.168.0.129", "192.168.0.130", "255.255.255.128", true},
        {"192.168.4.2", "192.168.200.9", "255.255.0.0", true},
        {"10.0.0.7", "10.0.0.9", "255.0.0.0", true},
        {"10.0.0.7", "10.200.30.40", "255.0.0.0", true},
        {"10.0.0.7", "11.0.0.7", "255.0.0.0", false},
        {"172.16.0.10", "172.31.255.200", "255.240.0.0", true},
        {"172.16.0.10", "172.32.0.5", "255.240.0.0", false},
        {"172.20.1.1", "172.15.255.1", "255.240.0.0", false},
        {"169.254.10.1", "169.254.200.3", "255.255.0.0", true},
        {"169.254.10.1", "169.255.0.3", "255.255.0.0", false},
        // Octal to other parsers (8.0.0.7), so never taken for 10.0.0.7.
        {"010.0.0.7", "10.0.0.9", "255.0.0.0", false},
        // A host name is no address, also where a zero mask would let anything through.
        {"server.local", "10.0.0.9", "0.0.0.0", false},
        {"1.2.3.4", "5.6.7.8", "0.0.0.0", true},
        {"300.0.0.1", "44.0.0.1", "0.0.0.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDBMediaServer::IsInSubnet(c.local, c.remote, c.netmask), c.inside)
            << c.local << " " << c.remote << " " << c.netmask;
    }
    // The first number lands in the highest byte: 192, 168, 0 and 129 are C0, A8, 00 and 81 in
    // hex.
    EXPECT_EQ(CDBMediaServer::ParseIPv4("192.168.0.129"), 0xC0A80081u);
    // Zero is the answer for text that is refused, here for a leading zero and, below, for a
    // number above 255.
    EXPECT_EQ(CDBMediaServer::ParseIPv4("010.0.0.7"), 0u);
    EXPECT_EQ(CDBMediaServer::ParseIPv4("1.2.3.256"), 0u);
}

}  // namespace
