// The device file that ships: it loads cleanly, the header and description values
// real renderers send name their family (and the known collisions stay generic),
// and every format it can transcode into comes out of ffmpeg as it declares.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Devices/Devices.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Pcre2Regex.h"
#include "platform/runtime/StringUtil.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using tsm::test::ProcessResult;
using tsm::test::RunProcess;

namespace {

// The path is built from the source directory, so the fixture loads the file kept in the source
// tree by name, instead of leaving the choice of file to the constructor as the data folder test
// does.
std::string ShippedFile() { return tsm::test::SourceDir() + "/data/TesmarinDevices.tsmx"; }

// One CDevices is loaded for the whole suite and the tests read it through `s_Devices`. They share
// that object and gtest may run them in a shuffled order, so a test must not change it. A test
// that needs a different device file builds its own CDevices, as the data folder test does.
class ShippedDevicesTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. The Capture has to exist before the constructor
    // runs, because loading happens inside the constructor and its log lines would otherwise go
    // uncounted. The count is copied into a static since `log` is gone when this function returns.
    static void SetUpTestSuite() {
        Capture log;
        s_Devices = new CDevices(true, ShippedFile());
        s_Severe = log.Count(tsm::log::SEVERE);
    }
    // Runs once after the suite's last test. Clearing the pointer leaves nothing dangling if gtest
    // repeats the suite and calls the set-up again.
    static void TearDownTestSuite() {
        delete s_Devices;
        s_Devices = nullptr;
    }

    // Static because gtest builds a fresh fixture object for each test, while the set-up and
    // tear-down of the suite are static functions that have no object to store it in.
    static CDevices* s_Devices;
    // Severe log lines counted while the shipped file was loading. Lines logged later by the tests
    // are not part of it.
    static int s_Severe;
};
CDevices* ShippedDevicesTest::s_Devices = nullptr;
int ShippedDevicesTest::s_Severe = 0;

TEST_F(ShippedDevicesTest, LoadsWithoutASevereLine) {
    // An assertion and not an expectation: the checks below read the loaded data, and would report
    // nothing useful about a file that failed to load.
    ASSERT_TRUE(s_Devices->IsLoaded());
    EXPECT_EQ(s_Severe, 0);
    // A lookup with an empty name must still give a transcoder, so a caller that names none has
    // one to work with.
    EXPECT_NE(s_Devices->GetTranscoder(""), nullptr);
    for (const auto& device : s_Devices->GetDevices()) {
        // Adds the device's ID to the message of each failure inside the loop, as the pointer
        // checks alone would not tell which profile is incomplete.
        SCOPED_TRACE(device->ID);
        // Every profile can be served: a thumbnail format and, where it takes video, a transcode target.
        EXPECT_NE(device->ThumbnailFormat, nullptr);
        // The image and audio defaults are demanded of each device without a condition, unlike the
        // video default below.
        EXPECT_NE(device->DefaultImageFormat, nullptr);
        // A profile without video formats is valid, for example one for an audio-only renderer, so
        // it is not asked for a default video format.
        if (!device->VideoFormats.empty()) {
            EXPECT_NE(device->DefaultVideoFormat, nullptr);
        }
        EXPECT_NE(device->DefaultAudioFormat, nullptr);
        // A preference names its target by a string. That string has to be a key in the audio or
        // the video map of the same device; a format that exists only for some other device does
        // not count, and the failure prints the name that was not found.
        for (const auto& preference : device->TranscodingPreferences)
            EXPECT_TRUE(device->AudioFormatMap.count(preference->to) || device->VideoFormatMap.count(preference->to))
                << preference->to;
    }
}

// Loads twice without giving a path, under a data folder of the test's own. While that folder
// holds no device file, the load must find as many devices as the shipped file has; once one is
// written there, that one must be used. The order matters: written first, the file would hide the
// shipped one from the first half.
TEST_F(ShippedDevicesTest, TheDataFolderCopyIsReadBeforeTheShippedOne) {
    tsm::test::DataDirScope data;
    {
        // Lives in its own block, so this instance is destroyed before the data folder gets its
        // file and the second instance is built.
        CDevices shipped(false);
        EXPECT_TRUE(shipped.IsLoaded());
        EXPECT_EQ(shipped.GetDevices().size(), s_Devices->GetDevices().size());
    }
    {
        // The block closes the stream before the file is read below; otherwise the text could
        // still sit in the stream's buffer. Folder and file name are joined without a separator,
        // so one of the two has to bring it along.
        std::ofstream own(data.Path() + CDevices::kFileName);
        // About the smallest file that is enough here: empty sections and one device with ID 0. It
        // carries a manufacturer and no other name, which is what the DisplayName check below
        // relies on.
        own << R"(<TSM><Version>mine</Version><Transcoders/><MimeTypes/><FileExtensions/><Formats/>
                  <Devices><Device ID="0"><Description manufacturer="Mine"/></Device></Devices></TSM>)";
    }
    CDevices own(false);
    ASSERT_TRUE(own.IsLoaded());
    // One device and not the shipped number plus one: the file in the data folder replaces the
    // shipped file and is not merged with it.
    EXPECT_EQ(own.GetDevices().size(), 1u);
    // The description gives just a manufacturer, so the display name has to be formed from that
    // alone: "Mine".
    EXPECT_EQ(own.GetDeviceDefinition("0")->DisplayName, "Mine");
    CDBConfig::ReleaseDB(true);
}

