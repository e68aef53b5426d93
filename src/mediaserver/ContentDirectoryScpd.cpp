/*
 * Holds the fixed texts a ContentDirectory service hands to renderers and builds the long list of
 * media formats the server offers as a source. The service description and the two capability
 * lists are plain constants. The format list is put together from a table of MIME types when
 * GetSourceProtocolInfo is first called, and later calls return the same string.
 * CDBMediaServer::SetupServices reads all four: the description goes in as SCPD XML, the other
 * three become values of state variables.
 */
#include "mediaserver/ContentDirectoryScpd.h"

#include <vector>

// The header's extern declaration gives this constant external linkage; without that include, a
// const array at namespace scope would be local to this file and the linker would not find it. The
// XML declaration follows the opening parenthesis directly, since XML allows nothing in front of
// it, not even a line break. A relatedStateVariable named by an argument needs its entry in
// serviceStateTable, and an action added here also needs a row in the table of
// CDBMediaServer::OnAction. Two variables are evented, ContainerUpdateIDs and SystemUpdateID, the
// same two that SetupServices gives a rate.
const char kContentDirectoryScpd[] = R"(<?xml version="1.0" encoding="utf-8"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0">
  <specVersion>
    <major>1</major>
    <minor>0</minor>
  </specVersion>
  <actionList>
    <action>
      <name>Browse</name>
      <argumentList>
        <argument><name>ObjectID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_ObjectID</relatedStateVariable></argument>
        <argument><name>BrowseFlag</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_BrowseFlag</relatedStateVariable></argument>
        <argument><name>Filter</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Filter</relatedStateVariable></argument>
        <argument><name>StartingIndex</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Index</relatedStateVariable></argument>
        <argument><name>RequestedCount</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
        <argument><name>SortCriteria</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_SortCriteria</relatedStateVariable></argument>
        <argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>
        <argument><name>NumberReturned</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
        <argument><name>TotalMatches</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
        <argument><name>UpdateID</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_UpdateID</relatedStateVariable></argument>
      </argumentList>
    </action>
    <action>
      <name>GetSortCapabilities</name>
      <argumentList>
        <argument><name>SortCaps</name><direction>out</direction><relatedStateVariable>SortCapabilities</relatedStateVariable></argument>
      </argumentList>
    </action>
    <action>
      <name>GetSystemUpdateID</name>
      <argumentList>
        <argument><name>Id</name><direction>out</direction><relatedStateVariable>SystemUpdateID</relatedStateVariable></argument>
      </argumentList>
    </action>
    <action>
      <name>GetSearchCapabilities</name>
      <argumentList>
        <argument><name>SearchCaps</name><direction>out</direction><relatedStateVariable>SearchCapabilities</relatedStateVariable></argument>
      </argumentList>
    </action>
    <action>
      <name>Search</name>
      <argumentList>
        <argument><name>ContainerID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_ObjectID</relatedStateVariable></argument>
        <argument><name>SearchCriteria</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_SearchCriteria</relatedStateVariable></argument>
        <argument><name>Filter</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Filter</relatedStateVariable></argument>
        <argument><name>StartingIndex</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Index</relatedStateVariable></argument>
        <argument><name>RequestedCount</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
        <argument><name>SortCriteria</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_SortCriteria</relatedStateVariable></argument>
        <argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>
        <argument><name>NumberReturned</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
        <argument><name>TotalMatches</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
        <argument><name>UpdateID</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_UpdateID</relatedStateVariable></argument>
      </argumentList>
    </action>
    <action>
      <name>X_GetFeatureList</name>
      <argumentList>
        <argument><name>FeatureList</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_FeatureList</relatedStateVariable></argument>
      </argumentList>
    </action>
    <action>
      <name>X_SetBookmark</name>
      <argumentList>
        <argument><name>ObjectID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Bookmark_ObjectID</relatedStateVariable></argument>
        <argument><name>PosSecond</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Bookmark_PosSecond</relatedStateVariable></argument>
        <argument><name>CategoryType</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Bookmark_CategoryType</relatedStateVariable></argument>
        <argument><name>RID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Bookmark_RID</relatedStateVariable></argument>
        <argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>
      </argumentList>
    </action>
  </actionList>
  <serviceStateTable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_BrowseFlag</name>
      <dataType>string</dataType>
      <allowedValueList>
        <allowedValue>BrowseMetadata</allowedValue>
        <allowedValue>BrowseDirectChildren</allowedValue>
      </allowedValueList>
    </stateVariable>
    <stateVariable sendEvents="yes">
      <name>ContainerUpdateIDs</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="yes">
      <name>SystemUpdateID</name>
      <dataType>ui4</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_Count</name>
      <dataType>ui4</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_SortCriteria</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_SearchCriteria</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>SortCapabilities</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_Index</name>
      <dataType>ui4</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_ObjectID</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_UpdateID</name>
      <dataType>ui4</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_Result</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>SearchCapabilities</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_Filter</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_FeatureList</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_Bookmark_ObjectID</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_Bookmark_PosSecond</name>
      <dataType>ui4</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_Bookmark_CategoryType</name>
      <dataType>string</dataType>
    </stateVariable>
    <stateVariable sendEvents="no">
      <name>A_ARG_TYPE_Bookmark_RID</name>
      <dataType>string</dataType>
    </stateVariable>
  </serviceStateTable>
