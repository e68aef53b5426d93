// Browse and Search answered from the library.

#include "mediaserver/DBMediaServerDelegate.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Database/Main/SearchCriteria.h"
#include "core/Database/Main/SearchCriteriaParser.h"
#include "core/Database/Main/SearchQuery.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/MediaServerHost.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMMediaContainer.h"
#include "mediaserver/TSMMediaItem.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/StringPool.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/DidlFilter.h"
#include "platform/upnp/DidlWriter.h"
#include "platform/upnp/NetworkInterfaces.h"

using tsm::upnp::Action;
using tsm::upnp::BrowseArguments;

namespace {

// The leading space in these attributes lets DidlHeader string them together. This one goes to
// Samsung renderers and the next to Sony ones, while the third goes to every renderer.
constexpr const char* kSecDidlNamespaceAttribute = " xmlns:sec=\"http://www.sec.co.kr/dlna\"";
constexpr const char* kSonyDidlNamespaceAttribute = " xmlns:av=\"urn:schemas-sony-com:av\"";
constexpr const char* kPacketVideoNamespace = " xmlns:pv=\"http://www.pv.com/pvns/\"";
// The sort attribute that makes RefreshRandomOrder shuffle a folder's files.
constexpr int kRandomOrder = 201;
// The object-id types of library folders: root folders (30) to playlists (33).
constexpr int kRootFolderType = 30, kPlaylistFolderType = 33;
// A container made from a metadata value (an album, an artist): its id names the
// value, not a folder, so only the special lists' statements know its contents.
constexpr int kValueContainerType = 34;
constexpr const char* kAlbumClass = "object.container.album.musicAlbum";

// The parental level hides the object from this renderer, as listings hide it.
bool HiddenFrom(int parental, const CDBDevice& device) {
    // Level 0 means no limit. With level 3 an object rated 3 is shown and one rated 4 is hidden.
    const int level = CDBFuncs::GetDeviceParentalRating(&device);
    return level != 0 && parental > level;
}

void LogDevice(const CDBDevice& device) {
    const CDevice* definition = device.GetDefinition();
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate", "Device definition: %s, %s (transcoding: %d)",
                    device.DeviceDefinition.c_str(), definition ? definition->DisplayName.c_str() : "",
                    device.DeviceTranscoding ? 1 : 0);
}

// Writes the four output arguments of Browse and Search. The first one that fails ends the chain
// and makes the whole action fail.
int SetResult(Action& action, std::string didl, unsigned returned, unsigned total, long long updateID) {
    // Logged before the text is moved into the action, which would leave nothing to log.
    MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate", "%s", didl.c_str());
    if (action.SetArgumentValue("Result", std::move(didl)) != tsm::kResultSuccess ||
        action.SetArgumentValue("NumberReturned", std::to_string(returned)) != tsm::kResultSuccess ||
        action.SetArgumentValue("TotalMatches", std::to_string(total)) != tsm::kResultSuccess ||
        action.SetArgumentValue("UpdateID", std::to_string(updateID)) != tsm::kResultSuccess) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate", "Setting the answer's arguments failed");
        return tsm::kResultFailure;
    }
    return tsm::kResultSuccess;
}

// A steady clock does not jump when the system time is set, so differences between two readings
// stay meaningful. It is the default for `m_Clock`.
uint64_t SteadyMilliseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

// What one request has gathered, filled by Start and kept on the stack of the handler. After a
// successful Start `parsed` and `db` are set, but `device` may still be null, and each handler has
// to test it.
struct CDBMediaServerDelegate::Request {
    std::string id;
    std::unique_ptr<CDBObjectID> parsed;
    std::unique_ptr<CDBDevice> device;
    // -1 marks an ordinary object id. Other values come from the special ids of some renderers and
    // may go with an id that does not parse.
    int special = -1;
    int showPlayCounter = 0;
    std::string baseUrl;
    CDB* db = nullptr;
    std::unique_ptr<SearchCriteria> criteria;  // Search only, once read and checked
};

