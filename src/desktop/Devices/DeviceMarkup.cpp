/*
 * Builds the two-line markup caption of a device row by appending to one string. The first line
 * identifies the device and says whether it is online or blocked; the second gives its definition
 * and transcoding settings, leaving out those that are not set. Labels come from the string table
 * by id, and texts supplied by the device pass through Escaped before they are joined, since a
 * stray bracket or ampersand would break the markup around them.
 */
#include "desktop/Devices/DeviceMarkup.h"

#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Device.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/OutsideName.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/DeviceData.h"

namespace {

constexpr const char* kGreenRun = "<Run Foreground='#00AA00'>";
constexpr const char* kRedRun = "<Run Foreground='#AA0000'>";

// Takes its argument by value because EscapeXML changes the string in place.
std::string Escaped(std::string text) {
    CDBFuncs::EscapeXML(text);
    return text;
}

std::string Text(unsigned id) { return CMsg(id).Text(); }

// ", <label>: <Bold><Run green>" value "</Run></Bold>"
std::string GreenField(unsigned label, const std::string& value) {
    // The value goes in as it is, so a caller must escape it first when it is not one of the
    // program's own texts.
    return ", " + Text(label) + ": <Bold>" + kGreenRun + value + "</Run></Bold>";
}

// Two regions have fixed names and two come from the string table. A number outside 1 to 4 gives
// an empty name.
std::string RegionName(int region) {
    switch (region) {
        case 1:
            return "PAL";
        case 2:
            return "NTSC";
        case 3:
            return Text(491);
        case 4:
            return Text(490);
        default:
            return {};
    }
}

std::string AspectRatioName(int ratio) {
    switch (ratio) {
        case 1:
            return "16:9 (1.78:1)";
        case 2:
            return "Wide (2.39:1)";
        case 3:
            return "Wide US (1.85:1)";
        case 4:
            return "Wide EU (1.66:1)";
        case 5:
            return "4:3 (1.33:1)";
        default:
            return {};
    }
}

bool IsOnline(const CDBDevice& device, const std::vector<std::shared_ptr<tsm::upnp::DeviceData>>* renderers) {
    // A device stored without a UUID is never online; comparing its empty text could match a
    // renderer that has none either.
    if (!renderers || device.DeviceUUID.empty()) return false;
    for (const auto& renderer : *renderers) {
        // UUIDs are compared without regard to case, so "uuid:AB" and "uuid:ab" are the same
        // device.
        if (renderer && tsm::str::EqualsNoCase(renderer->GetUUID(), device.DeviceUUID)) return true;
    }
    return false;
}

}  // namespace

std::string CDeviceMarkup::Build(const CDBDevice& device,
                                 const std::vector<std::shared_ptr<tsm::upnp::DeviceData>>* renderers) {
    std::string out =
        "<StackPanel Margin='2,0,0,0' MinHeight='36' VerticalAlignment='Top' "
        "HorizontalAlignment='Left'><TextBlock Padding='2,0,2,0'><Bold>";
    // Caption runs before Escaped, so that the escaping covers the final text. A device without a
    // name shows text 484 instead.
    out += device.DeviceFriendlyName.empty() ? Text(484) : Escaped(COutsideName::Caption(device.DeviceFriendlyName));
    out += "</Bold>, IP: <Bold>" + Escaped(device.IPAddress) + "</Bold>, MAC: <Bold>" + Escaped(device.MACAddress) +
           "</Bold>";
    if (!device.DeviceManufacturer.empty())
        out += ", " + Text(487) + ": <Bold>" + Escaped(COutsideName::Caption(device.DeviceManufacturer)) + "</Bold>";
    if (!device.DeviceModel.empty())
        out += ", " + Text(488) + ": <Bold>" + Escaped(COutsideName::Caption(device.DeviceModel)) + "</Bold>";
    if (IsOnline(device, renderers)) out += ", " + Text(494) + ": <Bold>" + kGreenRun + Text(495) + "</Run></Bold>";
    if (!device.DeviceAccess) out += std::string(", <Bold>") + kRedRun + Text(792) + "</Run></Bold>";
    out += "</TextBlock><TextBlock Padding='2,0,2,0'>" + Text(497) + ": <Bold>";
    const CDevice* definition = device.GetDefinition();
    // A device with no definition attached shows an empty name here, so the caller should attach
    // it before building.
    out += Escaped(definition ? definition->DisplayName : std::string());
    out += "</Bold>, " + Text(498) + ": <Bold>";
    // Both branches open a coloured run, green for on and red for off; the line after this closes
    // whichever was opened.
    out += device.DeviceTranscoding ? std::string(kGreenRun) + Text(485) : std::string(kRedRun) + Text(486);
    out += "</Run></Bold>";
    // Zero means not set for the rating, region and aspect ratio, and the whole field is then left
    // out. A region of 1 adds the label of text 489 with a green PAL.
    if (device.DeviceRating != 0) out += GreenField(359, Escaped(CDBFuncs::GetParentalRatingName(device.DeviceRating)));
    if (device.DeviceRegion != 0) out += GreenField(489, RegionName(device.DeviceRegion));
    if (device.TranscodingAspectRatio != 0) out += GreenField(492, AspectRatioName(device.TranscodingAspectRatio));
    if (device.TranscodingUpscale) out += std::string(", <Bold>") + kGreenRun + Text(493) + "</Run></Bold>";
    if (device.SubtitlesBurn) out += GreenField(788, Text(485));
    if (device.AutoTranscode) out += GreenField(802, Text(485));
    out += "</TextBlock></StackPanel>";
    return out;
}
