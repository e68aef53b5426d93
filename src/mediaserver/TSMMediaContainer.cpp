/*
 * Appends one container element to the caller's string. The constructor copies what it needs from
 * the folder and renderer records, so writing later needs neither. The mask picks the optional
 * parts, while id, parent, title and class are written whatever it holds.
 */
#include "mediaserver/TSMMediaContainer.h"

#include "core/Devices/Device.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/upnp/DidlFilter.h"
#include "platform/upnp/DidlWriter.h"

using namespace tsm::upnp::didl;

// Either pointer may be null, which leaves the defaults. A device without a definition keeps
// deviceType 0, so the Sony branch below is not taken.
CTSMMediaContainer::CTSMMediaContainer(const CDBItemFolder* folder, const CDBDevice* device) {
    if (folder) mediaClass = folder->Subtype;
    if (device) {
        extensionsDisabled = device->DisableManufacturerExtensions;
        advancedFlags = device->Advanced;
        if (const CDevice* definition = device->GetDefinition()) deviceType = definition->type;
    }
}

void CTSMMediaContainer::ToDidl(uint64_t mask, std::string& out) {
    out += "<container";
    AppendAttribute(out, "id", objectId);
    AppendAttribute(out, "parentID", parentId);
    if ((mask & kRefId) && !referenceId.empty()) AppendAttribute(out, "refID", referenceId);
    out += restricted ? " restricted=\"1\"" : " restricted=\"0\"";
    if (mask & kSearchable) out += searchable ? " searchable=\"1\"" : " searchable=\"0\"";
    // Only -1 means the count is unknown; an empty container still gets childCount="0".
    if (childCount != -1) AppendAttribute(out, "childCount", childCount);
    out += '>';

    if (mask & kSearchClassAndIcon) {
        for (const tsm::upnp::SearchClass& searchClass : searchClasses) {
            out += searchClass.includeDerived ? "<upnp:searchClass includeDerived=\"1\""
                                              : "<upnp:searchClass includeDerived=\"0\"";
            if (!searchClass.friendlyName.empty()) AppendAttribute(out, "name", searchClass.friendlyName);
            out += '>';
            AppendText(out, searchClass.type);
            out += "</upnp:searchClass>";
        }
    }
    // The range test also guards the table index below: class 2 picks "P", and 0, an ordinary
    // folder, writes no element at all.
    if (deviceType == kDeviceSony && !extensionsDisabled && mediaClass >= 1 && mediaClass <= 3) {
        static const char* const kMediaClasses[] = {"", "V", "P", "M"};
        AppendElement(out, "av:mediaClass", kMediaClasses[mediaClass]);
    }
    // Changes the member itself, which is harmless on a second call because the first letter is
    // then no longer lower case.
    CapitaliseTitle(title, advancedFlags);
    AppendElement(out, "dc:title", title);
    if ((mask & kDescription) && !description.empty()) AppendElement(out, "dc:description", description);
    if ((mask & kLongDescription) && !longDescription.empty())
        AppendElement(out, "upnp:longDescription", longDescription);
    if (mask & kAlbumArt) {
        AppendAlbumArts(out, albumArts);
    }
    if ((mask & kSearchClassAndIcon) && !iconUri.empty()) AppendElement(out, "upnp:icon", iconUri);
    AppendClass(out, objectClass);
    out += "</container>";
}