CDBMediaServerDelegate::CDBMediaServerDelegate(CMediaServerHost& host, std::string fileRoot)
    : m_Host(host), m_FileRoot(std::move(fileRoot)), m_Clock(SteadyMilliseconds) {}

CDBMediaServerDelegate::~CDBMediaServerDelegate() = default;

// Loopback addresses are recognised by their prefix; others are compared as text with the
// addresses of the machine's interfaces.
bool CDBMediaServerDelegate::IsOwnAddress(const std::string& address) {
    if (address.rfind("127.", 0) == 0) return true;
    for (const tsm::upnp::NetworkInterface& network : tsm::upnp::ListNetworkInterfaces(true))
        for (const tsm::upnp::NetworkAddress& entry : network.addresses)
            if (entry.address == address) return true;
    return false;
}

std::string CDBMediaServerDelegate::DidlHeader(const CDBDevice& device) {
    const CDevice* definition = device.GetDefinition();
    const int type = definition ? definition->type : 0;
    std::string extra = kPacketVideoNamespace;
    if (type == kDeviceSamsung) extra += kSecDidlNamespaceAttribute;
    if (type == kDeviceSony) extra += kSonyDidlNamespaceAttribute;
    return tsm::upnp::didl::Header(extra);
}

// The common first half of the three handlers: checks the criteria, finds the device, translates
// the id and refuses unknown ids and blocked devices. On failure the error is already set on the
// action, so the caller only has to return.
int CDBMediaServerDelegate::Start(Action& action, const BrowseArguments& arguments,
                                  const tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                                  bool search, Request& state) {
    if (search) {
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate",
                        "Processing from %s with id=\"%s\", search=\"%s\", filter=\"%s\", start=%u, count=%u",
                        context.remoteAddress.c_str(), arguments.objectId.c_str(), arguments.searchCriteria.c_str(),
                        arguments.filter.c_str(), arguments.startingIndex, arguments.requestedCount);
        if (arguments.searchCriteria == "Unknownfieldname") {
            MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate", "Unsupported or invalid search criteria: %s",
                            arguments.searchCriteria.c_str());
            action.SetError(708, "Unsupported or invalid search criteria");
            return tsm::kResultFailure;
        }
        // Criteria that cannot be read, or that ask for a property the server does
        // not advertise, are refused before anything is looked up. Empty criteria
        // keep their empty answer.
        std::string why;
        // Trimmed on a copy, so the parser still gets the criteria as sent. The copy then tells
        // blank criteria, which are no error, from criteria that failed to parse.
        std::string trimmed = arguments.searchCriteria;
        if (!tsm::str::Trim(trimmed).empty()) {
            state.criteria = SearchCriteriaParser::Parse(arguments.searchCriteria, why);
            // Dropping criteria that fail the check sends both kinds of failure through the one
            // 708 answer below, with `why` holding the reason for the log.
            if (state.criteria && !SearchQuery::Check(*state.criteria, why)) state.criteria.reset();
        }
        if (!state.criteria && !trimmed.empty()) {
            MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate", "Unsupported or invalid search criteria: %s (%s)",
                            arguments.searchCriteria.c_str(), why.c_str());
            action.SetError(708, "Unsupported or invalid search criteria");
            return tsm::kResultFailure;
        }
    } else {
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate",
                        "Processing from %s with id=\"%s\", filter=\"%s\", start=%u, count=%u",
                        context.remoteAddress.c_str(), arguments.objectId.c_str(), arguments.filter.c_str(),
                        arguments.startingIndex, arguments.requestedCount);
    }
    // An empty id is read as the root.
    state.id = arguments.objectId.empty() ? "0" : arguments.objectId;
    // The thread's connections stay open for the next request of its kept-alive
    // connection (prepared statements included) and close when the thread ends.
    state.db = CDB::GetDB(true);
    // Without a device list `device` stays null and Start goes on; the missing device is answered
    // later with 412.
    if (CDevices* devices = m_Host.GetDevices())
        state.device = devices->GetDeviceHttp(request, context.localAddress, context.remoteAddress);
    state.showPlayCounter = CDBConfig::GetDB(true, false)->GetShowPlayCounter();
    state.baseUrl = MakeBaseUrl(request, context);
    if (state.device) {
        LogDevice(*state.device);
        if (!search) {
            // May rewrite `state.id`, so the id must not be parsed before this point.
            state.special = ProcessObjectID(state.device.get(), state.id);
        } else if (const CDevice* definition = state.device->GetDefinition()) {
            const int type = definition->type;
            // A search only looks the number up and leaves the id as sent. Unlike ProcessObjectID
            // it keeps a 0, so SearchOf has to test for values above 0: a test against -1 would
            // also catch those searches.
            if (type == kDeviceMicrosoft || type == kDevicePCHC || type == kDevicePCHA || type == kDeviceSagem)
                state.special = CDBFuncs::GetObjectType(state.id);
        }
    }
    state.parsed = std::make_unique<CDBObjectID>(state.id);
    // An id that does not parse is accepted when it named a special list. A blocked device gets
    // the same answer as an unknown id, so it learns nothing about the object.
    if ((!state.parsed->IsValid() && state.special == -1) || CDBFuncs::IsDeviceBlocked(state.device.get())) {
        MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate", "ObjectID not found.");
        action.SetError(701, "ObjectID does not exist.");
        return tsm::kResultFailure;
    }
    return tsm::kResultSuccess;
}

