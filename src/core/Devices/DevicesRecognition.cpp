// Renderer recognition: which Devices row, with which definition, a request is
// answered for.

#include <sqlite3.h>

#include <chrono>

#include "core/Database/Config/DBConfig.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesLog.h"
#include "core/Devices/DevicesRecognitionCache.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/http/HttpRequest.h"
#include "platform/os/NeighbourTable.h"
#include "platform/runtime/StringUtil.h"

namespace {

// One read transaction over the statements of its scope (none when the connection
// is already inside one, or cannot begin one: the statements then run each on its own).
class ReadTransaction {
public:
    // sqlite3_get_autocommit is non-zero only outside a transaction, so BEGIN is not sent inside
    // one, where SQLite would refuse it. A null connection leaves the object idle.
    explicit ReadTransaction(sqlite3* db)
        : m_DB(db),
          m_Began(db && sqlite3_get_autocommit(db) &&
                  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
    // Commits only what this object began; otherwise it would end a transaction that belongs to
    // the caller.
    ~ReadTransaction() {
        if (m_Began) sqlite3_exec(m_DB, "COMMIT", nullptr, nullptr, nullptr);
    }
    // A copy would send a second COMMIT for the same BEGIN.
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* m_DB;
    bool m_Began;
};

// Re-detection is due for a row still on the default definition or one whose definition is not pinned.
bool RedetectionDue(const CDBDevice& row) { return row.DeviceDefinition == "0" || !row.StaticDevice; }

// The text belongs to the definition, or is "" without one. Redetect copies it into a string
// before it changes the row.
const char* DefinitionId(const CDBDevice& row) { return row.GetDefinition() ? row.GetDefinition()->ID.c_str() : ""; }

}  // namespace

void CDevices::SetNewDeviceLimit(int perMinute) { m_NewDeviceLimit = perMinute; }

void CDevices::SetRecognitionCacheTime(int milliseconds) {
    m_Cache->SetLifetime(std::chrono::milliseconds(milliseconds));
}

void CDevices::SetSettingsReadTime(int milliseconds) { m_UseOnlyMAC.SetLifetime(milliseconds); }

// Asks through the interface of the local address first, then without naming one. An empty result
// means both lookups failed; each failure is logged with its own error.
std::string CDevices::GetMAC(const std::string& localAddress, const std::string& remoteAddress) const {
    int error = 0;
    std::string mac = tsm::os::LookupNeighbourMac(remoteAddress, localAddress, &error);
    if (mac.empty()) {
        DEVICES_LOG(SEVERE, "CDevices::GetMAC", "Unable to retrieve MAC address for IP: %s from IP: %s, error: %ld",
                    remoteAddress.c_str(), localAddress.c_str(), static_cast<long>(error));
        // Any interface will do the second time.
        mac = tsm::os::LookupNeighbourMac(remoteAddress, "", &error);
        if (mac.empty()) {
            DEVICES_LOG(SEVERE, "CDevices::GetMAC", "Unable to retrieve MAC address for IP: %s from IP: %s, error: %ld",
                        remoteAddress.c_str(), localAddress.c_str(), static_cast<long>(error));
            return {};
        }
    }
    DEVICES_LOG(FINER, "CDevices::GetMAC", "Resolved MAC address for IP: %s = %s", remoteAddress.c_str(), mac.c_str());
    return mac;
}

void CDevices::AttachDefinition(CDBDevice& row) const { row.SetDefinition(GetDeviceDefinition(row.DeviceDefinition)); }

std::unique_ptr<CDBDevice> CDevices::GetDeviceIPMac(const std::string& ip, const std::string& mac) const {
    return GetDeviceIPMac(CDBConfig::GetDB(m_Server, false), ip, mac);
}

// An empty `ip` means a lookup by MAC alone, otherwise both must lead to the row. A row is handed
// out with its definition looked up, unless it already carried one.
std::unique_ptr<CDBDevice> CDevices::GetDeviceIPMac(CDBConfig* db, const std::string& ip,
                                                    const std::string& mac) const {
    std::unique_ptr<CDBDevice> row;
    const bool found = ip.empty() ? db->GetDeviceByMAC(mac, row) : db->GetDeviceByIPMAC(ip, mac, row, "");
    if (found && row) {
        if (!row->GetDefinition()) AttachDefinition(*row);
        return row;
    }
    DEVICES_LOG(INFO, "CDevices::GetDeviceIPMac", "Device not found in DB with IP: %s and MAC: %s", ip.c_str(),
                mac.c_str());
    return nullptr;
}

std::unique_ptr<CDBDevice> CDevices::GetDeviceDB(long long id) const {
    std::unique_ptr<CDBDevice> row;
    // A failed query returns without a log line of its own; only a query that succeeds without a
    // row is reported as not found.
    if (!CDBConfig::GetDB(m_Server, false)->GetDevice(id, row)) return nullptr;
    if (!row) {
        DEVICES_LOG(SEVERE, "CDevices::GetDeviceDB", "Device not found in DB: %lld", id);
        return nullptr;
    }
    if (!row->GetDefinition()) AttachDefinition(*row);
    return row;
}

// Reads the row alone, without attaching a definition. A missing row gives an empty name.
std::string CDevices::GetDeviceFriendlyName(long long id, bool serverFlag) {
    std::unique_ptr<CDBDevice> row;
    CDBConfig::GetDB(serverFlag, false)->GetDevice(id, row);
    return row ? row->DeviceFriendlyName : std::string();
}

// Chooses the definition anew from the request headers, stores a change and attaches the result.
// If nothing matches, the row in memory goes on with definition "0", but the table keeps what it
// had, so one unrecognised request does not wipe out an earlier recognition. `firstAttach` only
// affects the log text.
void CDevices::Redetect(CDBDevice& row, const std::string& userAgent, const std::string& xavClient,
                        const std::string& server, bool nameCondition, bool firstAttach) {
    const std::string before = DefinitionId(row);
    const std::string storedDefinition = row.DeviceDefinition;
    const std::string storedName = row.DeviceFriendlyName;
    row.DeviceDefinition = GetDeviceUAXAVServer(userAgent, xavClient, server);
    if (row.DeviceDefinition != "0") {
        CDevice* definition = GetDeviceDefinition(row.DeviceDefinition);
        // Callers pass `nameCondition` so that a name already present is replaced only where they
        // allow it; an empty display name replaces nothing.
        if (nameCondition && definition && !definition->DisplayName.empty())
            row.DeviceFriendlyName = definition->DisplayName;
        // Recognition runs on every request: the row is written only when it changes.
        if (row.DeviceDefinition != storedDefinition || row.DeviceFriendlyName != storedName)
            CDBConfig::GetDB(m_Server, false)->UpdateDevice(row);
    }
    if (firstAttach && !row.GetDefinition())
        DEVICES_LOG(INFO, "CDevices::GetDeviceHttp", "Setting device %s to %s", row.DeviceUUID.c_str(),
                    row.DeviceDefinition.c_str());
    else
        DEVICES_LOG(INFO, "CDevices::GetDeviceHttp", "Changing device from: %s to %s", before.c_str(),
                    row.DeviceDefinition.c_str());
    // Comes last because the log lines above still need the old definition, and the pointer has to
    // follow the new ID.
    AttachDefinition(row);
}

std::unique_ptr<CDBDevice> CDevices::GetDeviceHttp(const tsm::http::HttpRequest& request,
                                                   const std::string& localAddress, const std::string& remoteAddress) {
    // Lower case throughout, so requests that differ only in the case of these headers share one
    // cache entry.
    const std::string userAgent = tsm::str::ToLowerAscii(request.GetHeaders().Get("User-Agent"));
    const std::string xavClient = tsm::str::ToLowerAscii(request.GetHeaders().Get("X-AV-Client-Info"));
    const std::string server = tsm::str::ToLowerAscii(request.GetHeaders().Get("Server"));
    if (!m_Cache->Enabled()) return RecogniseRequest(userAgent, xavClient, server, localAddress, remoteAddress);

    // Every request, each range GET included, comes here: a renderer recognised a
    // moment ago from the same source is answered from memory until the table changes.
    std::string source = localAddress;
    // The line breaks keep neighbouring parts apart: without them "ab" with "c" and "a" with "bc"
    // would give the same key. The Server header is left out because the choice of a definition
    // ignores it; if that changes, it has to join the key.
    for (const std::string* part : {&remoteAddress, &userAgent, &xavClient}) {
        source += '\n';
        source += *part;
    }
    // Read before recognition, so an entry stored afterwards carries the older count if the table
    // changed in the meantime, be it through recognition itself.
    const unsigned long long tableVersion = CDBConfig::GetDevicesChangeCount();
    if (auto known = m_Cache->Find(source, tableVersion)) return known;
    auto device = RecogniseRequest(userAgent, xavClient, server, localAddress, remoteAddress);
    // RecogniseRequest returns a row in every case, so no null test is needed. One without a
    // positive ID is not in the table and is not remembered, so the next request tries again.
    if (device->ID > 0) m_Cache->Store(source, *device, tableVersion);
    return device;
}

// Tries the MAC alone if the setting asks for it, then address and MAC, then the wider GetDeviceDB
// lookup, and finally makes a new row. Redetection follows a hit when it is due. The result is
// never null.
std::unique_ptr<CDBDevice> CDevices::RecogniseRequest(const std::string& userAgent, const std::string& xavClient,
                                                      const std::string& server, const std::string& localAddress,
                                                      const std::string& remoteAddress) {
    // A resolver that has been set replaces the system lookup. An empty MAC is logged but does not
    // stop recognition, which goes on with the address.
    const std::string mac =
        m_MACResolver ? m_MACResolver(localAddress, remoteAddress) : GetMAC(localAddress, remoteAddress);
    if (mac.empty())
        DEVICES_LOG(SEVERE, "CDevices::GetDeviceHttp", "Unable to retrieve MAC address for IP: %s",
                    remoteAddress.c_str());
    CDBConfig* db = CDBConfig::GetDB(m_Server, false);

    // With only MACs, the two lookups share one read transaction: every statement
    // on its own would take and drop the file's locks again.
    std::unique_ptr<CDBDevice> byMAC;
    std::unique_ptr<CDBDevice> byAddress;
    if (m_UseOnlyMAC.Get(db)) {
        // The transaction ends with this block, before any of the updates below, so no write has
        // to run inside it.
        ReadTransaction reading(db->GetConnection());
        byMAC = GetDeviceIPMac(db, "", mac);
        if (!byMAC) byAddress = GetDeviceIPMac(db, remoteAddress, mac);
    } else {
        byAddress = GetDeviceIPMac(db, remoteAddress, mac);
    }

    if (auto& row = byMAC) {
        DEVICES_LOG(INFO, "CDevices::GetDeviceHttp",
                    "Found device by MAC: %s (definition: %s), current IP: %s, new IP: %s", mac.c_str(),
                    row->DeviceDefinition.c_str(), row->IPAddress.c_str(), remoteAddress.c_str());
        // A renderer known by its MAC has a new address: the row keeps its ID and settings, and
        // only the address is written.
        if (row->IPAddress != remoteAddress) {
            row->IPAddress = remoteAddress;
            db->SetDeviceIP(row->ID, remoteAddress);
        }
        if (RedetectionDue(*row)) Redetect(*row, userAgent, xavClient, server, row->DeviceFriendlyName.empty(), false);
        // `row` is a reference here, so returning it without the move would try to copy a
        // unique_ptr, which does not compile.
        return std::move(row);
    }

    if (auto& row = byAddress) {
        DEVICES_LOG(INFO, "CDevices::GetDeviceHttp", "Found device by IP(1): %s and MAC: %s (definition: %s)",
                    remoteAddress.c_str(), mac.c_str(), row->DeviceDefinition.c_str());
        if (RedetectionDue(*row)) {
            DEVICES_LOG(INFO, "CDevices::GetDeviceHttp", "Checking: [%s] [%s] [%s]", userAgent.c_str(),
                        xavClient.c_str(), server.c_str());
            // A definition that is not pinned also renews the name here, whereas the branch for
            // the MAC fills in only an empty one.
            Redetect(*row, userAgent, xavClient, server, row->DeviceFriendlyName.empty() || !row->StaticDevice, false);
        }
        return std::move(row);
    }

    std::unique_ptr<CDBDevice> row;
    std::unique_ptr<CDBDevice> found;
    if (db->GetDeviceDB(remoteAddress, mac, "", found, "") && found) {
        row = std::move(found);
        DEVICES_LOG(INFO, "CDevices::GetDeviceHttp", "Found device by IP(2): %s and MAC: %s (definition: %s)",
                    remoteAddress.c_str(), mac.c_str(), row->DeviceDefinition.c_str());
        if (RedetectionDue(*row)) Redetect(*row, userAgent, xavClient, server, row->DeviceFriendlyName.empty(), true);
        // Needed for rows that were not due for redetection, which have no definition attached by
        // this function yet.
        AttachDefinition(*row);
    }

    // A stored row that still lacks a definition comes in here too, but it only gets another
    // lookup at the end; a new row is made only when none was found.
    if (!row || !row->GetDefinition()) {
        DEVICES_LOG(FINE, "CDevices::GetDeviceHttp", "Device: %lX, ItemDevice: %lX",
                    row ? reinterpret_cast<unsigned long>(row->GetDefinition()) : 0UL,
                    reinterpret_cast<unsigned long>(row.get()));
        if (!row) {
            // These values apply if GetAccessSettings leaves them untouched.
            bool allow = true;
            int parental = 0;
            db->GetAccessSettings(allow, parental);
            row = std::make_unique<CDBDevice>();
            row->IPAddress = remoteAddress;
            row->MACAddress = mac;
            // This may be "0"; the row is then due for redetection at each later recognition until
            // its headers match a definition.
            row->DeviceDefinition = GetDeviceUAXAVServer(userAgent, xavClient, server);
            DEVICES_LOG(FINE, "CDevices::GetDeviceHttp", "Looked up ua [%s], av [%s], s [%s] found [%s]",
                        userAgent.c_str(), xavClient.c_str(), server.c_str(), row->DeviceDefinition.c_str());
            row->DeviceAccess = allow;
            row->DeviceRating = parental;
            if (CDevice* definition = GetDeviceDefinition(row->DeviceDefinition);
                definition && !definition->DisplayName.empty())
                row->DeviceFriendlyName = definition->DisplayName;
            // Spoofed or scanning traffic must not grow the table without bound.
            if (m_Cache->TakeNewRow(m_NewDeviceLimit))
                row->ID = db->AddDevice(*row);
            else
                DEVICES_LOG(WARNING, "CDevices::GetDeviceHttp",
                            "New device on IP %s not stored: more than %d new devices this minute",
                            remoteAddress.c_str(), m_NewDeviceLimit);
        }
        // Reached for a row over the limit as well: this request is still answered with a
        // definition, just without a stored row.
        AttachDefinition(*row);
    }
    return row;
}
