// Which subtitle a renderer that cannot show subtitles itself gets burnt into the
// picture: an external subtitle file chosen for the file or by language, or an
// embedded picture subtitle.
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesLog.h"
#include "core/Devices/DevicesSubtitleSource.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/StringUtil.h"

namespace {

// Picture subtitles in the analysis library's codec numbering (DVD, DVB, PGS).
bool IsPictureSubtitle(int codecID) { return codecID == 0x17000 || codecID == 0x17001 || codecID == 0x17006; }

bool InLanguages(const std::string& languages, const std::string& language) {
    // Empty entries are skipped, so a stream without a language does not match a list such as
    // "en,,de".
    for (const std::string& entry : tsm::str::Split(languages, ','))
        if (!entry.empty() && tsm::str::EqualsNoCase(entry, language)) return true;
    return false;
}

}  // namespace

CDevicesSubtitleSource& CDevices::SubtitleSource() const {
    static CDevicesLibrarySubtitles library;
    return m_SubtitleSource ? *m_SubtitleSource : library;
}

// Returns a subtitle's row ID, 0 when there is nothing to burn, or a negative value when burning
// is off. The checks run from the strongest rule to the weakest: off for the file, the renderer's
// own choice, a subtitle it can show itself, then the language.
long long CDevices::GetBurnSubtitlesID(const CDBDevice& device, const CDBItemFile& file, bool serverFlag) const {
    static const char* const kMethod = "CDevices::GetBurnSubtitlesID";
    if (!device.SubtitlesBurn) return -1;
    CDevicesSubtitleSource& source = SubtitleSource();
    const long long everywhere = source.GetDeviceSubtitle(file.ID, 0, serverFlag);
    if (everywhere < 0) {
        DEVICES_LOG(INFO, kMethod, "Burned subtitles disabled for file: %lld", file.ID);
        return everywhere;
    }
    CDBSubtitleList subtitles;
    if (source.GetSubtitles(file.ID, subtitles, serverFlag) == 0) return 0;
    const long long own = source.GetDeviceSubtitle(file.ID, device.ID, serverFlag);
    if (own < 0) {
        DEVICES_LOG(INFO, kMethod, "Burned subtitles disabled for file: %lld, device: %lld", file.ID, device.ID);
        return own;
    }
    if (own > 0) {
        DEVICES_LOG(INFO, kMethod, "Burned subtitles override found for file: %lld, device: %lld (%lld)", file.ID,
                    device.ID, own);
        return own;
    }
    const CDevice* definition = device.GetDefinition();
    // One external subtitle the renderer can show is enough to burn none.
    if (definition && !GetSupportedSubtitles(*definition, subtitles).empty()) return 0;
    return PickSubtitleByLanguage(subtitles, device.SubtitlesLanguage);
}

// A type passes when all its bits are set in the definition's mask: with a mask of 6, type 4
// passes and type 8 does not. The pointers returned belong to the list and are valid only while it
// lives.
std::vector<const CDBSubtitle*> CDevices::GetSupportedSubtitles(const CDevice& definition,
                                                                const CDBSubtitleList& subtitles) {
    std::vector<const CDBSubtitle*> supported;
    for (const auto& subtitle : subtitles)
        if ((static_cast<unsigned>(subtitle->SubtitleType) & ~definition.external) == 0)
            supported.push_back(subtitle.get());
    return supported;
}

// The order of the languages outranks the order of the rows: "de,en" picks a German subtitle even
// when an English one comes first. Without a match the first row is taken.
long long CDevices::PickSubtitleByLanguage(const CDBSubtitleList& subtitles, const std::string& languages) {
    for (const std::string& language : tsm::str::Split(languages, ',')) {
        if (language.empty()) continue;
        for (const auto& subtitle : subtitles)
            if (tsm::str::EqualsNoCase(subtitle->SubtitleLanguage, language)) return subtitle->ID;
    }
    return subtitles.empty() ? 0 : subtitles.front()->ID;
}

// Here the file's stream order decides: the first picture subtitle in any listed language wins,
// wherever that language stands in the list. Without a match the first picture subtitle is used,
// and 0 means there is none.
long long CDevices::GetBurnEmbeddedSubtitleID(const CDBDevice& device, const CDBItemFile& file) {
    const CDBStream* first = nullptr;
    for (const auto& stream : file.SubtitleStreams) {
        if (!IsPictureSubtitle(stream->CodecID)) continue;
        if (!first) first = stream.get();
        if (!device.SubtitlesLanguage.empty() && InLanguages(device.SubtitlesLanguage, stream->StreamLanguage))
            return stream->ID;
    }
    return first ? first->ID : 0;
}