// Answers with the one object named by the id. Whatever is missing or hidden leaves `object` null
// and ends in the same 701 error.
int CDBMediaServerDelegate::OnBrowseMetadata(Action& action, const BrowseArguments& arguments,
                                             const tsm::http::HttpRequest& request,
                                             const tsm::http::HttpRequestContext& context) {
    Request state;
    if (Start(action, arguments, request, context, false, state) != tsm::kResultSuccess) return tsm::kResultFailure;
    CDBObjectID& id = *state.parsed;
    // Only the desktop program on this machine browses on behalf of a renderer:
    // from anywhere else the suffix would lift a renderer's parental level and block.
    if (id.GetDeviceID() > 0 && IsOwnAddress(context.remoteAddress)) {
        CDevices* devices = m_Host.GetDevices();
        // Replaces the device found from the request. A device id that cannot be resolved leaves
        // null, which is refused just below.
        state.device = devices ? devices->GetDeviceDB(id.GetDeviceID()) : nullptr;
    }
    if (!state.device) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate", "Device not found in DB!");
        action.SetError(412, "Precondition failed");
        return tsm::kResultFailure;
    }
    LogDevice(*state.device);
    const CDBDevice& device = *state.device;

    std::unique_ptr<tsm::upnp::MediaObject> object;
    {
        // One read transaction covers the lookup and the visibility check, so both see the same
        // state of the library. It ends with this block, before the answer is written.
        tsm::db::PageReadTransaction transaction(state.db->GetConnection());
        // Tested ahead of the folder types, because the item id is that of a metadata value and a
        // folder lookup with it would look for the wrong thing.
        if (id.GetType() == kValueContainerType) {
            object = BuildValueContainer(state, id, device);
        } else if (CDBFuncs::IsFolderType(id.GetType())) {
            std::unique_ptr<CDBItemFolder> folder;
            // Hidden as its parent's listing hides it: a value folder of hidden files only too.
            if (state.db->GetItemFolder(id.GetItemID(), folder, true, &device) && folder &&
                state.db->IsFolderShown(id.GetItemID(), &device))
                object = BuildFromItemFolder(*folder, state.baseUrl, id, false, device);
        } else {
            std::unique_ptr<CDBItemFile> file;
            // A file above the renderer's parental level is treated as if it were not there.
            if (state.db->GetItemFile(id.GetItemID(), file) && file && !HiddenFrom(file->Parental, device)) {
                CDBForcedFile forced;
                // The override has to be loaded first, since the builders read their transcoding
                // choice from `forced`.
                PrepareForcedFile(*state.db, *file, device, forced);
                object = BuildFromItemFile(*file, state.baseUrl, id, device, forced, state.showPlayCounter);
            }
        }
    }
    if (!object) {
        MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate", "Item not found.");
        action.SetError(701, "ObjectID does not exist.");
        return tsm::kResultFailure;
    }
    std::string didl = DidlHeader(device);
    object->ToDidl(tsm::upnp::didl::ConvertFilterToMask(arguments.filter), didl);
    didl += tsm::upnp::didl::kFooter;
    // A folder reports its own id, a file the id of the folder it lies in.
    const long long updateID = CDBFuncs::IsFolderType(id.GetType()) ? id.GetItemID() : id.GetParentID();
    const int result = SetResult(action, std::move(didl), 1, 1, updateID);
    return result;
}