</scpd>
)";

// The compiler joins these adjacent literals into one string with nothing between them, so the
// comma that ends each line but the last is part of the list. Without the one after dc:creator,
// that name and res@size would fuse into dc:creatorres@size and both would be lost. SetupServices
// stores the text as the SearchCapabilities state variable, which the GetSearchCapabilities action
// names for its SearchCaps argument.
const char kSearchCapabilities[] =
    "@id,@refID,dc:title,upnp:class,upnp:genre,upnp:artist,upnp:author,upnp:author@role,upnp:album,dc:creator,"
    "res@size,res@duration,res@protocolInfo,res@protection,dc:publisher,dc:language,upnp:originalTrackNumber,"
    "dc:date,upnp:producer,upnp:rating,upnp:actor,upnp:director,upnp:toc,dc:description,"
    "microsoft:userRatingInStars,microsoft:userEffectiveRatingInStars,microsoft:userRating,"
    "microsoft:userEffectiveRating,microsoft:serviceProvider,microsoft:artistAlbumArtist,"
    "microsoft:artistPerformer,microsoft:artistConductor,microsoft:authorComposer,"
    "microsoft:authorOriginalLyricist,microsoft:authorWriter,upnp:userAnnotation,upnp:channelName,"
    "upnp:longDescription,upnp:programTitle";

// Kept apart from the search list because the two differ in both directions: res@bitrate,
// microsoft:year and microsoft:sourceUrl stand here alone, while @id, @refID, upnp:class,
// upnp:artist and res@protocolInfo, among others, are in the search list alone. A property added
// to one does not by itself belong in the other. The commas at the line ends matter here in the
// same way.
const char kSortCapabilities[] =
    "dc:title,upnp:genre,upnp:album,dc:creator,res@size,res@duration,res@bitrate,dc:publisher,dc:language,"
    "upnp:originalTrackNumber,dc:date,upnp:producer,upnp:rating,upnp:actor,upnp:director,upnp:toc,dc:description,"
    "microsoft:year,microsoft:userRatingInStars,microsoft:userEffectiveRatingInStars,microsoft:userRating,"
    "microsoft:userEffectiveRating,microsoft:serviceProvider,microsoft:artistAlbumArtist,microsoft:artistPerformer,"
    "microsoft:artistConductor,microsoft:authorComposer,microsoft:authorOriginalLyricist,microsoft:authorWriter,"
    "microsoft:sourceUrl,upnp:userAnnotation,upnp:channelName,upnp:longDescription,upnp:programTitle";