// Header values as renderers send them, and the profile they must give; "0" where
// the value is shared by several families and so names none.
TEST_F(ShippedDevicesTest, RequestHeadersNameTheirFamily) {
    // Raw strings, since the values contain double quotes of their own. The PlayStation value is
    // used in two rows, with and without a User-Agent, to show that the client info is enough to
    // name the family when the first header is missing.
    const std::string bravia = R"(av=5.0; cn="Sony Corporation"; mn="BRAVIA KDL-40EX503"; mv="1.7";)";
    const std::string ps3 = R"(av=5.0; cn="Sony Computer Entertainment Inc."; mn="PLAYSTATION 3"; mv="1.0";)";
    // An empty string stands for a header that was not sent. The pair decides, not the User-Agent
    // alone: "UPnP/1.0 DLNADOC/1.50" gives sony-bravia together with the BRAVIA client info and
    // "0" without it.
    struct Case {
        std::string userAgent, xavClient, expected;
    } cases[] = {
        {"DLNADOC/1.50 SEC_HHP_[TV] UE65JU7000/1.0 UPnP/1.0", "", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_[TV] Samsung Q7 Series (49)/1.0", "", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_[TV] Samsung Q6 Series (65)/1.0 UPnP/1.0", "", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_Samsung QN90AA 50 TV/1.0", "", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_[TV]UE40D7000/1.0", "", "samsung-tv"},
        {"SEC_HHP_TV-37C5100/1.0", "", "samsung-tv"},
        {"SEC_HHP_[TV]PS64D8000/1.0", "", "samsung-tv"},
        {"SEC_HHP_[TV]UN55ES6100/1.0 DLNADOC/1.50", "", "samsung-tv"},
        {"SEC_HHP_[TV]Samsung LED40/1.0 DLNADOC/1.50", "", "samsung-tv"},
        // Samsung players are no TVs; home theatres, PCs and the media fetch name nothing.
        {"SEC_HHP_BD-C5500/1.0", "", "samsung-bd"},
        {"DLNADOC/1.50 SEC_HHP_BD-D5100/1.0", "", "samsung-bd"},
        {"SEC_HHP_[HT]D5500/1.0", "", "0"},
        {"SEC_HHP_[PC]", "", "0"},
        {"samsung-agent/1.1", "", "0"},
        {"Linux/2.6.35 UPnP/1.0 DLNADOC/1.50 INTEL_NMPR/2.0 LGE_DLNA_SDK/1.6.0", "", "lg-netcast"},
        {"Linux/2.6.31-1.0 UPnP/1.0 DLNADOC/1.50 INTEL_NMPR/2.0 LGE_DLNA_SDK/1.5.0", "", "lg-netcast"},
        {"Linux/3.0.13 UPnP/1.0 LGE_DLNA_SDK/1.6.0 [TV][LG]42UB820V-ZH/04.02.00 DLNADOC/1.50", "", "lg-netcast"},
        {"Linux/3.10.19-32.afro.4 UPnP/1.0 LGE WebOS TV LGE_DLNA_SDK/1.6.0/04.30.13 DLNADOC/1.50", "", "lg-webos"},
        {"Linux/4.4.84-229.kcl4tv.5 UPnP/1.0 LGE WebOS TV LGE_DLNA_SDK/1.6.0/03.33.11 DLNADOC/1.50", "", "lg-webos"},
        {"UPnP/1.0 DLNADOC/1.50", bravia, "sony-bravia"},
        {"UPnP/1.0", R"(av=5.0; cn="Sony Corporation"; mn="BRAVIA KDL-32W653A"; mv="1.7";)", "sony-bravia"},
        {"UPnP/1.0 DLNADOC/1.50", "", "0"},
        {"PLAYSTATION 3", ps3, "sony-ps3"},
        {"", ps3, "sony-ps3"},
        {"PS4Application libhttp/1.000 (PS4) libhttp/2.51 (PlayStation 4)", "", "sony-ps4"},
        {"libhttp/2.51 (PlayStation 4)", "", "sony-ps4"},
        {"Xbox/2.0.4548.0 UPnP/1.0 Xbox/2.0.4548.0", "", "xbox-360"},
        {"NSPlayer/12.00.9600.16411 WMFSDK/12.00.9600.16411", "", "0"},
        {"Microsoft-Windows/6.1 UPnP/1.0 Windows-Media-Player/12.0.7601.17514 DLNADOC/1.50 (MS-DeviceCaps/1024)", "",
         "wmp"},
        {"Microsoft-Windows/6.1 UPnP/1.0 Windows-Media-Player/12.0.7600.16667 DLNADOC/1.50 (MS-DeviceCaps/1024)", "",
         "wmp"},
        {"Microsoft-Windows/10.0 UPnP/1.0 Microsoft-DLNA DLNADOC/1.50", "", "0"},
        {"NSPlayer/12.00.7601.17514 WMFSDK/12.00.7601.17514", "", "0"},
        {"Panasonic MIL DLNA CP UPnP/1.0 DLNADOC/1.50", "", "panasonic-viera"},
        {"Windows2000/0.0 UPnP/1.0 PhilipsIntelSDK/1.4 DLNADOC/1.50", "", "philips-tv"},
        {"Streamium/1.0", "", "philips-tv"},
        {"IPI/1.0 UPnP/1.0 DLNADOC/1.50", "", "0"},
        {"DLNADOC/1.50 SHARP-AQUOS-DMP/1.1W", "", "sharp-aquos"},
        {"DLNADOC/1.50 SHARP-AQUOS-DMP/2.0W", "", "sharp-aquos"},
        {"GUPnP/0.12.8 UPnP/1.0 DLNADOC/1.50", "", "0"},
        {"Roku/DVP-10.5", "", "roku"},
        {"Roku/DVP-8.0 (308.00E04156A)", "", "roku"},
        {"Roku/5000X-7", "", "roku"},
        {"Roku/4400X", "", "roku"},
        {"SMP8634", "", "popcorn-hour"},
        {"Reciva", "", "reciva"},
        {"Linux/2.6 UPnP/1.0 fbxupnpav/6.0", "", "freebox"},
        {"DLNADOC/1.50 INTEL_NMPR/2.1", "", "0"},
        {"INTEL_NMPR/2.1 DLNADOC/1.50 Intel MicroStack/1.0.1423", "", "0"},
        {"UPnP/1.0 DLNADOC/1.50 Kodi", "", "kodi"},
        {"Kodi/18.9 (Windows NT 10.0.19041; Win64; x64) App_Bitness/64 Version/18.9-(18.9.0)-Git:", "", "kodi"},
        {"Platinum/0.5.3.0, DLNADOC/1.50", "", "0"},
        {"VLC/3.0.11.1 LibVLC/3.0.11.1", "", "vlc"},
        {"VLC/3.0.19 LibVLC/3.0.19", "", "vlc"},
        {"6.1.7601 2/Service Pack 1, UPnP/1.0, Portable SDK for UPnP devices/1.6.19 for VLC 64-bit version 2.2.4", "",
         "vlc"},
        {"Linux/5.9.0-5-amd64, UPnP/1.0, Portable SDK for UPnP devices/1.8.4", "", "0"},
        {"Android/8.0.0 UPnP/1.0 BubbleUPnP/3.4.4", "", "bubbleupnp"},
        {"BubbleUPnP UPnP/1.1", "", "bubbleupnp"},
        {"Android/10 UPnP/1.0 BubbleUPnP/3.4.12.1", "", "bubbleupnp"},
        {"UPnP/1.0 DLNADOC/1.50 Platinum/1.0.4.2-bb / foobar2000", "", "foobar2000"},
        {"foobar2000/1.6.2", "", "foobar2000"},
        {"DLNADOC/1.50", "", "0"},
        {"", "", "0"},
    };
    // Expectations, not assertions, so one run reports all rows that fail. The message shows the
    // User-Agent only; rows that share one have to be told apart by the expected value.
    for (const Case& c : cases) {
        // Requests arrive lower-cased; the profiles must not depend on it either way.
        EXPECT_EQ(s_Devices->GetDeviceUAXAVServer(c.userAgent, c.xavClient, ""), c.expected) << c.userAgent;
        // Both headers are lower-cased together, so a pattern that matches just one spelling of
        // either of them fails here even when the pass above succeeds.
        EXPECT_EQ(s_Devices->GetDeviceUAXAVServer(tsm::str::ToLowerAscii(c.userAgent),
                                                  tsm::str::ToLowerAscii(c.xavClient), ""),
                  c.expected)
            << c.userAgent;
    }
}