int CDBMediaServerDelegate::OnBrowseDirectChildren(Action& action, const BrowseArguments& arguments,
                                                   const tsm::http::HttpRequest& request,
                                                   const tsm::http::HttpRequestContext& context) {
    Request state;
    if (Start(action, arguments, request, context, false, state) != tsm::kResultSuccess) return tsm::kResultFailure;
    return ListPage(action, arguments, state, false);
}

int CDBMediaServerDelegate::OnSearchContainer(Action& action, const BrowseArguments& arguments,
                                              const tsm::http::HttpRequest& request,
                                              const tsm::http::HttpRequestContext& context) {
    Request state;
    if (Start(action, arguments, request, context, true, state) != tsm::kResultSuccess) return tsm::kResultFailure;
    return ListPage(action, arguments, state, true);
}

// Lists one page for Browse and Search alike. After the refusals it fetches children, builds each
// one and appends it to the DIDL text until the request is met or the size limit is reached. The
// count returned may thus be smaller than the count asked for, while the total still tells the
// renderer to ask again.
int CDBMediaServerDelegate::ListPage(Action& action, const BrowseArguments& arguments, Request& state, bool search) {
    CDBObjectID& id = *state.parsed;
    // A special number passes even if the id itself is no folder type, because GetItems works with
    // the id as text.
    if (!CDBFuncs::IsFolderType(id.GetType()) && state.special == -1) {
        if (!search)
            MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate",
                            "The specified ObjectID or ContainerID identifies an object that is not a container.");
        // An item has no children: an empty listing, which every control point reads.
        const CDBDevice defaultDevice;
        // Comes before the test for a missing device, so a default device is used for the header
        // when there is none.
        const std::string empty = DidlHeader(state.device ? *state.device : defaultDevice) + tsm::upnp::didl::kFooter;
        const int result = SetResult(action, empty, 0, 0, id.GetItemID() > 0 ? id.GetItemID() : 1);
        return result;
    }
    if (!state.device) {
        MEDIASERVER_LOG(SEVERE, "CDBMediaServerDelegate", "Device not found in DB!");
        action.SetError(412, "Precondition failed");
        return tsm::kResultFailure;
    }
    const CDBDevice& device = *state.device;
    if (IsHiddenContainer(state, id, device)) {
        MEDIASERVER_LOG(WARNING, "CDBMediaServerDelegate", "Item not found.");
        action.SetError(701, "ObjectID does not exist.");
        return tsm::kResultFailure;
    }
    const CDevice* definition = device.GetDefinition();
    // A renderer without a definition is treated as limited.
    const bool limited = !(definition && definition->nosoaplimit);

    // The footer's length is counted in each size check, so there is room for it when the page is
    // full.
    const size_t overhead = std::char_traits<char>::length(tsm::upnp::didl::kFooter);
    // A page for a renderer with the limit never outgrows it: one buffer holds all of it.
    std::string didl = limited ? tsm::str::StringPool::Shared().Take(kSoapLimit + overhead) : std::string();
    didl += DidlHeader(device);
    const bool valueContainer = id.GetType() == kValueContainerType;
    // Only the first page may change the order: a shuffle between two pages would repeat some
    // files and lose others. It also writes to the database, so it runs before the read
    // transaction opens.
    if (!search && arguments.startingIndex == 0 && !valueContainer) RefreshRandomOrder(id.GetItemID(), device);

    unsigned total = 0;
    unsigned returned = 0;
    {
        tsm::db::PageReadTransaction transaction(state.db->GetConnection());
        CDBItemFolderList folders;
        CDBItemFileList files;
        std::string containerClass;
        // True for a plain browse of a library folder. Special lists and value containers go to
        // GetItems instead.
        const bool folderListing = !search && state.special == -1 && !valueContainer;
        // Null for a browse, and also for a search that the fixed statements answer.
        const std::unique_ptr<SearchQuery> query = search ? SearchOf(arguments, state) : nullptr;
        const unsigned wanted = arguments.requestedCount;  // 0: every child
        // The size limit may cut a long listing short, so a limited renderer's folder is read in
        // pieces and the rest is never loaded.
        const bool chunked = limited && folderListing && (wanted == 0 || wanted > kListChunk);
        unsigned start = arguments.startingIndex;
        unsigned fetched = 0;
        unsigned count = wanted;
        // The next chunk of a chunked folder listing; false when none is left.
        const auto fetch = [&]() {
            if (chunked) {
                // Stops once the requested number has been read. Were `kListChunk` 100 and 250
                // children wanted, the calls would ask for 100, 100 and 50.
                if (fetched == wanted && wanted != 0) return false;
                count = wanted == 0 ? kListChunk : std::min(kListChunk, wanted - fetched);
            }
            // The lists hold one chunk at a time; objects already appended live on only as text.
            folders.clear();
            files.clear();
            if (folderListing) {
                state.db->GetItemChildren(id.GetItemID(), folders, files, total, start, count, &device);
            } else if (query) {
                state.db->SearchFiles(*query, files, total, start, count);
            } else {
                // A class the fixed statements serve: the criteria only choose it.
                state.db->GetItems(state.id, folders, files, total, start, count, &device, containerClass,
                                   search ? arguments.searchCriteria : std::string());
            }
            const unsigned got = static_cast<unsigned>(folders.size() + files.size());
            // Advances by what arrived, not by what was asked for, so a short chunk skips nothing.
            start += got;
            fetched += got;
            return got > 0;
        };
        // The first fetch serves listings of each kind and must come before `albums` is worked
        // out, since GetItems fills `containerClass`. If it finds nothing, the loops below do
        // nothing and the page is just header and footer.
        fetch();
        const uint64_t mask = tsm::upnp::didl::ConvertFilterToMask(arguments.filter);
        const bool albums = containerClass == kAlbumClass;
        bool full = false;
        // Appends one object unless the page would grow past the limit; from then on nothing more is built.
        const auto append = [&](tsm::upnp::MediaObject& object) {
            // The object is written straight into the page and cut off again if it does not fit,
            // so no half-written object can remain.
            const size_t before = didl.size();
            object.ToDidl(mask, didl);
            if (limited && didl.size() + overhead > kSoapLimit) {
                didl.resize(before);
                // Smaller objects after this one are not tried. The page therefore stays an
                // unbroken run, and the renderer can go on at its starting index plus the number
                // returned.
                full = true;
                return;
            }
            ++returned;
            MEDIASERVER_LOG(FINE, "CDBMediaServerDelegate", "Current SOAP response length (%u): %zu", returned,
                            didl.size() + overhead);
        };
        // Folders come before files within a chunk. The fetch stands last in the loop's condition,
        // so no further query runs once the page is full or the total has been reached.
        do {
            for (const std::unique_ptr<CDBItemFolder>& folder : folders) {
                if (full) break;
                std::unique_ptr<CTSMMediaContainer> container =
                    BuildFromItemFolder(*folder, state.baseUrl, id, true, device);
                // The class from GetItems applies to value containers when it is the album class,
                // and otherwise to folders of type 31 and 33. Other containers keep the class
                // BuildFromItemFolder gave them.
                if (!containerClass.empty() && (albums ? folder->Type == 34 : folder->Type == 31 || folder->Type == 33))
                    container->objectClass.type = containerClass;
                append(*container);
            }
            for (const std::unique_ptr<CDBItemFile>& file : files) {
                if (full) break;
                // A new override record for each file, so nothing carries over from the one
                // before.
                CDBForcedFile forced;
                PrepareForcedFile(*state.db, *file, device, forced);
                append(*BuildFromItemFile(*file, state.baseUrl, id, device, forced, state.showPlayCounter));
            }
        } while (chunked && !full && start < total && fetch());
    }
    didl += tsm::upnp::didl::kFooter;
    if (!search) MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate", "nr = %u, tm = %u", returned, total);
    // The total is that of the whole listing, not of this page. The update id falls back to 1
    // where the item id is not positive, as on the root.
    const int result = SetResult(action, std::move(didl), returned, total, id.GetItemID() > 0 ? id.GetItemID() : 1);
    return result;
}

