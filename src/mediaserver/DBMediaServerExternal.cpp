// The companion files of a video offered with it: its subtitle files, in the
// form each renderer family reads them, and Samsung's metadata file.

#include <list>
#include <memory>

#include "core/Database/Main/DB.h"
#include "core/Devices/Device.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMMediaItem.h"
#include "platform/http/HttpUrl.h"

namespace {

// The definition's `external` value that takes no subtitle files at all.
constexpr unsigned kExternalDisabled = 0x10000;

// What a title may not hold as it is in the query of a subtitle URL.
constexpr const char* kUnsafeQueryCharacters = " !\"<>\\^`{}|#[]";

// How a subtitle type is offered. LG renderers read most types from a query
// ("?sub=<title>.srt") and want no subtitle entry; Samsung renderers read the
// caption types as "smi/caption".
struct SubtitleForm {
    int type;
    const char* extension;
    const char* mime;  // renderers other than LG and Samsung
    const char* lgMime;
    const char* samsungMime;
    bool lgQuery;
};

// MicroDVD files end in ".sub" for renderers, like SUB files; the ".mdvd" before
// it tells a request for one from a request for a SUB file.
const SubtitleForm kSubtitleForms[] = {
    {kSubtitleSRT, ".srt", "text/srt", "text/srt", "smi/caption", true},
    {kSubtitleSMI, ".smi", "smi/caption", "text/smi", "smi/caption", true},
    {kSubtitleSUB, ".sub", "text/sub", "text/sub", "smi/caption", true},
    {kSubtitleASS, ".ass", "text/ssa", "text/ssa", "smi/caption", true},
    {kSubtitleMicroDVD, ".mdvd.sub", "text/plain", "text/plain", "text/plain", false},
    {kSubtitleIDX, ".idx", "text/idx", "text/idx", "text/idx", true},
};

const SubtitleForm* FindSubtitleForm(int type) {
    for (const SubtitleForm& form : kSubtitleForms)
        if (form.type == type) return &form;
    return nullptr;
}

// Whether the renderer's definition takes subtitle files of that type; logs why not.
bool TakesSubtitleType(const CDevice& definition, const CDBDevice& device, int type) {
    if (definition.external == 0) return true;
    if (definition.external == kExternalDisabled) {
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::BuildExternal",
                        "External subtitles not supported by device: %s, %s", device.DeviceDefinition.c_str(),
                        definition.DisplayName.c_str());
        return false;
    }
    if ((static_cast<unsigned>(type) & ~definition.external) != 0) {
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate::BuildExternal",
                        "External subtitles type %d not supported by device: %s, %s", type,
                        device.DeviceDefinition.c_str(), definition.DisplayName.c_str());
        return false;
    }
    return true;
}

}  // namespace

void CDBMediaServerDelegate::BuildExternal(MediaResourceRequest& request, bool burnIn) {
    const CDBItemFile& file = request.file;
    const CDevice* definition = request.device.GetDefinition();
    if (!definition) return;
    const int family = definition->type;
    if (!burnIn) {
        std::list<std::unique_ptr<CDBExternalFile>> externals;
        CDB::GetDB(true)->GetExternalFiles(file.ID, externals);
        std::string subtitleUri;
        for (const auto& external : externals) {
            if (!TakesSubtitleType(*definition, request.device, external->ExternalType)) continue;
            const SubtitleForm* form = FindSubtitleForm(external->ExternalType);
            if (!form) continue;
            if (subtitleUri.empty())
                subtitleUri = BuildResourceUri(request.baseUrl, request.id.BuildItemID(file, 14, 0));
            tsm::upnp::MediaItemResource resource;
            const bool query = family == kDeviceLG && form->lgQuery;
            const char* mime = family == kDeviceLG        ? form->lgMime
                               : family == kDeviceSamsung ? form->samsungMime
                                                          : form->mime;
            resource.protocolInfo = tsm::upnp::ProtocolInfo(mime, "*");
            resource.uri = subtitleUri;
            if (query) resource.uri += "?sub=" + tsm::http::PercentEncode(file.Title, kUnsafeQueryCharacters);
            resource.uri += form->extension;
            if (!query) request.item.subtitles.push_back({resource.uri, form->type});
            request.item.resources.push_back(std::move(resource));
        }
    }
    // Samsung renderers always get the metadata file; one is made when none is stored.
    if (family == kDeviceSamsung)
        request.item.subtitles.push_back(
            {BuildResourceUri(request.baseUrl, request.id.BuildItemID(file, 15, 0)) + ".mta", kSubtitleMetadata});
}