// The same kind of table for the device description, where model and friendly name take the place
// of the two headers. One of them can be enough: "Roku SoundBridge" is recognised without a name,
// while "LG TV" says nothing of the generation and needs "webOS" in the name to become lg-webos.
TEST_F(ShippedDevicesTest, DescriptionsOfRenderersFoundOnTheNetworkNameTheirFamily) {
    struct Case {
        std::string model, name, expected;
    } cases[] = {
        {"Samsung DTV DMR", "TV-46C7700", "samsung-tv"},
        {"Windows Media Player", "", "wmp"},
        {"Panasonic VIErA", "55DX640_Series", "panasonic-viera"},
        {"Roku SoundBridge", "", "roku"},
        {"Kodi", "Kodi18 AFT", "kodi"},
        {"gmediarender", "GMediaRender", "gmediarender"},
        {"Rygel", "", "rygel"},
        {"LG TV", "[LG] webOS TV OLED65C9PUA", "lg-webos"},
        {"UN43TU700DFXZA", "[TV] Samsung 7 Series (43)", "samsung-tv-2015"},
        {"", "", "0"},
    };
    // Descriptions are passed in the spelling the device uses, such as "Panasonic VIErA", with no
    // lower-cased second pass as for the headers.
    for (const Case& c : cases) EXPECT_EQ(s_Devices->GetDeviceModelName(c.model, c.name), c.expected) << c.model;
}

// --- Published values of real renderers ------------------------------------------------------------------------
// Header values and descriptions as device makers, other media servers' renderer tables and bug reports published
// them (the file's comments name where). `family` is the definition the device belongs to ("" for a value several
// unrelated programs send); `expected` what recognition must give: the family, or "0" where the value cannot tell
// the family apart from another, never a wrong family.

// The two Samsung television profiles are one family split by generation; the BRAVIA
// sets' Android TV apps are the sets themselves, told apart by another header.
std::string FamilyOf(const std::string& id) {
    // Reduces a definition's ID to its family, and is applied to both sides of a comparison.
    // "samsung-tv-2015" found for a value of family "samsung-tv" thus counts as right. Other IDs
    // come back unchanged, including "0" and the empty string, so "0" does not equal a missing
    // family. A further profile split off from a family needs its own line here.
    if (id == "samsung-tv-2015") return "samsung-tv";
    if (id == "sony-bravia-android") return "sony-bravia";
    return id;
}

// Asks one definition whether it would take a request, independently of the lookup, which returns
// a single ID and so cannot show an overlap. A definition with both patterns needs both to match.
// One without a User-Agent pattern is content with its client info. One without a client info
// pattern is accepted on its User-Agent when the request sent no client info.
bool HeadersMatch(const CDevice& device, const std::string& userAgent, const std::string& xavClient) {
    const bool ua = device.MatchesUserAgent(userAgent);
    const bool xav = device.MatchesXAVClient(xavClient);
    return (ua && xav) || (device.useragent.empty() && xav) || (ua && device.xavclient.empty() && xavClient.empty());
}

// One row for both kinds of table. `first` and `second` are User-Agent and client info for
// headers, model and friendly name for descriptions; the `headers` flag of CheckPublished decides
// which reading applies.
struct Published {
    std::string first, second, family, expected;
};

// Checks each value, that no second definition would also take it, and that the share
// recognised as its family reaches `target`.
void CheckPublished(const CDevices& devices, const std::vector<Published>& values, bool headers, double target) {
    // Counts the rows that belong to a defined family and, below, those of them that were
    // recognised. A row can meet its `expected` value and still lower the share: "KnOS/3.2
    // UPnP/1.0 DMP/3.5" belongs to yamaha-av and must give "0", so it adds to the first counter
    // and not to the second.
    int ofFamilies = 0;
    int recognised = 0;
    for (const Published& value : values) {
        SCOPED_TRACE(value.first + " | " + value.second);
        // The lower-cased copies serve the header lookups, as requests arrive that way. The
        // description lookups below take the values as published.
        const std::string first = tsm::str::ToLowerAscii(value.first);
        const std::string second = tsm::str::ToLowerAscii(value.second);
        // The same `headers` flag has to select the lookup here and the matching rule further
        // down; if the two differed, the list of takers would describe another kind of recognition
        // than the result being checked.
        const std::string found = headers ? devices.GetDeviceUAXAVServer(first, second, "")
                                          : devices.GetDeviceModelName(value.first, value.second);
        // Compares the exact ID, so the generation matters here: samsung-tv for a row that expects
        // samsung-tv-2015 fails, although both are one family.
        EXPECT_EQ(found, value.expected);
        // Guards the table itself as well. A row whose `expected` was written with a wrong family
        // would satisfy the line above but fails here, because the result must be "0" or lie in
        // the row's own family. For a row with an empty family this leaves "0" as the one accepted
        // result.
        EXPECT_TRUE(found == "0" || FamilyOf(found) == FamilyOf(value.family)) << "another family: " << found;
        // Collects the definitions that would take the value, each asked on its own. With two of
        // them the result would hang on how the lookup chooses between them, and an edit to one
        // profile could quietly move devices to another.
        std::vector<std::string> takers;
        for (const auto& device : devices.GetDevices()) {
            // For descriptions a match of either model or name is enough to count as a taker,
            // while headers follow the combined rule of HeadersMatch.
            const bool takes = headers ? HeadersMatch(*device, first, second)
                                       : device->MatchesModel(value.first) || device->MatchesName(value.second);
            if (takes) takers.push_back(device->ID);
        }
        // The IDs are gathered for the failure message, so it names the definitions whose patterns
        // overlap.
        std::string names;
        for (const std::string& taker : takers) names += taker + " ";
        EXPECT_LE(takers.size(), 1u) << names;
        // Comes after the checks on purpose: values that belong to no family are still verified,
        // but they stay out of the share, which would otherwise rise with each shared value added
        // to the table.
        if (value.family.empty()) continue;
        ++ofFamilies;
        // Compares with the family and not with `expected`, so a family's value that cannot be
        // told apart counts as not recognised.
        if (FamilyOf(found) == FamilyOf(value.family)) ++recognised;
    }
    // Without any row of a family the division would be 0 by 0; the share is then set to 0, which
    // fails a target above zero instead of passing an empty table.
    const double share = ofFamilies ? static_cast<double>(recognised) / ofFamilies : 0;
    // Printed on success too, so a slow decline is visible before the share falls below the
    // target.
    std::printf("%s: %d of %d published values of defined families recognised (%.0f %%)\n",
                headers ? "headers" : "descriptions", recognised, ofFamilies, share * 100);
    EXPECT_GE(share, target);
}

// Builds a client info value as the sets send it: SonyClient("BRAVIA KD-50X80J", "3.0") gives
// av=5.0; cn="Sony Corporation"; mn="BRAVIA KD-50X80J"; mv="3.0"; with the final semicolon. Rows
// whose value has another company, an extra field, no version or no final semicolon are written
// out in full, since those differences are part of what they test.
std::string SonyClient(const std::string& model, const std::string& version) {
    return "av=5.0; cn=\"Sony Corporation\"; mn=\"" + model + "\"; mv=\"" + version + "\";";
}

