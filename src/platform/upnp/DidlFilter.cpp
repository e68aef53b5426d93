/*
 * Turns the comma-separated filter text into property bits by walking its entries from left to
 * right. Each entry is trimmed and compared with a fixed name table, and the first hit adds its
 * bits to the mask. A wildcard entry or a blank filter ends the work early with the full mask.
 */
#include "platform/upnp/DidlFilter.h"

#include "platform/runtime/StringUtil.h"

namespace tsm::upnp::didl {

namespace {

// One table row: a filter name and the bits it turns on. Rows for resource attributes carry kRes
// as well, so asking for "res@size" also asks for the resource itself.
struct FilterName {
    const char* name;
    uint64_t property;
};

// In the order entries are tried: "@searchable" before "upnp:searchClass", and
// that before "container@searchable".
constexpr FilterName kNames[] = {
    {"@refID", kRefId},
    {"dc:creator", kCreator},
    {"upnp:artist", kArtist},
    {"upnp:actor", kActor},
    {"upnp:author", kAuthor},
    {"dc:date", kDate},
    {"upnp:album", kAlbum},
    {"upnp:genre", kGenre},
    {"upnp:albumArtURI", kAlbumArt},
    {"upnp:albumArtURI@dlna:profileID", kAlbumArt},
    {"dc:description", kDescription},
    {"upnp:originalTrackNumber", kOriginalTrack},
    {"@searchable", kSearchable},
    {"upnp:searchClass", kSearchClassAndIcon},
    {"container@searchable", kSearchable},
    {"@childcount", kChildCount},
    {"container@childCount", kChildCount},
    {"upnp:programTitle", kProgramTitle},
    {"upnp:seriesTitle", kSeriesTitle},
    {"upnp:episodeNumber", kEpisode},
    {"res", kRes},
    {"res@duration", kRes | kResDuration},
    {"@duration", kRes | kResDuration},
    {"res@size", kRes | kResSize},
    {"@size", kRes | kResSize},
    {"res@protection", kRes | kResProtection},
    {"@protection", kRes | kResProtection},
    {"res@resolution", kRes | kResResolution},
    {"@resolution", kRes | kResResolution},
    {"res@bitrate", kRes | kResBitrate},
    {"@bitrate", kRes | kResBitrate},
    {"res@bitsPerSample", kRes | kResBitsPerSample},
    {"@bitsPerSample", kRes | kResBitsPerSample},
    {"res@nrAudioChannels", kRes | kResAudioChannels},
    {"@nrAudioChannels", kRes | kResAudioChannels},
    {"res@sampleFrequency", kRes | kResSampleFrequency},
    {"@sampleFrequency", kRes | kResSampleFrequency},
    {"res@pv:subtitleFileType", kRes | kSubtitleFile},
    {"pv:subtitleFileType", kRes | kSubtitleFile},
    {"res@pv:subtitleFileUri", kRes | kSubtitleFile},
    {"pv:subtitleFileUri", kRes | kSubtitleFile},
    {"upnp:longDescription", kLongDescription},
    {"upnp:director", kDirector},
};

// The size test comes first because substr would merely shorten a longer entry's range, and the
// table name must cover the whole entry.
bool StartsWithNoCase(std::string_view name, std::string_view entry) {
    return entry.size() <= name.size() && str::EqualsNoCase(name.substr(0, entry.size()), entry);
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

uint64_t ConvertFilterToMask(std::string_view filter) {
    // Blanks alone count as an empty filter, whereas a lone "," passes this test and yields just
    // the title.
    if (TrimBlanks(filter).empty()) return kFullMask;
    uint64_t mask = 0;
    while (true) {
        const std::size_t comma = filter.find(',');
        const std::string_view entry = TrimBlanks(filter.substr(0, comma));
        // A wildcard wins wherever it stands: "dc:date,*" gives the full mask, dropping what was
        // gathered so far.
        if (!entry.empty() && entry.front() == '*') return kFullMask;
        mask |= kTitle;
        if (!entry.empty()) {
            for (const FilterName& known : kNames) {
                // The entry is the prefix, not the table name, so table order decides:
                // "upnp:album" stops at the album row and never reaches "upnp:albumArtURI", while
                // "upnp:albumA" selects the album art. An unknown name adds nothing beyond the
                // title.
                if (StartsWithNoCase(known.name, entry)) {
                    mask |= known.property;
                    break;
                }
            }
        }
        if (comma == std::string_view::npos) break;
        // After a trailing comma the rest is empty; the next round then finds no comma and ends
        // the loop.
        filter.remove_prefix(comma + 1);
    }
    return mask;
}

}  // namespace tsm::upnp::didl
