/*
 * Appends one item element to the caller's string, adapted to the renderer that asked. The
 * constructor copies the file's and renderer's settings into members; ToDidl then writes the
 * general properties, one res element per resource, the artwork, and vendor additions that depend
 * on deviceType. The mask decides most of the standard properties, but some parts are written
 * whatever it says. Writing can change the object, since a capitalised title and the "Unknown"
 * placeholders are stored in it.
 */
#include "mediaserver/TSMMediaItem.h"

#include <ctime>

#include "core/Database/Main/DB.h"
#include "core/Devices/Device.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/InternetDate.h"
#include "platform/runtime/OleDateTime.h"
#include "platform/upnp/DidlFilter.h"
#include "platform/upnp/DidlWriter.h"

using namespace tsm::upnp::didl;

namespace {

// The "pv:" and "sec:" names of the subtitle types renderers take as captions.
const char* CaptionName(int type, bool upper) {
    // Types without a name here, such as MicroDVD and metadata, give null, and callers must test
    // for it before writing. ASS files go out under the name SSA.
    switch (type) {
        case kSubtitleSRT:
            return upper ? "SRT" : "srt";
        case kSubtitleSMI:
            return upper ? "SMI" : "smi";
        case kSubtitleSUB:
            return upper ? "SUB" : "sub";
        case kSubtitleASS:
            return upper ? "SSA" : "ssa";
        case kSubtitleIDX:
            return upper ? "IDX" : "idx";
        default:
            return nullptr;
    }
}

bool Has(uint64_t mask, uint64_t property) { return (mask & property) != 0; }

// A 32-bit member counts when it is neither unset (-1) nor 0.
bool Known(long long value) { return value != -1 && value != 0; }

// Seconds since 1970 of the item's date taken as local time; 0 for a date that
// does not parse or lies before 1970.
long long CreationDate(const std::string& date) {
    tsm::DateFields fields;
    if (date.empty() || !tsm::ParseInternetDate(date, fields) || fields.year < 1970) return 0;
    // Midnight on 1 January 1970 local time lies before the epoch in zones ahead of UTC: at UTC+1
    // it would be -3600. Moved to the 2nd it becomes 82800, so the date still counts as valid.
    if (fields.year == 1970 && fields.month == 1 && fields.day == 1) fields.day = 2;
    const tsm::OleDateTime when(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second);
    std::time_t seconds = 0;
    // A failed conversion and a negative result both end as 0, the same value as no date.
    if (!when.ToUnixTime(seconds) || seconds < 0) return 0;
    return static_cast<long long>(seconds);
}

}  // namespace