// Near misses stand next to the values they resemble, so widening a pattern shows up at once. The
// NetCast rows are an example: the 2013 claim followed by "libsoup/2.34.2" names lg-netcast, the
// same claim with "libsoup/2.54.1" or with nothing after it must give "0".
TEST_F(ShippedDevicesTest, PublishedRequestHeadersNameTheirFamilyAndNoOther) {
    const std::vector<Published> values = {
        // Samsung televisions, with and without a class tag, by model, by series, renamed by the user.
        {"SEC_HHP_[TV]UE32D5000/1.0", "", "samsung-tv", "samsung-tv"},
        {"DLNADOC/1.50 SEC_HHP_[TV]UN55D6050/1.0", "", "samsung-tv", "samsung-tv"},
        {"SEC_HHP_TV-50C7000/1.0", "", "samsung-tv", "samsung-tv"},
        {"SEC_HHP_TV-40C610/1.0", "", "samsung-tv", "samsung-tv"},
        {"SEC_HHP_[TV]UA55D8000/1.0", "", "samsung-tv", "samsung-tv"},
        {"SEC_HHP_[TV]UE46ES8000/1.0 DLNADOC/1.50", "", "samsung-tv", "samsung-tv"},
        {"SEC_HHP_ Family TV/1.0", "", "samsung-tv", "samsung-tv"},
        {"SEC_HHP_[TV] Samsung/1.0 DLNADOC/1.50", "", "samsung-tv", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_[TV] UE88KS9810/1.0 UPnP/1.0", "", "samsung-tv", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_[TV] Samsung Q9 Series (55)/1.0 UPnP/1.0", "", "samsung-tv", "samsung-tv-2015"},
        // Since 2021 without the class tag: "Samsung", series and size, or size and panel.
        {"DLNADOC/1.50 SEC_HHP_Samsung QN90AA 50 TV/1.0", "", "samsung-tv", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_Samsung S95CA 65/1.0 UPnP/1.0", "", "samsung-tv", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_55\" OLED/1.0 UPnP/1.0", "", "samsung-tv", "samsung-tv-2015"},
        {"DLNADOC/1.50 SEC_HHP_Samsung Mobile/1.0", "", "", "0"},
        // Samsung's Blu-ray players have their own profile; home theatres, phones, PCs and soundbars none.
        {"SEC_HHP_HTS-C5500/1.0", "", "", "0"},
        {"SEC_HHP_[HT]D5500/1.0", "", "", "0"},
        {"SEC_HHP_BD-C6800/1.0", "", "samsung-bd", "samsung-bd"},
        {"SEC_HHP_[BD]F5100/1.0 DLNADOC/1.50", "", "samsung-bd", "samsung-bd"},
        {"SEC_HHP_[BD]D5300/1.0", "", "samsung-bd", "samsung-bd"},
        {"DLNADOC/1.50 SEC_HHP_[Mobile]SPH-L710/1.0", "", "", "0"},
        {"DLNADOC/1.50 SEC_HHP_[PC]LPC001/1.0  MS-DeviceCaps/1024", "", "", "0"},
        {"DLNADOC/1.50 SEC_HHP_[AV] Samsung Soundbar MS750/1.0 UPnP/1.0", "", "", "0"},
        // LG: webOS sets (and their player's fetches), NetCast sets; LG's library in other products.
        {"Linux/3.16.0-61.beehive4tv.3 UPnP/1.0 LGE WebOS TV LGE_DLNA_SDK/1.6.0/04.00.90 DLNADOC/1.50", "", "lg-webos",
         "lg-webos"},
        {"Linux/4.4.84-169.gld4tv.2 UPnP/1.0 LGE WebOS TV LGE_DLNA_SDK/1.6.0/04.71.05 DLNADOC/1.50", "", "lg-webos",
         "lg-webos"},
        {"Mozilla/5.0 (Web0S; Linux/SmartTV) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/5.2.1 "
         "Chrome/38.0.2125.122 Safari/537.36 WebAppManager",
         "", "lg-webos", "lg-webos"},
        {"Linux/2.6.35 UPnP/1.0 DLNADOC/1.50 INTEL_NMPR/2.0 LGE_DLNA_SDK/1.6.0", "", "lg-netcast", "lg-netcast"},
        // The NetCast players' fetches name their year; webOS sets still claim 2013 compatibility.
        {"GStreamer souphttpsrc (compatible; LG NetCast.TV-2013) libsoup/2.34.2", "", "lg-netcast", "lg-netcast"},
        {"HLS Client/2.0 (compatible; LG NetCast.TV-2012)", "", "lg-netcast", "lg-netcast"},
        {"GStreamer souphttpsrc (compatible; LG NetCast.TV-2013) libsoup/2.54.1", "", "", "0"},
        {"GStreamer souphttpsrc (compatible; LG NetCast.TV-2013)", "", "lg-webos", "0"},
        {"Mozilla/5.0 (DirectFB; U; Linux 35230; en) AppleWebKit/531.2+ (KHTML, like Gecko) Safari/531.2+ LG "
         "Browser/4.1.4(+3D+SCREEN+TUNER; LGE; 42LW5700-SA; 04.02.28; 0x00000001;); LG NetCast.TV-2011",
         "", "", "0"},
        {"LG-BDP Linux/2.6.35 UPnP/1.0 DLNADOC/1.50 LGE_DLNA_SDK/1.5.0", "", "", "0"},
        {"LG-MS/9741 Linux/2.6.35 UPnP/1.0 DLNADOC/1.50 LGE_DLNA_SDK/1.5.0", "", "", "0"},
        // Sony televisions by their X-AV-Client-Info; Sony's players, home theatres and phones are no BRAVIA.
        {"UPnP/1.0", SonyClient("BRAVIA KDL-42W805A", "1.7"), "sony-bravia", "sony-bravia"},
        {"", SonyClient("BRAVIA KDL-32CX520", "1.7"), "sony-bravia", "sony-bravia"},
        {"UPnP/1.0 DLNADOC/1.50", SonyClient("BRAVIA XBR-55HX929", "1.7"), "sony-bravia", "sony-bravia"},
        {"UPnP/1.0 DLNADOC/1.50", SonyClient("BRAVIA KDL-22EX553", "1.7"), "sony-bravia", "sony-bravia"},
        {"", SonyClient("BRAVIA KD-50X80J", "3.0"), "sony-bravia", "sony-bravia"},
        {"", "av=5.0; cn=\"Sony Corporation\"; mn=\"BRAVIA\"", "sony-bravia", "sony-bravia"},
        {"", "av=5.0; hn=\"\"; cn=\"Sony Corporation\"; mn=\"INTERNET TV NSX-40GT 1\"; mv=\"0.1\";", "sony-bravia",
         "sony-bravia"},
        // The sets' Android TV apps, by the build name in Android's own User-Agent; other makers' alike name nothing.
        {"Dalvik/2.1.0 (Linux; U; Android 7.0; BRAVIA 4K GB Build/NRD91N.S42)", "", "sony-bravia",
         "sony-bravia-android"},
        {"Dalvik/2.1.0 (Linux; U; Android 10; BRAVIA 4K VH2 Build/QTG3.200305.006.S36)", "", "sony-bravia",
         "sony-bravia-android"},
        {"Dalvik/2.1.0 (Linux; U; Android 10; PH4003 Build/QP1A.190711.020)", "", "", "0"},
        {"Mozilla/5.0 (Linux; Android 10; BRAVIA 4K VH2 Build/QTG3.200305.001.S34) AppleWebKit/537.36 (KHTML, like "
         "Gecko) Chrome/92.0.4515.159 Mobile Safari/537.36",
         "", "", "0"},
        // Sony's Blu-ray players and Blu-ray home theatres have their own profile.
        {"", SonyClient("UBP-X800M2", "2.0"), "sony-bd", "sony-bd"},
        {"UPnP/1.0 DLNADOC/1.50", "av=5.0; cn=\"Sony Corporation\"; mn=\"Blu-ray Disc Player\"; mv=\"2.0\"", "sony-bd",
         "sony-bd"},
        {"", SonyClient("BLU-RAY HOME THEATRE SYSTEM", "2.0"), "sony-bd", "sony-bd"},
        {"", "av=5.0; cn=\"Sony Corporation\"; mn=\"Media Player\"; mv=\"2.0\"", "", "0"},
        {"", "C6603", "", "0"},
        {"PLAYSTATION 3", "av=5.0; cn=\"Sony Computer Entertainment Inc.\"; mn=\"PLAYSTATION 3\"; mv=\"1.0\";",
         "sony-ps3", "sony-ps3"},
        {"PS4Application libhttp/1.000 (PS4) libhttp/3.15 (PlayStation 4)", "", "sony-ps4", "sony-ps4"},
        {"libhttp/2.51 (PlayStation 4)", "", "sony-ps4", "sony-ps4"},
        {"MediaPlayer/4.00 libhttp/6.00 (PlayStation 4)", "", "sony-ps4", "sony-ps4"},
        {"Mozilla/5.0 (PlayStation 4) AppleWebKit/605.1.15", "", "", "0"},
        // Microsoft: the Xbox 360 names itself; the Xbox One fetches with Windows' own media stack.
        {"Xbox/2.0.20158.0 UPnP/1.0 Xbox/2.0.20158.0", "", "xbox-360", "xbox-360"},
        {"Xbox/2.0.12611.0 UPnP/1.0 Xbox/2.0.12611.0", "", "xbox-360", "xbox-360"},
        {"Xbox/2.0.8955.0 UPnP/1.0 Xbox/2.0.8955.0", "", "xbox-360", "xbox-360"},
        {"NSPlayer/12.00.9600.16411 WMFSDK/12.00.9600.16411", "", "xbox-one", "0"},
        {"NSPlayer/12.00.11636.0000 WMFSDK/12.00.11636.0000", "", "xbox-one", "0"},
        {"Microsoft-Windows/10.0 UPnP/1.0 Windows-Media-Player/12.0.10011.16384", "", "wmp", "wmp"},
        {"Microsoft-Windows/10.0 UPnP/1.0 Windows-Media-Player/12.0.19041.1320 DLNADOC/1.50 (MS-DeviceCaps/1024)", "",
         "wmp", "wmp"},
        {"Microsoft-Windows/6.1 UPnP/1.0 Windows-Media-Player-DMS/12.0.7601.17514 DLNADOC/1.50", "", "wmp", "wmp"},
        {"Microsoft-Windows/6.3 UPnP/1.0 Microsoft-DLNA DLNADOC/1.50", "", "", "0"},
        {"Microsoft-Windows/6.2 UPnP/1.0 Microsoft-DLNA DLNADOC/1.50", "", "", "0"},
        {"Panasonic MIL DLNA CP UPnP/1.0 DLNADOC/1.50", "", "panasonic-viera", "panasonic-viera"},
        {"49PUS8503/12", "", "philips-tv", "philips-tv"},
        {"50PUS6523/12", "", "philips-tv", "philips-tv"},
        {"Windows2000/0.0 UPnP/1.0 PhilipsIntelSDK/1.4 DLNADOC/1.50", "", "philips-tv", "philips-tv"},
        {"Roku/DVP-8.1 (508.01E04018A)", "", "roku", "roku"},
        {"Roku/6000X-7", "", "roku", "roku"},
        {"Roku/DVP-9.10 (519.10E04111A)", "", "roku", "roku"},
        {"Roku/DVP-12.5 (12.5.5.4405-46)", "", "roku", "roku"},
        {"Mozilla/5.0 (Roku/DVP-11.5)", "", "", "0"},
        // Player programs.
        {"UPnP/1.0 DLNADOC/1.50 Kodi", "", "kodi", "kodi"},
        {"XBMC/10.0 r35648 (Mac OS X; 11.2.0 x86_64; http://www.xbmc.org)", "", "kodi", "kodi"},
        {"VLC/3.0.19 LibVLC/3.0.19", "", "vlc", "vlc"},
        {"VLC%20for%20iOS/447 CFNetwork/1399 Darwin/22.1.0", "", "vlc", "vlc"},
        {"VLC-TV/102.1 CFNetwork/758.2.8 Darwin/15.0.0", "", "vlc", "vlc"},
        {"VLC-tvOS/414 CFNetwork/1220.1 Darwin/20.3.0", "", "vlc", "vlc"},
        {"VLC media player - version 1.0.5 Goldeneye - (c) 1996-2010 the VideoLAN team", "", "vlc", "vlc"},
        {"6.1.7601 2/Service Pack 1, UPnP/1.0, Portable SDK for UPnP devices/1.6.19 for VLC 64-bit version 2.2.4", "",
         "vlc", "vlc"},
        {"Linux/3.18.91-14843133-QB28034466 UPnP/1.0 BubbleUPnP/3.4.4", "", "bubbleupnp", "bubbleupnp"},
        {"Linux UPnP/1.0 Sonos/63.2-88230 (ZPS9)", "", "sonos", "sonos"},
        {"Linux UPnP/1.0 Sonos/84.1-59230", "", "sonos", "sonos"},
        // Yamaha's network module names the receiver's model; its soundbars and speakers are no receivers.
        {"Linux/3.2 UPnP/1.0 Network_Module/1.0 (RX-V583)", "", "yamaha-av", "yamaha-av"},
        {"Linux/3.2 UPnP/1.0 Network_Module/1.0 (RX-S601D)", "", "yamaha-av", "yamaha-av"},
        {"Linux/3.2 UPnP/1.0 Network_Module/1.0 (HTR-4072)", "", "yamaha-av", "yamaha-av"},
        {"Network_Module/1.0 (YSP-1600)", "", "", "0"},
        {"Network_Module/1.0 (WX-030)", "", "", "0"},
        // The BridgeCo platform of Yamaha, Denon and Marantz receivers names none of them.
        {"KnOS/3.2 UPnP/1.0 DMP/3.5", "", "yamaha-av", "0"},
        {"KnOS/3.2 bridgeCo-DMP/3.0 DLNADOC/1.50 INTEL_NMPR/2.0", "", "denon-marantz", "0"},
        // Shared by unrelated programs: UPnP libraries, browsers, Samsung's media fetch.
        {"Darwin/22.1.0, UPnP/1.0, Portable SDK for UPnP devices/1.14.13", "", "", "0"},
        {"UPnP/1.0, Portable SDK for UPnP devices/1.14.13on windows", "", "", "0"},
        {"Linux/5.4.0-4-amd64, UPnP/1.0, Portable SDK for UPnP devices/1.8.6", "", "", "0"},
        {"Android/14 UPnP/1.0 Cling/2.0", "", "", "0"},
        {"Linux/4.9 UPnP/1.0 Cling/2.0", "", "", "0"},
        {"GUPnP/0.12.8 UPnP/1.0 DLNADOC/1.50", "", "", "0"},
        {"Platinum/0.5.3.0, DLNADOC/1.50", "", "", "0"},
        {"IPI/1.0 UPnP/1.0 DLNADOC/1.50", "", "", "0"},
        {"Lavf/55.33.100", "", "", "0"},
        {"FRITZ!Box 5490 UPnP/1.0 AVM FRITZ!Box 5490 151.07.12", "", "", "0"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:80.0) Gecko/20100101 Firefox/80.0", "", "", "0"},
        {"Mozilla/5.0 (SMART-TV; Linux; Tizen 5.0) AppleWebKit/538.1 (KHTML, like Gecko) Version/5.0 TV Safari/538.1",
         "", "", "0"},
        {"samsung-agent/1.1", "", "", "0"},
    };
    // 71 rows name a family and five of these expect "0": one NetCast claim from a webOS set, two
    // NSPlayer values and two KnOS values. That gives 66 of 71, or 93 %, against a target of 90 %.
    // Adding more rows of a family that cannot be recognised lowers the share and may need the
    // target to be weighed again.
    CheckPublished(*s_Devices, values, true, 0.9);
}

