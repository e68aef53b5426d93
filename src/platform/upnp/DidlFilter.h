#pragma once
// The Filter argument of Browse and Search as a set of properties to write.

#include <cstdint>
#include <string_view>

namespace tsm::upnp::didl {

enum Property : uint64_t {
    kTitle = 1ull << 0,
    kRefId = 1ull << 1,
    kCreator = 1ull << 2,
    kArtist = 1ull << 3,
    kActor = 1ull << 4,
    kAuthor = 1ull << 5,
    kDate = 1ull << 6,
    kAlbum = 1ull << 7,
    kGenre = 1ull << 8,
    kAlbumArt = 1ull << 9,
    kDescription = 1ull << 10,
    kOriginalTrack = 1ull << 11,
    kSearchable = 1ull << 12,
    kSearchClassAndIcon = 1ull << 13,
    kChildCount = 1ull << 14,
    kProgramTitle = 1ull << 15,
    kSeriesTitle = 1ull << 16,
    kEpisode = 1ull << 17,
    kRes = 1ull << 18,
    kResDuration = 1ull << 19,
    kResSize = 1ull << 20,
    kResProtection = 1ull << 21,
    kResResolution = 1ull << 22,
    kResBitrate = 1ull << 23,
    kResBitsPerSample = 1ull << 24,
    kResAudioChannels = 1ull << 25,
    kResSampleFrequency = 1ull << 26,
    kSubtitleFile = 1ull << 27,
    kLongDescription = 1ull << 28,
    kDirector = 1ull << 29,
};

constexpr uint64_t kFullMask = (1ull << 30) - 1;

// An empty filter, or one with an entry that starts with "*", asks for
// everything. Otherwise each comma-separated entry turns on the first property
// whose name starts with the entry (ignoring case); any entry turns on the title.
uint64_t ConvertFilterToMask(std::string_view filter);

}  // namespace tsm::upnp::didl