std::unique_ptr<CTSMMediaContainer> CDBMediaServerDelegate::BuildValueContainer(Request& state, CDBObjectID& id,
                                                                                const CDBDevice& device) {
    // Made as the special list that names it makes it: the value as title, the
    // list's number as parent.
    const int list = CDBFuncs::GetObjectType(id.GetParentObjectID());
    // Only the lists 5 to 7 are accepted as parents. The null result becomes the 701 error in
    // OnBrowseMetadata.
    if (list < 5 || list > 7 || id.GetItemID() <= 0) return nullptr;
    CDBItemFolder folder;
    folder.ID = id.GetItemID();
    folder.Type = kValueContainerType;
    folder.ParentID = list;
    // The value's text is the only thing looked up. An empty text means there is nothing to show
    // for this id.
    folder.Title = state.db->GetMetadataValue(folder.ID);
    if (folder.Title.empty()) return nullptr;
    std::unique_ptr<CTSMMediaContainer> container = BuildFromItemFolder(folder, state.baseUrl, id, false, device);
    // Set after the builder has run, because that assigns the general folder class.
    container->objectClass.type = kAlbumClass;
    return container;
}

// Decides who answers a search: a built query, or, with a null result, the fixed statements behind
// GetItems.
std::unique_ptr<SearchQuery> CDBMediaServerDelegate::SearchOf(const BrowseArguments& arguments, const Request& state) {
    const CDBObjectID& id = *state.parsed;
    // The special containers of some renderers keep their fixed statements.
    if (state.special > 0 || !state.criteria || !CDBFuncs::IsFolderType(id.GetType())) return nullptr;
    // Item ids 0 and 1 both mean the whole library and give scope 0; folder 42 limits the search
    // to scope 42.
    const long long scope = id.GetItemID() > 1 ? id.GetItemID() : 0;
    // On the root and in the value containers (an album, an artist: not disk folders or
    // playlists), the classes renderers search for keep their statements, order and totals.
    // A value container's own statements answer "*" too: its files are not below a folder.
    const bool valueContainer = id.GetType() > kPlaylistFolderType;
    // True for criteria that ask for a class and nothing else, and in a value container also for
    // "*".
    const bool classOnly = SearchQuery::IsClassOnly(*state.criteria) ||
                           (valueContainer && state.criteria->kind == SearchCriteria::Kind::All);
    // Class-only criteria on the root in default order keep the fixed statements. The same
    // criteria on folder 42, or with another sort order, get a built query.
    if ((scope == 0 || valueContainer) && classOnly && SearchQuery::IsDefaultOrder(arguments.sortCriteria))
        return nullptr;
    // The level becomes part of the query here, because SearchFiles is not given the device.
    const int level = CDBFuncs::GetDeviceParentalRating(state.device.get());
    return std::make_unique<SearchQuery>(SearchQuery::Build(*state.criteria, scope, level, arguments.sortCriteria));
}