// Rows are model, name, family and expected ID. "Security TV" appears twice to show which part
// decides: with the model "KD-50X80J" it is a BRAVIA, and alone it gives "0", because a name
// chosen by the user must not select a profile.
TEST_F(ShippedDevicesTest, PublishedDescriptionsNameTheirFamilyAndNoOther) {
    const std::vector<Published> values = {
        {"QE55Q9FNA", "", "samsung-tv", "samsung-tv-2015"},
        {"UN32M5300", "", "samsung-tv", "samsung-tv-2015"},
        {"QN49Q70RAFXZA", "", "samsung-tv", "samsung-tv-2015"},
        {"UE43RU7179UXZG", "", "samsung-tv", "samsung-tv-2015"},
        {"QE50QN90AATXXC", "", "samsung-tv", "samsung-tv-2015"},
        {"UE75AU9005KXXC", "", "samsung-tv", "samsung-tv-2015"},
        {"UE88KS9810", "", "samsung-tv", "samsung-tv-2015"},
        {"UA32EH5300", "", "samsung-tv", "samsung-tv"},
        {"LH85BEAHLGUXEN", "", "samsung-tv", "0"},  // a signage panel's code
        {"H6500", "[BD]BD-H6500", "samsung-bd", "samsung-bd"},
        {"LG Smart TV", "[LG] webOS TV UH6030", "lg-webos", "lg-webos"},
        {"LG TV", "[LG] webOS TV", "lg-webos", "lg-webos"},
        {"", "LG-webOSTV", "lg-webos", "lg-webos"},
        {"", "[LG] webOS TV OLED65C3AUA", "lg-webos", "lg-webos"},
        {"", "[TV][LG]42LB5700-ZB", "lg-netcast", "lg-netcast"},
        {"", "[TV]42LS5700-SB", "lg-netcast", "lg-netcast"},
        {"KD-50X80J", "Security TV", "sony-bravia", "sony-bravia"},
        {"XBR-65A1E", "", "sony-bravia", "sony-bravia"},
        {"UBP-X800M2", "", "sony-bd", "sony-bd"},
        {"Panasonic VIErA", "55DX640_Series", "panasonic-viera", "panasonic-viera"},
        {"", "49PUS8503/12", "philips-tv", "philips-tv"},
        {"", "50PUS6523/12", "philips-tv", "philips-tv"},
        {"Xbox One", "Xbox-SystemOS", "xbox-one", "xbox-one"},
        {"Xbox 360", "Xbox 360", "xbox-360", "xbox-360"},
        {"Windows Media Player", "", "wmp", "wmp"},
        {"Kodi", "Kodi", "kodi", "kodi"},
        {"gmediarender", "GMediaRender", "gmediarender", "gmediarender"},
        {"BubbleUPnP Media Renderer", "", "bubbleupnp", "bubbleupnp"},
        {"Rygel", "", "rygel", "rygel"},
        {"Sonos One", "Kitchen", "sonos", "sonos"},
        {"Sonos Play:1", "127.0.0.1 - Sonos Play:1", "sonos", "sonos"},
        {"RX-A2050", "RX-A2050 D474AF", "yamaha-av", "yamaha-av"},
        {"RX-V583", "RX-V583 FBE863", "yamaha-av", "yamaha-av"},
        {"CRX-N470D", "lounge-room", "yamaha-av", "yamaha-av"},
        {"RX-V483", "Lounge", "yamaha-av", "yamaha-av"},
        {"AVR-X4200W", "x4200w", "denon-marantz", "denon-marantz"},
        {"*AVR-X4200W", "", "denon-marantz", "denon-marantz"},
        {"AVR-4311", "", "denon-marantz", "denon-marantz"},
        {"SR6008", "marantz-amp", "denon-marantz", "denon-marantz"},
        {"TX-NR686", "TX-NR686 Renderer", "onkyo-av", "onkyo-av"},
        {"TX-RZ70", "Salon", "onkyo-av", "onkyo-av"},
        {"", "Living Room", "", "0"},
        {"", "Security TV", "", "0"},
        {"", "", "", "0"},
    };
    // 41 rows name a family and one of them, the signage panel, expects "0", so the share is 40 of
    // 41, or 98 %, against a target of 80 %.
    CheckPublished(*s_Devices, values, false, 0.8);
}