namespace {

constexpr const char* kMp4Flags = ";DLNA.ORG_FLAGS=ED100000000000000000000000000000";
// Used for one MPEG_TS_SD_NA entry, where it follows ;DLNA.ORG_OP=11, and for the second entry of
// JPEG_LRG, JPEG_MED and JPEG_SM. Those profiles are listed twice, once bare and once with
// parameters, and the two count as separate entries.
constexpr const char* kStreamFlags = ";DLNA.ORG_FLAGS=01500000000000000000000000000000";

// One MIME type: its plain entry ("*" when plain is set) and its profile entries,
// each profile optionally followed by parameters.
struct MimeEntries {
    // Becomes the third field of an entry as written, parameters included:
    // audio/l16;rate=44100;channels=1 is one value. It must hold no comma and no colon, since
    // those separate entries and fields.
    const char* mime;
    // False for the three rows whose MIME type carries a rate and a channel count; they yield
    // their LPCM entry alone. A row with false and no profiles would add nothing to the list.
    bool plain;
    // A vector of pairs and not a map: a profile may stand more than once, as MP3 does under
    // audio/mpeg, and the order written in the table is the order of the output. The second part
    // is a std::string because one entry joins its parameters from two pieces.
    std::vector<std::pair<const char*, std::string>> profiles;
};

// Walks the table row by row and writes the wildcard entry of a type ahead of its profiles. For
// audio/mp4 that gives http-get:*:audio/mp4:* and then
// http-get:*:audio/mp4:DLNA.ORG_PN=AAC_ISO_320. The total is 27 wildcard entries, 92 profile
// entries and the catch-all at the end, which makes the 120 the header states; a row added or
// removed changes that count.
std::string BuildList() {
    // Local to this function, so its vectors and strings are freed once the list is built. Nothing
    // here sorts the rows, drops duplicates or changes case: audio/L16 and audio/l16 go out as
    // they are spelled. The parameters of the second MPEG_TS_SD_NA entry start from a std::string
    // because two character pointers cannot be added.
    const std::vector<MimeEntries> table = {
        {"video/3gpp", true, {}},
        {"video/avi", true, {}},
        {"video/divx", true, {}},
        {"video/mp4", true, {{"AVC_MP4_BL_CIF15_AAC", kMp4Flags},        {"AVC_MP4_BL_CIF15_AAC_520", kMp4Flags},
                             {"AVC_MP4_BL_CIF15_AAC_LTP", kMp4Flags},    {"AVC_MP4_BL_CIF15_AAC_LTP_520", kMp4Flags},
                             {"AVC_MP4_BL_CIF15_BSAC", kMp4Flags},       {"AVC_MP4_BL_CIF30_AAC_912", kMp4Flags},
                             {"AVC_MP4_BL_CIF30_AAC_LTP", kMp4Flags},    {"AVC_MP4_BL_CIF30_AAC_LTP_MULT5", kMp4Flags},
                             {"AVC_MP4_BL_CIF30_AAC_MULT5", kMp4Flags},  {"AVC_MP4_BL_CIF30_AC3", kMp4Flags},
                             {"AVC_MP4_BL_CIF30_BSAC", kMp4Flags},       {"AVC_MP4_BL_CIF30_BSAC_MULT5", kMp4Flags},
                             {"AVC_MP4_BL_CIF30_MPEG1_L3", kMp4Flags},   {"AVC_MP4_BL_L2_CIF30_AAC", kMp4Flags},
                             {"AVC_MP4_BL_L3_SD_AAC", kMp4Flags},        {"AVC_MP4_BL_L3L_SD_AAC", kMp4Flags},
                             {"AVC_MP4_MP_SD_AAC_LTP", kMp4Flags},       {"AVC_MP4_MP_SD_AAC_LTP_MULT5", kMp4Flags},
                             {"AVC_MP4_MP_SD_AAC_LTP_MULT7", kMp4Flags}, {"AVC_MP4_MP_SD_AAC_MULT5", kMp4Flags},
                             {"AVC_MP4_MP_SD_AC3", kMp4Flags},           {"MPEG4_P2_3GPP_SP_L0B_AAC", kMp4Flags},
                             {"MPEG4_P2_MP4_ASP_AAC", kMp4Flags},        {"MPEG4_P2_MP4_ASP_L4_SO_AAC", kMp4Flags},
                             {"MPEG4_P2_MP4_ASP_L5_SO_AAC", kMp4Flags},  {"MPEG4_P2_MP4_SP_AAC", kMp4Flags},
                             {"MPEG4_P2_MP4_SP_AAC_LTP", kMp4Flags},     {"MPEG4_P2_MP4_SP_L2_AAC", kMp4Flags},
                             {"MPEG4_P2_MP4_SP_L2_AMR", kMp4Flags}}},
        {"video/MP4V-ES", true, {}},
        {"video/mpeg",
         true,
         {{"AVC_TS_HD_EU_ISO", ""},
          {"MPEG_PS_NTSC", ""},
          {"MPEG_PS_NTSC_XAC3", ""},
          {"MPEG_PS_PAL", ""},
          {"MPEG_PS_PAL", ";DLNA.ORG_OP=01"},
          {"MPEG_PS_PAL_XAC3", ""},
          {"MPEG_TS_SD_EU_ISO", ""},
          {"MPEG_TS_SD_KO_ISO", ""},
          {"MPEG_TS_SD_NA_ISO", ""},
          {"MPEG1", ""}}},
        {"video/quicktime", true, {}},
        {"video/vnd.dlna.mpeg-tts",
         true,
         {{"AVC_TS_HD_60_AC3_T", ""},
          {"MPEG_PS_NTSC", ""},
          {"MPEG_PS_PAL", ""},
          {"MPEG_TS_SD_EU", ""},
          {"MPEG_TS_SD_EU_T", ""},
          {"MPEG_TS_SD_KO", ""},
          {"MPEG_TS_SD_KO_T", ""},
          {"MPEG_TS_SD_NA", ""},
          {"MPEG_TS_SD_NA", std::string(";DLNA.ORG_OP=11") + kStreamFlags},
          {"MPEG_TS_SD_NA_T", ""}}},
        {"video/x-avi", true, {}},
        {"video/x-divx", true, {}},
        {"video/x-flv", true, {}},
        {"video/x-matroska", true, {}},
        {"video/x-mkv", true, {}},
        {"video/x-ms-asf",
         true,
         {{"MPEG4_P2_ASF_ASP_L4_SO_G726", ""},
          {"MPEG4_P2_ASF_ASP_L5_SO_G726", ""},
          {"MPEG4_P2_ASF_SP_G726", ""},
          {"VC1_ASF_AP_L1_WMA", ""}}},
        {"video/x-ms-avi", true, {}},
        {"video/x-msvideo", true, {}},
        {"video/x-ms-wmv",
         true,
         {{"WMDRM_WMVHIGH_FULL", ""},
          {"WMDRM_WMVHIGH_PRO", ""},
          {"WMDRM_WMVMED_BASE", ""},
          {"WMDRM_WMVMED_FULL", ""},
          {"WMDRM_WMVMED_PRO", ""},
          {"WMDRM_WMVSPLL_BASE", ""},
          {"WMDRM_WMVSPML_BASE", ""},
          {"WMDRM_WMVSPML_MP3", ""},
          {"WMVHIGH_FULL", ""},
          {"WMVHIGH_PRO", ""},
          {"WMVMED_BASE", ""},
          {"WMVMED_FULL", ""},
          {"WMVMED_PRO", ""},
          {"WMVSPLL_BASE", ""},
          {"WMVSPML_BASE", ""},
          {"WMVSPML_MP3", ""}}},
        {"audio/L16", true, {{"LPCM", ""}}},
        {"audio/l16;rate=44100;channels=1", false, {{"LPCM", ""}}},
        {"audio/l16;rate=44100;channels=2", false, {{"LPCM", ""}}},
        {"audio/L16;rate=48000;channels=2", false, {{"LPCM", ""}}},
        {"audio/mp3", true, {}},
        {"audio/mp4", true, {{"AAC_ISO_320", ""}}},
        {"audio/mpeg", true, {{"MP3", ""}, {"MP3", ";DLNA.ORG_OP=01"}, {"MP3X", ""}}},
        {"audio/mpeg3", true, {}},
        {"audio/mpegurl", true, {}},
        {"audio/x-ms-wma",
         true,
         {{"WMABASE", ""},
          {"WMAFULL", ""},
          {"WMAPRO", ""},
          {"WMDRM_WMABASE", ""},
          {"WMDRM_WMAFULL", ""},
          {"WMDRM_WMAPRO", ""}}},
        {"image/jpeg",
         true,
         {{"JPEG_LRG", ""},
          {"JPEG_LRG", kStreamFlags},
          {"JPEG_MED", ""},
          {"JPEG_MED", kStreamFlags},
          {"JPEG_SM", ""},
          {"JPEG_SM", kStreamFlags},
          {"JPEG_TN", ""}}},
        {"image/png", true, {{"PNG_LRG", ""}, {"PNG_LRG_ICO", ";DLNA.ORG_OP=01"}}},
        {"image/x-ycbcr-yuv420", true, {}},
    };
    std::string list;
    // Puts the comma in front of an entry unless the list is still empty, so the text neither
    // starts nor ends with one. The list is captured by reference; a captured copy would leave the
    // outer string empty.
    auto add = [&list](const std::string& entry) {
        if (!list.empty()) list += ',';
        list += entry;
    };
    for (const MimeEntries& entries : table) {
        // The first three of the four protocolInfo fields (protocol, network, content format) with
        // the colon that opens the fourth. The two lines below supply that last field.
        const std::string head = std::string("http-get:*:") + entries.mime + ":";
        // A row with both kinds, such as image/png, gives three entries in this order: the
        // wildcard, PNG_LRG, and PNG_LRG_ICO with ;DLNA.ORG_OP=01.
        if (entries.plain) add(head + "*");
        for (const auto& [profile, parameters] : entries.profiles) add(head + "DLNA.ORG_PN=" + profile + parameters);
    }
    // Covers HTTP delivery of any content format, so a type missing from the table still falls
    // under the list. It comes last, after the specific entries.
    add("http-get:*:*:*");
    return list;
}

}  // namespace

// Hands out a reference to the one string, which lives until the program's static objects are
// destroyed, so calls after the first neither copy nor rebuild it.
const std::string& GetSourceProtocolInfo() {
    // C++ lets one thread run this initialiser while others that arrive meanwhile wait, so servers
    // set up at the same time share one finished list.
    static const std::string list = BuildList();
    return list;
}
