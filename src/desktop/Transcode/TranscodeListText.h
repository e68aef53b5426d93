#pragma once
// How the transcode dialogs name formats and codecs in their lists and find an
// entry again: "name (id)" unless the two agree apart from case.
#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Devices/Devices.h"
#include "desktop/Transcode/TranscodeDeviceEntries.h"

namespace tsm::transcode {

inline bool SameNoCase(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

inline std::string NameAndId(const std::string& name, const std::string& id) {
    return SameNoCase(name, id) ? name : name + " (" + id + ")";
}

// The entry whose id equals `id` apart from case, else the first (-1 when empty).
inline int SelectById(const std::vector<CTranscodeListEntry>& entries, const std::string& id) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (SameNoCase(entries[i].id, id)) return static_cast<int>(i);
    return entries.empty() ? -1 : 0;
}

// The encodable codecs of a list, as entries.
template <typename Codec>
std::vector<CTranscodeListEntry> CodecEntries(const std::vector<std::unique_ptr<Codec>>* codecs) {
    std::vector<CTranscodeListEntry> entries;
    if (codecs)
        for (const auto& codec : *codecs)
            if (codec->encode) entries.push_back({NameAndId(codec->codec, codec->id), codec->id, 0});
    return entries;
}

// The id of the first encodable codec whose entry text is `text` apart from case; "" none.
template <typename Codec>
std::string CodecIdOfText(const std::vector<std::unique_ptr<Codec>>* codecs, const std::string& text) {
    if (codecs)
        for (const auto& codec : *codecs)
            if (codec->encode && SameNoCase(NameAndId(codec->codec, codec->id), text)) return codec->id;
    return {};
}

// A definition's formats of one kind (10, 11, 12) it can encode into, in definition order.
inline std::vector<const CDevicesFormat*> EncodeFormats(const CDevices* definitions, int kind,
                                                        const std::string& definition) {
    std::vector<const CDevicesFormat*> formats;
    const auto* all = definitions ? definitions->GetDeviceFormats(kind, definition) : nullptr;
    if (all)
        for (const auto& format : *all)
            if (format->encode) formats.push_back(format.get());
    return formats;
}

// The format a list entry names: its text compared with case, the first of equal texts.
inline const CDevicesFormat* FormatOfEntry(const std::vector<const CDevicesFormat*>& formats,
                                           const CTranscodeListEntry* entry) {
    if (entry)
        for (const CDevicesFormat* format : formats)
            if (NameAndId(format->format, format->id) == entry->text) return format;
    return nullptr;
}

}  // namespace tsm::transcode