// Compiles the patterns directly, apart from any lookup, so a broken one is reported with its
// device, its text and the regex engine's own message, and not merely as some renderer that is no
// longer recognised.
TEST_F(ShippedDevicesTest, EveryRecognitionPatternCompiles) {
    for (const auto& device : s_Devices->GetDevices()) {
        for (const std::string* pattern :
             {&device->useragent, &device->xavclient, &device->IdentityModel, &device->IdentityName}) {
            // An empty pattern means the definition does not use that field for recognition, so
            // there is nothing to compile.
            if (pattern->empty()) continue;
            tsm::Pcre2Regex regex;
            std::string error;
            EXPECT_TRUE(regex.Compile(*pattern, true, &error)) << device->ID << ": " << *pattern << ": " << error;
        }
    }
}

// --- Every encodable format through ffmpeg, ffprobe and gupnp-dlna-info --------------------------------------

struct Probe {
    // The format name exactly as ffprobe prints it. For some containers that is a comma-separated
    // list, such as the one for the MP4 family, and it is later compared as a whole.
    std::string container;
    // One codec name per stream, in the order ffprobe lists them. The callers do not rely on that
    // order when they look for video or audio.
    std::vector<std::string> codecs;
};

// Reads container and codecs back from a finished file. The exit code is not looked at: if ffprobe
// prints no such lines, the container and the codec list stay empty and the comparisons in the
// caller fail.
Probe ProbeFile(const std::string& path, const std::string& forcedFormat) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    // The option has to stand before the path to apply to it. With an empty `forcedFormat` ffprobe
    // works the format out from the file itself, which is the stricter check.
    if (!forcedFormat.empty()) argv.insert(argv.end(), {"-f", forcedFormat});
    // This writer setting leaves out the section markers, so the output is plain key=value lines
    // that the loop below can tell apart by their beginning.
    argv.insert(argv.end(), {"-show_entries", "format=format_name:stream=codec_name,codec_type", "-of",
                             "default=noprint_wrappers=1", path});
    Probe probe;
    std::istringstream lines(RunProcess(argv, 30000).output);
    for (std::string line; std::getline(lines, line);) {
        // 12 is the length of "format_name=" and 11 that of "codec_name=", so the rest of the line
        // is the value. If a prefix is changed, its number has to change with it.
        if (tsm::str::StartsWith(line, "format_name=")) probe.container = line.substr(12);
        if (tsm::str::StartsWith(line, "codec_name=")) probe.codecs.push_back(line.substr(11));
    }
    return probe;
}