// Works on the first byte alone, so "film" becomes "Film", while a title starting with a digit or
// a multi-byte UTF-8 letter stays as it is.
void CapitaliseTitle(std::string& title, int advancedFlags) {
    if ((advancedFlags & 1) && !title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
}

// Null pointers leave the defaults. fileId and deviceId are kept because the Samsung metadata
// block looks up its stored data by that pair; deviceType stays 0 without a definition, which
// turns the vendor branches off.
CTSMMediaItem::CTSMMediaItem(const CDBItemFile* file, const CDBDevice* device) {
    restricted = false;
    if (file) {
        fileId = file->ID;
        playCount = file->PlayCount;
        rating = file->Rating;
        path = file->Path;
    }
    if (device) {
        deviceId = device->ID;
        advancedFlags = device->Advanced;
        if (const CDevice* definition = device->GetDefinition()) {
            deviceType = definition->type;
            forceResourceAttributes = definition->forcedlna;
            writePath = definition->exttags;
        }
    }
}

// The mask gates most properties, and an empty text or a zero number is left out even when asked
// for. Creator and genre differ: when asked for, they are written with a placeholder if empty.
void CTSMMediaItem::ToDidl(uint64_t mask, std::string& out) {
    out += "<item";
    AppendAttribute(out, "id", objectId);
    AppendAttribute(out, "parentID", parentId);
    if (Has(mask, kRefId) && !referenceId.empty()) AppendAttribute(out, "refID", referenceId);
    out += restricted ? " restricted=\"1\">" : " restricted=\"0\">";

    CapitaliseTitle(title, advancedFlags);
    AppendElement(out, "dc:title", title);
    if (Has(mask, kCreator)) {
        // The placeholder stays in the member, so the director step further down sees "Unknown" as
        // well.
        if (creator.empty()) creator = "Unknown";
        AppendElement(out, "dc:creator", creator);
    }
    if (Has(mask, kDate) && !date.empty()) AppendElement(out, "dc:date", date);
    if (Has(mask, kArtist)) AppendPeople(out, "upnp:artist", artists);
    if (Has(mask, kActor)) AppendPeople(out, "upnp:actor", actors);
    if (Has(mask, kAuthor)) AppendPeople(out, "upnp:author", authors);
    if (Has(mask, kAlbum) && !album.empty()) AppendElement(out, "upnp:album", album);
    if (Has(mask, kGenre)) {
        // Stored in the list, so a second call finds it filled and does not add another.
        if (genres.empty()) genres.push_back("Unknown");
        for (const std::string& genre : genres) AppendElement(out, "upnp:genre", genre);
    }
    if (Has(mask, kDescription) && !description.empty()) AppendElement(out, "dc:description", description);
    if (Has(mask, kLongDescription) && !longDescription.empty())
        AppendElement(out, "upnp:longDescription", longDescription);
    if (Has(mask, kOriginalTrack) && originalTrackNumber != 0)
        AppendElement(out, "upnp:originalTrackNumber", originalTrackNumber);
    if (Has(mask, kProgramTitle) && !programTitle.empty()) AppendElement(out, "upnp:programTitle", programTitle);
    if (Has(mask, kSeriesTitle) && !seriesTitle.empty()) AppendElement(out, "upnp:seriesTitle", seriesTitle);
    if (Has(mask, kEpisode) && episodeNumber != 0) AppendElement(out, "upnp:episodeNumber", episodeNumber);
    // The table of contents has no bit of its own here and follows the long description's.
    if (Has(mask, kLongDescription) && !toc.empty()) AppendElement(out, "upnp:toc", toc);
    if (Has(mask, kRes)) {
        for (const tsm::upnp::MediaItemResource& resource : resources) ResourceToDidl(resource, mask, out);
    }
    AlbumArtToDidl(mask, out);

    AppendClass(out, objectClass);

    // From here to the play count the Filter is not asked: Samsung's additions depend on the
    // renderer alone, rating and play count on being above 0.
    if (deviceType == kDeviceSamsung) SamsungToDidl(out);
    if (rating > 0) AppendElement(out, "upnp:rating", rating);
    if (playCount > 0) AppendElement(out, "upnp:playbackCount", playCount);
    if (Has(mask, kDirector)) {
        // The creator takes precedence; the list of authors is used only when no creator is set.
        if (creator.empty())
            AppendPeople(out, "upnp:director", authors);
        else
            AppendElement(out, "upnp:director", creator);
    }
    // The local path goes out only to renderers whose definition sets exttags.
    if (writePath && !path.empty()) AppendElement(out, "upnp:x-tsm-path", path);
    out += "</item>";
}

void CTSMMediaItem::AlbumArtToDidl(uint64_t mask, std::string& out) const {
    if (Has(mask, kAlbumArt)) {
        AppendAlbumArts(out, albumArts);
    }
    // The icon shares its mask bit with the containers' search classes.
    if (Has(mask, kSearchClassAndIcon) && !iconUri.empty()) AppendElement(out, "upnp:icon", iconUri);
}

void CTSMMediaItem::ResourceToDidl(const tsm::upnp::MediaItemResource& resource, uint64_t mask,
                                   std::string& out) const {
    // forcedlna overrides the Filter for the attributes tested through this helper, but not the
    // checks on the value: a forced bitrate of -1 or 0 is still left out. Protection and the
    // subtitle attributes look at the mask alone.
    const auto wanted = [&](uint64_t property) { return forceResourceAttributes || Has(mask, property); };
    out += "<res";
    if (wanted(kResDuration) && resource.duration != tsm::upnp::MediaItemResource::kUnsetDuration &&
        resource.duration != 0)
        AppendAttribute(out, "duration", tsm::upnp::didl::FormatDuration(resource.duration));
    // Only -1 means unknown here, so a size of 0 is written, unlike a duration or bitrate of 0.
    if (wanted(kResSize) && resource.size != -1) AppendAttribute(out, "size", resource.size);
    if (Has(mask, kResProtection) && !resource.protection.empty())
        AppendAttribute(out, "protection", resource.protection);
    if (wanted(kResResolution) && !resource.resolution.empty()) AppendAttribute(out, "resolution", resource.resolution);
    // Written whenever known, without asking the Filter.
    if (Known(resource.colorDepth)) AppendAttribute(out, "colorDepth", resource.colorDepth);
    if (wanted(kResBitrate) && Known(resource.bitrate)) AppendAttribute(out, "bitrate", resource.bitrate);
    if (wanted(kResBitsPerSample) && Known(resource.bitsPerSample))
        AppendAttribute(out, "bitsPerSample", resource.bitsPerSample);
    if (wanted(kResSampleFrequency) && Known(resource.sampleFrequency))
        AppendAttribute(out, "sampleFrequency", resource.sampleFrequency);
    if (wanted(kResAudioChannels) && Known(resource.nrAudioChannels))
        AppendAttribute(out, "nrAudioChannels", resource.nrAudioChannels);
    // Samsung and Sony take the same codec attributes under their own prefix, for example
    // sec:vcodec and av:vcodec; for other renderers the codecs are left out.
    const char* prefix = deviceType == kDeviceSamsung ? "sec:" : deviceType == kDeviceSony ? "av:" : nullptr;
    if (prefix) {
        if (!resource.videoCodec.empty()) AppendAttribute(out, std::string(prefix) + "vcodec", resource.videoCodec);
        if (!resource.audioCodec.empty()) AppendAttribute(out, std::string(prefix) + "acodec", resource.audioCodec);
    }
    if (deviceType == kDeviceSony) out += resource.transformed ? " av:transformed=\"1\"" : " av:transformed=\"0\"";
    // Unconditional, whatever the Filter or the renderer.
    AppendAttribute(out, "protocolInfo", resource.protocolInfo.ToString());
    // Only the first entry is looked at: players that read these take one subtitle.
    if (mask != kFullMask && Has(mask, kSubtitleFile) && !subtitles.empty()) {
        // A full mask does not bring these attributes; the Filter has to name them. If the first
        // entry has no caption name, neither attribute is written, even when a later entry has
        // one.
        if (const char* type = CaptionName(subtitles.front().type, true)) {
            AppendAttribute(out, "pv:subtitleFileUri", subtitles.front().uri);
            AppendAttribute(out, "pv:subtitleFileType", type);
        }
    }
    out += '>';
    AppendText(out, resource.uri);
    out += "</res>";
}

// Goes through all entries, unlike the pv: attributes. A metadata entry becomes a block of its
// own, and an entry without a caption name is skipped.
void CTSMMediaItem::SamsungToDidl(std::string& out) const {
    for (const SubtitleEntry& entry : subtitles) {
        if (entry.type == kSubtitleMetadata) {
            MetadataBlockToDidl(entry, out);
            continue;
        }
        const char* type = CaptionName(entry.type, false);
        if (!type) continue;
        // The same address is written under both tags, so one "srt" entry gives two elements that
        // differ only in name.
        for (const char* tag : {"sec:CaptionInfoEx", "sec:CaptionInfo"}) {
            out += '<';
            out += tag;
            AppendAttribute(out, "sec:type", type);
            out += '>';
            AppendText(out, entry.uri);
            out += "</";
            out += tag;
            out += '>';
        }
    }
}

void CTSMMediaItem::MetadataBlockToDidl(const SubtitleEntry& entry, std::string& out) const {
    std::string dataA, dataB, dataC, dataD;
    // Fills four strings for this file and renderer, of which only the second, the bookmark, is
    // used here.
    CDB::GetDB(true)->GetAuxFileData(fileId, deviceId, dataA, dataB, dataC, dataD);
    // Text that does not start with a number gives 0, like an empty string.
    const long long bookmark = dataB.empty() ? 0 : std::atoll(dataB.c_str());
    // An item without a date or bookmark gives "CREATIONDATE=0,BM=0".
    AppendElement(out, "sec:dcmInfo",
                  "CREATIONDATE=" + std::to_string(CreationDate(date)) + ",BM=" + std::to_string(bookmark));
    AppendElement(out, "sec:modifiationDate", date);
    out += "<sec:MetaFileInfo sec:type=\"mta\">";
    AppendText(out, entry.uri);
    out += "</sec:MetaFileInfo>";
    // Uses the reference id even when the Filter left refID off the item, and even when it is
    // empty.
    AppendElement(out, "sec:initUpdateID", referenceId);
    out += "<sec:preference>0</sec:preference>";
}
