// The fourth protocolInfo field, and the renderer-specific names of containers.

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMDeviceTypes.h"
#include "platform/runtime/StringUtil.h"

namespace {

// DLNA.ORG_FLAGS bits.
constexpr uint32_t kFlagTimeSeek = 1u << 30;
constexpr uint32_t kFlagByteSeek = 1u << 29;
constexpr uint32_t kFlagConverted = 1u << 26;
constexpr uint32_t kFlagStreaming = 1u << 24;
constexpr uint32_t kFlagInteractive = 1u << 23;
constexpr uint32_t kFlagBackground = 1u << 22;
constexpr uint32_t kFlagDlnaV15 = 1u << 20;

// Picks the one transfer mode bit of a resource. Kinds below 12 stream, 12, 13 and 42 are
// interactive, and 14 and 15 are background transfers except on an LG.
uint32_t TransferMode(int kind, int deviceType) {
    if (kind < 12) return kFlagStreaming;
    if (kind == 12 || kind == 13 || kind == 42) return kFlagInteractive;
    if (kind == 14 || kind == 15) return deviceType == kDeviceLG ? kFlagInteractive : kFlagBackground;
    return kFlagStreaming;
}

}  // namespace

// Puts the field together from the definition's switches, the format's profile and the kind of
// resource. With `dlnapi` off the answer is "*", which leaves everything open.
std::string CDBMediaServerDelegate::BuildDLNAFlags(const CDevicesFormat& format, const CDBDevice& device, bool native,
                                                   int kind, int system) {
    const CDevice* definition = device.GetDefinition();
    // A device without a definition is served by the default switches of CDevice; being static,
    // the object is built once.
    static const CDevice defaults;
    const CDevice& switches = definition ? *definition : defaults;
    if (!switches.dlnapi) return "*";

    int byteSeek = switches.seekbytes ? 1 : 0;
    int timeSeek = switches.seektime ? 1 : 0;
    int converted = native ? 0 : 1;
    // These kinds can be sought by byte and have no time line, whatever the definition says.
    if (kind == 12 || kind == 13 || kind == 42) {
        byteSeek = 1;
        timeSeek = 0;
    }
    // Done before the flags are put together, so a value of 0 also clears the converted bit. A
    // value of 2 drops only the CI text and leaves the bit as it is.
    if (switches.dlnaci == 0) converted = 0;
    const std::string ciText = switches.dlnaci == 2 ? "" : ";DLNA.ORG_CI=" + std::to_string(converted);

    uint32_t flags = kFlagDlnaV15 | TransferMode(kind, switches.type);
    if (timeSeek) flags |= kFlagTimeSeek;
    if (byteSeek) flags |= kFlagByteSeek;
    if (converted) flags |= kFlagConverted;

    // Time comes first, then byte: "01" means byte seeking alone.
    const std::string op = "DLNA.ORG_OP=" + std::to_string(timeSeek) + std::to_string(byteSeek);
    std::string field;
    // Leaves out profile and CI; the flags below are still appended.
    if (switches.dlnaseekonly) {
        field = op;
    } else {
        const std::string& profile =
            format.dlna[static_cast<size_t>(CDevices::GetDlnaProfileIndex(device, system, format))];
        field = profile.empty() ? op + ciText : "DLNA.ORG_PN=" + profile + ";" + op + ciText;
    }
    // Flags given by the format win, even when the definition's own `dlnaflags` switch is off.
    if (!format.dlnaflags.empty()) {
        field += ";DLNA.ORG_FLAGS=" + format.dlnaflags;
    } else if (switches.dlnaflags) {
        // The primary flags as eight hex digits, then the 24 reserved zeros: written by
        // hand, since every resource of every page has them.
        static constexpr char kHex[] = "0123456789ABCDEF";
        field += ";DLNA.ORG_FLAGS=";
        // A converted thumbnail has bits 20, 23, 26 and 29 set, which is written as 24900000.
        for (int shift = 28; shift >= 0; shift -= 4) field += kHex[(flags >> shift) & 0xF];
        field.append(24, '0');
        field += ';';
    }
    return field;
}

// Translates ids that some renderers use on their own into library ids, changing `id` in place.
// Returns the number of a special list, or -1 when `id` is to be read as an ordinary object id.
int CDBMediaServerDelegate::ProcessObjectID(const CDBDevice* device, std::string& id) {
    const CDevice* definition = device ? device->GetDefinition() : nullptr;
    const int type = definition ? definition->type : 0;
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ProcessObjectID", "Started processing %d, %s", type, id.c_str());
    int special = -1;
    switch (type) {
        case kDeviceMicrosoft:
        case kDevicePCHA:
        case kDevicePCHC:
        case kDeviceSagem:
            special = CDBFuncs::GetObjectType(id);
            // Callers test for -1 to recognise ordinary ids, so 0 is folded into it.
            if (special == 0) special = -1;
            break;
        case kDeviceSamsung:
            if (id == "1") {
                // This renderer's "1" stands for the root.
                id = "0";
            } else if (tsm::str::EqualsNoCase(id, "V_T") || tsm::str::EqualsNoCase(id, "V_D")) {
                special = 2;
            } else if (tsm::str::EqualsNoCase(id, "A_T") || tsm::str::EqualsNoCase(id, "A_D")) {
                special = 1;
            } else if (tsm::str::EqualsNoCase(id, "I_T") || tsm::str::EqualsNoCase(id, "I_D")) {
                special = 3;
            }
            break;
        default:
            break;
    }
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ProcessObjectID", "Special folder: %d", special);
    // Music, video and photo become real root folders, and `special` goes back to -1 so that
    // ListPage lists them as folders. "V_D" gives 2, the table gives subtype 1, and `id` becomes
    // that folder's id. Higher numbers are returned as they are, for GetItems.
    if (special >= 1 && special <= 3) {
        static const int kRootSubtypes[] = {0, 3, 1, 2};  // music, video, photo
        const long long root = CDB::GetDB(true)->GetFolderIDBySubtype(kRootSubtypes[special]);
        if (root <= 0)
            MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate::ProcessObjectID", "Root not found for: %d", special);
        CDBObjectID parsed("0");
        id = parsed.BuildRootChildID(root, 30);
        special = -1;
    }
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::ProcessObjectID", "Finished processing: %d, %s", special,
                    id.c_str());
    return special;
}