// The profile name gupnp-dlna-info reports (relaxed mode), "" for none.
std::string DlnaProfile(const std::string& path) {
    ProcessResult result = RunProcess({"gupnp-dlna-info", "-r", "-t", "20", "file://" + path}, 60000);
    const size_t at = result.output.find("Profile Name:");
    if (at == std::string::npos) return {};
    // 13 is the length of "Profile Name:". With the label at 10 and the line end at 40, the name
    // is the 40 - 10 - 13 = 17 characters from position 23. If no line end follows, the computed
    // length is far too large and substr stops at the end of the text.
    std::string name = result.output.substr(at + 13, result.output.find('\n', at) - at - 13);
    return tsm::str::Trim(name);
}

// Profiles gupnp-dlna-info finds in files made this way. Others it knows only
// in theory: raw LPCM has no container GStreamer reads.
bool Detectable(const std::string& name) {
    // Matches by prefix, so "AAC_" covers the whole group of AAC profiles. For a name on this list
    // a missing answer from gupnp-dlna-info is a failure; for other names silence is accepted. An
    // entry that is removed therefore weakens the test without a visible sign.
    for (const char* prefix :
         {"JPEG_", "PNG_", "MP3", "AAC_", "AVC_MP4_", "MPEG_PS_", "MPEG_TS_SD_EU_ISO", "MPEG_TS_SD_NA_ISO"})
        if (tsm::str::StartsWith(name, prefix)) return true;
    return false;
}

// gupnp-dlna builds its North American SD profiles on the 188-byte container, so it names
// such a stream by the first of them, MPEG_TS_SD_NA, though MPEG_TS_SD_NA_ISO fits it too.
bool NamesProfile(const std::string& found, const std::string& declared) {
    // The exception holds in one direction only: a declared MPEG_TS_SD_NA that is reported as
    // MPEG_TS_SD_NA_ISO is still a mismatch.
    return found == declared || (found == "MPEG_TS_SD_NA" && declared == "MPEG_TS_SD_NA_ISO");
}

// Frame rates are held in thousandths, so 25000 becomes "25". The three NTSC rates need their
// exact fractions: the integer division in the last line would turn 29970 into 29 and 23976 into
// 23.
std::string Rate(int framerate) {
    if (framerate == 29970) return "30000/1001";
    if (framerate == 23976) return "24000/1001";
    if (framerate == 59940) return "60000/1001";
    return std::to_string(framerate / 1000);
}

// Processes are started from a list of arguments, so option text from the device file has to be
// cut into single words first.
std::vector<std::string> Words(const std::string& text) { return tsm::str::Split(text, ' '); }

// Translates a name of the device file into the one the transcoder expects; a name without an
// entry is used unchanged. The command line takes mapped names, while the container, video and
// audio checks on ffprobe's output use the unmapped ones.
std::string Mapped(const std::unordered_map<std::string, std::string>& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? key : found->second;
}

// Chooses a sample rate or channel count a codec permits. An empty list sets no limit. A single
// value is an upper limit: {44100} turns 48000 into 44100, and {96000} leaves 48000. Several
// values are a closed choice: {44100, 32000} does not contain 48000, so the last entry, 32000, is
// taken.
int Pick(const std::vector<int>& allowed, int wanted) {
    if (allowed.empty()) return wanted;
    if (allowed.size() == 1) return std::min(allowed[0], wanted);
    return std::find(allowed.begin(), allowed.end(), wanted) != allowed.end() ? wanted : allowed.back();
}