// Lets ListPage refuse a folder that the renderer could only reach by knowing its id.
bool CDBMediaServerDelegate::IsHiddenContainer(Request& state, const CDBObjectID& id, const CDBDevice& device) {
    // A library folder the renderer's level hides is absent from its parent's
    // listing and unknown to BrowseMetadata: its contents are no more reachable.
    const int type = id.GetType();
    // Covers types 30 to 33 with a positive item id. The root, special lists and value containers
    // are no library folders and are not judged here.
    if (state.special != -1 || id.GetItemID() <= 0 || type < kRootFolderType || type > kPlaylistFolderType)
        return false;
    std::unique_ptr<CDBItemFolder> folder;
    // A folder that is not found counts as not hidden, so this method reports true only for one
    // that exists.
    return state.db->GetItemFolder(id.GetItemID(), folder, false, &device) && folder &&
           !state.db->IsFolderShown(id.GetItemID(), &device);
}

// Gives randomly ordered folders a new order when a renderer opens them at the start, and
// announces the change. Folders of other kinds, or ones that cannot be found, are left alone.
void CDBMediaServerDelegate::RefreshRandomOrder(long long folderID, const CDBDevice& device) {
    CDB* db = CDB::GetDB(true);
    std::unique_ptr<CDBItemFolder> folder;
    if (!db->GetItemFolder(folderID, folder, false, &device) || !folder) return;
    bool changed = false;
    // Folders of these two types are shuffled in the database, and only when sorted by the random
    // attribute.
    if ((folder->Type == 30 || folder->Type == 33) && folder->SortAttribute == kRandomOrder) {
        db->ShuffleFolderFiles(folder->ID);
        changed = true;
    } else if (folder->Type == 31) {
        // Here the order hangs on a seed. The current time is passed in, and the result says
        // whether the seed was really renewed.
        changed = CDBFuncs::RefreshRandomSeed(folder->ID, m_Clock());
    }
    // Without a change no update id is raised, so control points are not told to read the folder
    // again.
    if (!changed) return;
    // The update id is recorded before the signal is given, so whoever wakes up finds it there.
    CDBHelper::GetDB(true)->AddUpdateID(folder->ID);
    m_Host.TriggerMutex(CMediaServerHost::kSignalContainersServer);
    CDBHelper::ReleaseDB(false);
}

// Loads the transcoding override stored for this file and device, if there is one. `forced` is
// reset first, so a reused record brings no old values along.
void CDBMediaServerDelegate::PrepareForcedFile(CDB& db, const CDBItemFile& file, const CDBDevice& device,
                                               CDBForcedFile& forced) const {
    forced = CDBForcedFile();
    // File and device id are the key of the lookup and must be set before GetForcedFile is called.
    forced.FileID = file.ID;
    forced.DeviceID = device.ID;
    forced.QueueTranscode = false;
    // Types 50 and 60 skip the lookup; BuildFromItemFile sets their transcoding switch itself
    // where it is needed.
    if (file.Type != 50 && file.Type != 60) db.GetForcedFile(forced);
    // An empty container id after the lookup means that no override applies.
    if (forced.ContainerID.empty())
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate", "No transcoding override: %lld", file.ID);
    else
        MEDIASERVER_LOG(INFO, "CDBMediaServerDelegate", "Found transcoding override: %lld, %s, v: %s, a: %s",
                        forced.FileID, forced.ContainerID.c_str(), forced.VideoCodecID.c_str(),
                        forced.AudioCodecID.c_str());
}
