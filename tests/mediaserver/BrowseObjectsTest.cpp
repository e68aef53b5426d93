// What a Browse answer is made of, without a network: object ids parsed and
// built, the DLNA fourth field of resources, and the DIDL-Lite of items and
// containers for the renderers that read vendor extensions.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pugixml.hpp>

#include "core/Devices/Device.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/TSMMediaContainer.h"
#include "mediaserver/TSMMediaItem.h"
#include "platform/upnp/DidlFilter.h"
#include "platform/upnp/DidlWriter.h"

namespace tsm::test {
namespace {

// The forms ids parse into are tested with the parser; here the cap on their length.
TEST(ObjectID, LongerThan4KiBIsInvalidBeforeParsing) {
    // The string is 7 + 4096 + 4 = 4107 characters, 11 over the cap, so the length alone must make
    // the id invalid.
    const CDBObjectID tooLong("0I12I30" + std::string(4096, 'I') + "5I11");
    EXPECT_FALSE(tooLong.IsValid());
    // A rejected id still answers its getters with fixed values, item 0 and parent -1, so a caller
    // has to ask IsValid before it trusts a 0.
    EXPECT_EQ(tooLong.GetItemID(), 0);
    EXPECT_EQ(tooLong.GetParentID(), -1);
    // Exactly 4 KiB still parses.
    const std::string longest = "0I12I30I" + std::string(4096 - 12, '0') + "5I11";
    // The length is 8 + 4084 + 4 = 4096. The filler is leading zeros of the number 5, so the id
    // grows to the cap without its number growing.
    ASSERT_EQ(longest.size(), CDBObjectID::kMaxLength);
    EXPECT_TRUE(CDBObjectID(longest).IsValid());
}

// A record with just the two fields that id building is tested on; the rest keeps its defaults.
// The caller owns it, and the tests pass a temporary that lives until the end of the full
// expression.
std::unique_ptr<CDBItemFile> File(long long id, int type) {
    auto file = std::make_unique<CDBItemFile>();
    file->ID = id;
    file->Type = type;
    return file;
}

// The parent is given so that a case can place the folder under the parsed id's last folder, as
// Folder(40, 12) under 0I12I30, or somewhere else.
std::unique_ptr<CDBItemFolder> Folder(long long id, long long parent) {
    auto folder = std::make_unique<CDBItemFolder>();
    folder->ID = id;
    folder->ParentID = parent;
    return folder;
}

// An id is a chain of number and type pairs joined by "I", starting at the root 0: 0I12I30I345I11
// is file 345 of type 11 in folder 12 of type 30. Each block parses one id and builds others from
// it.
TEST(ObjectID, BuildsTheIdsBelowAParsedId) {
    {  // children of a top-level folder
        CDBObjectID id("0I12I30");
        EXPECT_EQ(id.BuildItemID(*File(345, 11), 11, 0), "0I12I30I345I11");
        // Building does not change the parsed id: after an item was built below it, the folder
        // still names itself as the parent.
        EXPECT_EQ(id.GetParentObjectID(), "0I12I30");
        // A third argument other than 0 is added behind the type as "S" and the number; 0 adds
        // nothing, as two lines above.
        EXPECT_EQ(id.BuildItemID(*File(346, 11), 11, 2), "0I12I30I346I11S2");
        // The child flag makes the folder's pair go behind the parsed id instead of replacing it.
        EXPECT_EQ(id.BuildContainerID(*Folder(40, 12), 32, true), "0I12I30I40I32");
    }
    {  // children of the root
        CDBObjectID id("0");
        EXPECT_EQ(id.BuildItemID(*File(345, 11), 11, 0), "0I345I11");
        // Folder 12 has parent 1, but no 1 appears in the id: the root's folder number 1 is
        // written as 0.
        EXPECT_EQ(id.BuildContainerID(*Folder(12, 1), 30, true), "0I12I30");
        EXPECT_EQ(id.GetParentObjectID(), "0");
        // Folder 1 asked for as itself gives the bare root id, not 0I1I30.
        EXPECT_EQ(id.BuildContainerID(*Folder(1, -1), 30, false), "0");
    }
    {  // the object itself, as BrowseMetadata builds it back
        CDBObjectID id("0I12I30I345I11");
        // The file's number and type equal the last pair of the parsed id, so that pair is not
        // added a second time.
        EXPECT_EQ(id.BuildItemID(*File(345, 11), 11, 0), "0I12I30I345I11");
        EXPECT_EQ(id.GetParentObjectID(), "0I12I30");
        // The same number with another type counts as a different object, so I345I13 is appended
        // although 345 already ends the id. Both halves of the pair have to match.
        EXPECT_EQ(id.BuildItemID(*File(345, 13), 13, 0), "0I12I30I345I11I345I13");
    }
    {  // a device suffix stays on everything built below
        CDBObjectID id("0I0I30D5");
        // The new pair goes in front of the suffix: 0I0I30 and I77I10, then D5. Appending to the
        // raw text would put the pair behind the device number.
        EXPECT_EQ(id.BuildItemID(*File(77, 10), 10, 0), "0I0I30I77I10D5");
    }
    {  // a container keeps its own id without the child flag
        CDBObjectID id("0I12I30I40I32");
        EXPECT_EQ(id.BuildContainerID(*Folder(40, 12), 32, false), "0I12I30I40I32");
        // Folder 7 is not the folder the parsed id ends in, so the id starts again from the root
        // and nothing of 0I12I30I40I32 is kept.
        EXPECT_EQ(id.BuildContainerID(*Folder(7, 1), 30, false), "0I7I30");
    }
    CDBObjectID root("0");
    // The same rule as for containers: number 1 is the root itself and yields 0, other numbers
    // become a pair below it.
    EXPECT_EQ(root.BuildRootChildID(1, 30), "0");
    EXPECT_EQ(root.BuildRootChildID(9, 30), "0I9I30");
    std::string unrecognised = "0I9I30";
    // Without a device there is no renderer family to look ids up for, so the answer is -1 and the
    // id keeps its text.
    EXPECT_EQ(CDBMediaServerDelegate::ProcessObjectID(nullptr, unrecognised), -1);
    EXPECT_EQ(unrecognised, "0I9I30");
}

// The special ids are single characters that map to numbers, and -1 means an ordinary id. "A"
// gives 14 and "F" gives 18, yet the text "18" gives -1: the mapped number is not itself accepted
// as an id.
TEST(ObjectID, SpecialNumbersOfTheMicrosoftFamily) {
    CDevice definition;
    definition.type = kDeviceMicrosoft;
    CDBDevice device;
    device.SetDefinition(&definition);
    struct Case {
        std::string id;
        int special;
    } cases[] = {{"4", 4}, {"7", 7}, {"A", 14}, {"F", 18}, {"18", -1}, {"0", -1}, {"0I12I30", -1}};
    for (const Case& c : cases) {
        // A copy is passed because the check after the call is that the id comes back unchanged,
        // special or not.
        std::string id = c.id;
        EXPECT_EQ(CDBMediaServerDelegate::ProcessObjectID(&device, id), c.special) << c.id;
        EXPECT_EQ(id, c.id);
    }
    // The definition is changed after it was handed to the device, without a second SetDefinition.
    // With type 0 the id "4", special a moment ago, has to be ordinary.
    definition.type = 0;
    std::string id = "4";
    EXPECT_EQ(CDBMediaServerDelegate::ProcessObjectID(&device, id), -1);
}

// Each case starts from the same definition and format, changes at most one thing and compares the
// whole field, so order and separators count too. For example, transcoding turns CI=0 into CI=1
// and flags 21100000 into 25100000, and dlnaci 0 takes both changes back.
TEST(DlnaField, FlagsProfilesAndSwitches) {
    // The flags are 32 hex digits: 8 that vary with the case and these 24 zeros.
    const std::string zeros(24, '0');
    struct Case {
        const char* what;
        // Left empty by the cases that test the defaults.
        std::function<void(CDevice&, CDevicesFormat&)> change;
        bool native;
        int kind;
        // The case names tell the kinds apart: 11 and 41 are video, 12 an image, 13 a thumbnail,
        // 14 a subtitle file. The kind matters to the result: seektime changes OP and the flags
        // for kind 11 but leaves kind 12 at OP=01.
        int system;
        std::string field;
    } cases[] = {
        {"native video",
         {},
         true,
         11,
         0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=21100000" + zeros + ";"},
        {"transcoded video",
         {},
         false,
         41,
         0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=25100000" + zeros + ";"},
        {"thumbnail",
         {},
         false,
         13,
         0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=24900000" + zeros + ";"},
        {"time seek", [](CDevice& d, CDevicesFormat&) { d.seektime = true; }, true, 11, 0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=11;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=61100000" + zeros + ";"},
        {"image with time seek", [](CDevice& d, CDevicesFormat&) { d.seektime = true; }, true, 12, 0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=20900000" + zeros + ";"},
        {"subtitle file",
         {},
         false,
         14,
         0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=24500000" + zeros + ";"},
        {"subtitle file, lg", [](CDevice& d, CDevicesFormat&) { d.type = kDeviceLG; }, false, 14, 0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=24900000" + zeros + ";"},
        {"dlnaci 0", [](CDevice& d, CDevicesFormat&) { d.dlnaci = 0; }, false, 41, 0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=21100000" + zeros + ";"},
        {"dlnaci 2", [](CDevice& d, CDevicesFormat&) { d.dlnaci = 2; }, false, 41, 0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_FLAGS=25100000" + zeros + ";"},
        {"seek only", [](CDevice& d, CDevicesFormat&) { d.dlnaseekonly = true; }, false, 41, 0,
         "DLNA.ORG_OP=01;DLNA.ORG_FLAGS=25100000" + zeros + ";"},
        {"no profile", [](CDevice&, CDevicesFormat& f) { f.dlna = {}; }, true, 10, 0,
         "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=21100000" + zeros + ";"},
        {"NTSC", {}, true, 11, 2, "DLNA.ORG_PN=Q;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=21100000" + zeros + ";"},
        {"PAL", {}, true, 11, 1, "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=21100000" + zeros + ";"},
        {"format flags", [](CDevice&, CDevicesFormat& f) { f.dlnaflags = "01700000"; }, true, 11, 0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000"},
        {"no flags", [](CDevice& d, CDevicesFormat&) { d.dlnaflags = false; }, true, 11, 0,
         "DLNA.ORG_PN=P;DLNA.ORG_OP=01;DLNA.ORG_CI=0"},
        {"no protocol info", [](CDevice& d, CDevicesFormat&) { d.dlnapi = false; }, true, 11, 0, "*"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that a switch one case turns off is on again for the next.
        CDevice definition;
        definition.system = {1, 2, 0, 0, 0};
        CDevicesFormat own;
        // The profiles run parallel to the definition's systems {1, 2, 0, 0, 0}: system 2 stands
        // second there and selects "Q", system 1 stands first and selects "P". System 0 also gets
        // "P".
        own.dlna = {"P", "Q", "", "", ""};
        // Calling an empty std::function throws, hence the test before the call.
        if (c.change) c.change(definition, own);
        CDBDevice device;
        device.SetDefinition(&definition);
        EXPECT_EQ(CDBMediaServerDelegate::BuildDLNAFlags(own, device, c.native, c.kind, c.system), c.field) << c.what;
    }
}

// The item's element parsed back; fails the test when it is no XML.
pugi::xml_node Parse(pugi::xml_document& doc, const std::string& element) {
    // The writer yields a bare item or container element, so it is put between the DIDL-Lite
    // header and footer to become a whole document. The header also declares the prefixes the
    // vendor extensions use.
    const std::string text = upnp::didl::Header(
                                 " xmlns:sec=\"http://www.sec.co.kr/dlna\" xmlns:av=\"urn:schemas-sony-com:av\" "
                                 "xmlns:pv=\"http://www.pv.com/pvns/\"") +
                             element + upnp::didl::kFooter;
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    // The node points into the document: it is valid as long as doc lives and until doc is loaded
    // again.
    return doc.first_child().first_child();
}

// Items are given the addresses of the file and the device, and the device that of the definition,
// so all three are members and the fixture has to outlive the items it makes.
struct ItemFixture {
    CDevice definition;
    CDBDevice device;
    CDBItemFile file;

    ItemFixture() {
        device.ID = 4;
        file.ID = 345;
        file.PlayCount = 3;
        file.Rating = 2;
        file.Path = "/media/a&b.mkv";
    }
    // Changes the fixture's one definition, so the type of the latest call is the one the device
    // has. Other fields set on the definition before the call, such as exttags, stay.
    std::unique_ptr<CTSMMediaItem> Item(int type) {
        definition.type = type;
        device.SetDefinition(&definition);
        auto item = std::make_unique<CTSMMediaItem>(&file, &device);
        item->objectId = "0I12I30I345I11";
        item->parentId = "0I12I30";
        item->title = "abc";
        item->objectClass.type = "object.item.videoItem";
        item->artists = {{"Art", "artist"}};
        upnp::MediaItemResource resource;
        resource.uri = "http://192.168.0.1:53180/0I12I30I345I11";
        resource.protocolInfo = upnp::ProtocolInfo("video/mpeg", "*");
        // 3725 s are 1 h, 2 min and 5 s, which the duration attribute shows as 1:02:05.000.
        resource.duration = 3725;
        // Zero is a known size and is written as "0"; a size of -1 leaves the attribute out.
        resource.size = 0;
        resource.resolution = "720x576";
        resource.bitrate = 1000;
        resource.colorDepth = 24;
        resource.videoCodec = "h264";
        resource.audioCodec = "ac3";
        item->resources.push_back(resource);
        // Gives the subtitle elements and attributes of the vendor extensions something to point
        // at.
        item->subtitles.push_back({"http://192.168.0.1:53180/0I12I30I345I14.srt", kSubtitleSRT});
        return item;
    }
};

// The filter decides what is written, but not alone: upnp:class, upnp:rating and
// upnp:playbackCount appear with a filter of just dc:title, and the Samsung and Sony attributes
// come with the device's type without being named in the filter.
TEST(DidlObjects, FilterAndAttributesOfAnItem) {
    ItemFixture fixture;
    struct Case {
        const char* filter;
        int type;
        bool forceAttributes;
        std::vector<const char*> present;  // attributes of res, elements of the item
        std::vector<const char*> absent;
    } cases[] = {
        {"*",
         0,
         false,
         {"@duration", "@size", "@resolution", "@bitrate", "@colorDepth", "dc:creator", "upnp:genre", "upnp:artist"},
         {"@pv:subtitleFileUri", "@av:transformed", "@sec:vcodec"}},
        {"res@pv:subtitleFileUri", 0, false, {"@pv:subtitleFileUri", "@pv:subtitleFileType"}, {"@duration"}},
        {"dc:title,res", 0, false, {"@protocolInfo", "@colorDepth"}, {"@duration", "@size", "@resolution"}},
        {"dc:title,res", 0, true, {"@duration", "@size", "@resolution", "@bitrate"}, {}},
        {"dc:title,res",
         kDeviceSamsung,
         false,
         {"@sec:vcodec", "@sec:acodec", "sec:CaptionInfoEx", "sec:CaptionInfo"},
         {"@duration"}},
        {"dc:title,res", kDeviceSony, false, {"@av:vcodec", "@av:transformed"}, {"@sec:vcodec"}},
        {"dc:title",
         0,
         false,
         {"upnp:class", "upnp:rating", "upnp:playbackCount"},
         {"dc:creator", "upnp:genre", "res"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " type " + std::to_string(c.type));
        std::unique_ptr<CTSMMediaItem> item = fixture.Item(c.type);
        // Set before the item is written. With the filter "dc:title,res" it decides whether
        // @duration, @size and @resolution are there, though the filter names none of them.
        item->forceResourceAttributes = c.forceAttributes;
        std::string text;
        upnp::didl::ToDidl(*item, c.filter, text);
        pugi::xml_document doc;
        pugi::xml_node node = Parse(doc, text);
        ASSERT_STREQ(node.name(), "item");
        // A leading "@" means an attribute of res, anything else a child of the item. A missing
        // res gives pugixml's null node, whose attributes are empty, so such an attribute counts
        // as absent instead of failing.
        const auto has = [&](const char* what) {
            if (what[0] == '@') return !node.child("res").attribute(what + 1).empty();
            return !node.child(what).empty();
        };
        for (const char* what : c.present) EXPECT_TRUE(has(what)) << what;
        for (const char* what : c.absent) EXPECT_FALSE(has(what)) << what;
    }
}

TEST(DidlObjects, ValuesAsRenderersReadThem) {
    ItemFixture fixture;
    fixture.device.Advanced = 1;
    std::unique_ptr<CTSMMediaItem> item = fixture.Item(kDeviceSony);
    std::string text;
    upnp::didl::ToDidl(*item, "*", text);
    pugi::xml_document doc;
    pugi::xml_node node = Parse(doc, text);
    // The fixture's title is "abc": the first letter is raised on the way out.
    EXPECT_STREQ(node.child_value("dc:title"), "Abc");
    // The fixture sets neither a creator nor a genre, and with the filter "*" both are written as
    // "Unknown" instead of being left out.
    EXPECT_STREQ(node.child_value("dc:creator"), "Unknown");
    EXPECT_STREQ(node.child_value("upnp:genre"), "Unknown");
    EXPECT_STREQ(node.child("res").attribute("duration").value(), "1:02:05.000");
    EXPECT_STREQ(node.child("res").attribute("size").value(), "0");
    EXPECT_STREQ(node.child("res").attribute("av:transformed").value(), "0");
    // The resource holds just the type and the last field; the transport and the network field are
    // put in front when it is written.
    EXPECT_STREQ(node.child("res").attribute("protocolInfo").value(), "http-get:*:video/mpeg:*");
    EXPECT_STREQ(node.attribute("restricted").value(), "0");
    EXPECT_STREQ(node.child_value("upnp:playbackCount"), "3");
    EXPECT_TRUE(node.child("upnp:x-tsm-path").empty());

    // A title starting with a byte past ASCII stays as it is; the path shows for `exttags`.
    fixture.definition.exttags = true;
    // Made again because the definition changed; the call sets the type to 0 and leaves exttags
    // on.
    item = fixture.Item(0);
    item->writePath = true;
    // The bytes are UTF-8. Each letter past ASCII takes two bytes, so raising the first byte alone
    // would break the character.
    item->title = "\xC3\xA9t\xC3\xA9";
    item->resources.front().size = -1;
    // Emptied so that the string holds one item when it is parsed; the node of the earlier parse
    // is replaced along with it.
    text.clear();
    upnp::didl::ToDidl(*item, "*", text);
    node = Parse(doc, text);
    EXPECT_STREQ(node.child_value("dc:title"), "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(node.child("res").attribute("size").empty());
    // The parser turns an escaped "&" back into "&", so a path escaped twice would show up here.
    EXPECT_STREQ(node.child_value("upnp:x-tsm-path"), "/media/a&b.mkv");
}

TEST(DidlObjects, ContainersForSonyAndOthers) {
    CDevice definition;
    definition.type = kDeviceSony;
    CDBDevice device;
    device.SetDefinition(&definition);
    CDBItemFolder folder;
    // The three subtypes and the media class a Sony renderer is told for each.
    for (const auto& [subtype, mediaClass] : std::vector<std::pair<int, const char*>>{{1, "V"}, {2, "P"}, {3, "M"}}) {
        folder.Subtype = subtype;
        for (bool disabled : {false, true}) {
            // Turns the vendor element off although the device's type stays Sony, so the switch
            // has to win over the type.
            device.DisableManufacturerExtensions = disabled;
            CTSMMediaContainer container(&folder, &device);
            container.objectId = "0I5I30";
            container.parentId = "0";
            container.title = "Videos";
            container.objectClass.type = "object.container.storageFolder";
            // A count of -1 means unknown and leaves the attribute out. It shares the loop with
            // the extension switch, so both forms are tested in two rounds.
            container.childCount = disabled ? -1 : 12;
            std::string text;
            upnp::didl::ToDidl(container, "dc:title", text);
            pugi::xml_document doc;
            pugi::xml_node node = Parse(doc, text);
            // pugixml gives an empty string for a missing child or attribute, so "" here stands
            // for left out.
            EXPECT_STREQ(node.child_value("av:mediaClass"), disabled ? "" : mediaClass);
            EXPECT_STREQ(node.attribute("childCount").value(), disabled ? "" : "12");
            EXPECT_TRUE(node.attribute("searchable").empty());
        }
    }
}

}  // namespace
}  // namespace tsm::test