// Walks from device to format to codec, builds an ffmpeg command from the definition with
// synthetic input, and then reads the result back with ffprobe and gupnp-dlna-info. The definition
// is thus used twice, as the order given to the encoder and as the expectation, with tools of
// others in between.
TEST_F(ShippedDevicesTest, EveryEncodableFormatComesOutOfTheEncoderAsDeclared) {
    // Asking for the help text is a cheap way to learn whether the tool can be started. Without it
    // the whole test is skipped, including the checks that need ffprobe alone.
    if (RunProcess({"gupnp-dlna-info", "--help"}, 10000).exitCode != 0) GTEST_SKIP() << "gupnp-dlna-tools missing";
    const CDevicesTranscoder& ffmpeg = *s_Devices->GetTranscoder("ffmpeg");
    tsm::test::TempDir dir;
    // Combinations already encoded, across all devices. Profiles often share formats, and encoding
    // the same thing again would cost time without testing anything new.
    std::set<std::string> done;
    // Counts the encodes that were started and also numbers the output files, so each has a name
    // of its own in the temporary folder.
    int made = 0;
    int named = 0;  // outputs gupnp-dlna-info gave the declared profile name
    for (const auto& device : s_Devices->GetDevices()) {
        for (const auto* group : {&device->VideoFormats, &device->AudioFormats, &device->ImageFormats}) {
            for (const auto& format : *group) {
                if (!format->encode) continue;
                const CDevicesCodecAudio* audio = nullptr;
                // The first audio codec marked for encoding is taken and combined with each
                // picture codec of the format; further audio codecs are not tried.
                for (const auto& codec : format->AudioCodecs)
                    if (codec->encode && !audio) audio = codec.get();
                // The picture codec of each run: a video or an image codec, or none for audio alone.
                std::vector<std::pair<const CDevicesCodecVideo*, const CDevicesCodecImage*>> pictures;
                // Each encodable picture codec gets a run of its own. Exactly one side of the pair
                // is set, and the code below branches on which one it is.
                for (const auto& codec : format->VideoCodecs)
                    if (codec->encode) pictures.emplace_back(codec.get(), nullptr);
                for (const auto& codec : format->ImageCodecs)
                    if (codec->encode) pictures.emplace_back(nullptr, codec.get());
                // A pair of null pointers lets the loop run once for a format with sound alone; an
                // empty list would skip such formats altogether.
                if (pictures.empty()) pictures.emplace_back(nullptr, nullptr);
                for (const auto& [video, image] : pictures) {
                    // Video and image codecs meet in their common base class, which has the ID,
                    // codec name and system needed below. The pointer is null for sound alone, so
                    // it is tested before each use.
                    const CDevicesCodec* picture = video ? static_cast<const CDevicesCodec*>(video) : image;
                    // The n-th DLNA name belongs to the n-th video system of the definition.
                    std::string dlna = format->dlna[0];
                    // Starts from the first name and replaces it where the codec belongs to a
                    // video system. If the codec's system is the second entry of the device's
                    // list, the second DLNA name applies. A codec without a system keeps the first
                    // name, as does sound alone.
                    for (size_t slot = 0; picture && picture->system && slot < device->system.size(); ++slot)
                        if (device->system[slot] == picture->system) dlna = format->dlna[slot];
                    // The device is left out of the key, so the same format, codecs and DLNA name
                    // in another profile count as done. The DLNA name is part of it because the
                    // same codecs may be declared under different names, and each declaration has
                    // to be checked.
                    const std::string key = format->format + "|" + (picture ? picture->id : "") + "|" +
                                            (audio ? audio->id : "") + "|" + dlna;
                    if (!done.insert(key).second) continue;
                    // Names the device that brought the combination in first; later devices that
                    // share it do not show up in a failure.
                    SCOPED_TRACE(device->ID + " " + format->id + " " + key);
                    const std::string out =
                        dir.File(std::to_string(++made) + "." + CDevices::GetFileExtension(format->format));
                    // "-y" keeps ffmpeg from asking before it overwrites a file, a question nobody
                    // could answer here.
                    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
                    // A definition may leave size and rate open: zero falls back to 640x360 and an
                    // empty list to 25 frames per second. Width 720, height 576 and a first rate
                    // of 25000 give "testsrc=size=720x576:rate=25".
                    if (video) {
                        const int width = video->width ? video->width : 640,
                                  height = video->height ? video->height : 360;
                        const int rate = video->Framerate.empty() ? 25000 : video->Framerate[0];
                        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                                 "testsrc=size=" + std::to_string(width) + "x" +
                                                     std::to_string(height) + ":rate=" + Rate(rate)});
                    } else if (image) {
                        // One frame makes a still image. This also ends the run, as the test
                        // source would go on producing frames.
                        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                                 "testsrc=size=" + std::to_string(image->width) + "x" +
                                                     std::to_string(image->height),
                                                 "-frames:v", "1"});
                    }
                    // Where there is a picture, the tone becomes the second input. Each input has
                    // one stream of a different kind, so ffmpeg's default selection takes both and
                    // no mapping options are needed.
                    if (audio) {
                        const int rate = Pick(audio->Samplerate, 48000);
                        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=sample_rate=" + std::to_string(rate)});
                    }
                    // The generated sources have no end, so without a duration the encoder would
                    // run until it is stopped. Placed behind the inputs, the option limits the
                    // output. An image is already limited to one frame.
                    if (!image) argv.insert(argv.end(), {"-t", "2"});
                    if (picture) {
                        argv.insert(argv.end(), {"-c:v", Mapped(ffmpeg.Codec, picture->codec)});
                        // A default bitrate of 0 means that none is declared, and the encoder's
                        // own setting is left in place.
                        if (video && video->BitrateDefault > 0)
                            argv.insert(argv.end(), {"-b:v", std::to_string(video->BitrateDefault)});
                        // The transcoder's own level and profile options for h264.
                        if (video && tsm::str::EqualsNoCase(video->codec, "h264")) {
                            // Level and profile have to be given explicitly, since the encoder
                            // would otherwise choose them by itself and the result might not fit
                            // the declared DLNA profile. 100 is the number the H.264 standard
                            // gives to High; other values are encoded as main.
                            argv.insert(argv.end(), {"-level", std::to_string(video->level)});
                            argv.insert(argv.end(), {"-profile:v", video->profile == 100 ? "high" : "main"});
                        }
                        // Looked up by the definition's ID, not by the codec name, so two
                        // definitions of the same codec can have different options. They follow
                        // the general ones, and where an option is given twice ffmpeg takes the
                        // later one.
                        auto extra = ffmpeg.Additional.find(picture->id);
                        if (extra != ffmpeg.Additional.end())
                            for (const std::string& word : Words(extra->second)) argv.push_back(word);
                    }
                    if (audio) {
                        // Stereo is wanted, within what the codec permits: a definition with the
                        // single value 1 gives mono, one with the single value 6 still gives two
                        // channels.
                        argv.insert(argv.end(), {"-c:a", Mapped(ffmpeg.Codec, audio->codec), "-ac",
                                                 std::to_string(Pick(audio->Channels, 2))});
                        auto extra = ffmpeg.Additional.find(audio->id);
                        if (extra != ffmpeg.Additional.end())
                            for (const std::string& word : Words(extra->second)) argv.push_back(word);
                    }
                    // The container is set by name, so it does not depend on the file extension.
                    // The output path comes last because ffmpeg applies options to the file that
                    // follows them.
                    argv.insert(argv.end(), {"-f", Mapped(ffmpeg.Format, format->format), out});
                    ProcessResult encoded = RunProcess(argv, 120000);
                    // Stops the whole test at the first failed encode, since the checks below
                    // would have no proper file to read. The encoder's output becomes the message.
                    ASSERT_EQ(encoded.exitCode, 0) << encoded.output;

                    // Raw PCM has no header to recognise it by: it is read as the container it is.
                    const bool raw = format->format.size() <= 6 && tsm::str::StartsWith(format->format, "s16");
                    // A raw format is recognised by a short name that begins with "s16", for
                    // instance "s16le" with five characters. For the others nothing is forced, so
                    // ffprobe has to identify the container from its content.
                    Probe probe = ProbeFile(out, raw ? format->format : "");
                    // An image must hold exactly one stream with the expected codec. Its container
                    // name is not compared.
                    if (image) {
                        EXPECT_EQ(probe.codecs, std::vector<std::string>{Mapped(ffmpeg.Codec, image->codec)});
                    } else {
                        // Compares the whole name, so the device file has to spell a container the
                        // way ffprobe reports it; the name ffmpeg needs for writing it comes from
                        // the transcoder's format map.
                        EXPECT_EQ(probe.container, format->format);
                        // The codec is searched among all streams, as the order of picture and
                        // sound in the file does not matter.
                        if (video) {
                            EXPECT_NE(std::find(probe.codecs.begin(), probe.codecs.end(), video->codec),
                                      probe.codecs.end());
                        }
                        EXPECT_NE(std::find(probe.codecs.begin(), probe.codecs.end(), audio->codec),
                                  probe.codecs.end());
                    }
                    // A format may declare no DLNA name, and then there is nothing to compare.
                    if (!dlna.empty()) {
                        const std::string found = DlnaProfile(out);
                        // A reported name must agree with the declared one, whatever profile it
                        // is. No report at all is a failure only where the tool is known to
                        // recognise such files, so a silent result for raw LPCM passes.
                        if (!found.empty() || Detectable(dlna)) {
                            EXPECT_TRUE(NamesProfile(found, dlna)) << found << " for " << dlna;
                        }
                        // Counted apart from the expectation above, because profiles the tool
                        // stays silent on pass without having been confirmed.
                        if (NamesProfile(found, dlna)) ++named;
                    }
                }
            }
        }
    }
    // Lower limits against a test that passes by doing nothing: if the encode marks disappeared
    // from the device file, the loops would find no work and no expectation would fail.
    EXPECT_GE(made, 8);
    // The same guard for the DLNA names: if the tool ran but recognised hardly anything, the
    // tolerated silence could otherwise hide it.
    EXPECT_GE(named, 5);
}

}  // namespace
