// The known renderers (Devices) and the folder-update switches (UpdateFolderSettings).

#include <sqlite3.h>

#include <atomic>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Database/Sql/FolderSettingsBinding.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/StringUtil.h"

namespace {

// Reads a whole row (SELECT *) in table order.
std::unique_ptr<CDBDevice> ReadDevice(const tsm::db::Statement& row) {
    // The numbers are positions in the Devices table, 0 for ID to 39 for Advanced, because the
    // lookups use SELECT *. They hold for new files through the CREATE TABLE order and for
    // upgraded ones because the upgrade steps append their columns in that same order. A new
    // column can only go at the end, with the next number here.
    auto device = std::make_unique<CDBDevice>();
    CDBDevice& d = *device;
    d.ID = row.Int64(0);
    d.IPAddress = row.Text(1);
    d.MACAddress = row.Text(2);
    d.DeviceUUID = row.Text(3);
    d.DeviceManufacturer = row.Text(4);
    d.DeviceModel = row.Text(5);
    d.DeviceFriendlyName = row.Text(6);
    d.DeviceDefinition = row.Text(7);
    d.ThumbnailID = row.Int64(8);
    d.DeviceAccess = row.Bool(9);
    d.DeviceAccessIP = row.Text(10);
    d.DeviceRegion = row.Int(11);
    d.DeviceRating = row.Int(12);
    d.DeviceTranscoding = row.Bool(13);
    d.TranscodingLanguage = row.Text(14);
    d.TranscodingAspectRatio = row.Int(15);
    d.TranscodingUpscale = row.Bool(16);
    d.DisableManufacturerExtensions = row.Bool(17);
    d.MaximumBitrate = row.Int(18);
    d.AltRatingEnabled = row.Bool(19);
    d.AltRating = row.Int(20);
    // Times are kept as the plain double that BindTableTail takes from Value(), so they survive a
    // read and write unchanged.
    d.AltRatingStart = tsm::OleDateTime(row.Double(21));
    d.AltRatingEnd = tsm::OleDateTime(row.Double(22));
    d.ActionsMask = row.Int(23);
    d.SubtitlesLanguage = row.Text(24);
    d.SubtitlesBurn = row.Bool(25);
    d.SubtitlesFont = row.Text(26);
    d.SubtitlesSize = row.Int(27);
    // Read as 64 bits and cut to the low 32, so a colour stored as the unsigned number 4294967295
    // arrives as -1 instead of depending on how an out-of-range value would be read as an int.
    d.SubtitlesColor = static_cast<int>(row.Int64(28));
    d.SubtitlesEncoding = row.Int(29);
    d.ImagePlaybackInterval = row.Int(30);
    d.StaticDevice = row.Bool(31);
    d.MaximumWidth = row.Int(32);
    d.MaximumHeight = row.Int(33);
    d.SubtitlesScale = row.Int(34);
    d.AutoTranscode = row.Bool(35);
    d.BlockEnabled = row.Bool(36);
    d.BlockStart = tsm::OleDateTime(row.Double(37));
    d.BlockEnd = tsm::OleDateTime(row.Double(38));
    d.Advanced = row.Int(39);
    return device;
}

// Takes the first row of a prepared and bound lookup.
bool TakeFirstRow(tsm::db::Statement& lookup, std::unique_ptr<CDBDevice>& device) {
    // Without a row `device` keeps whatever the caller had in it; with one, the record it held
    // before is freed and replaced.
    if (!lookup.StepRow()) return false;
    device = ReadDevice(lookup);
    return true;
}

// Appends only: records already in `devices` stay in front of the new ones.
void ReadAllRows(tsm::db::Statement& lookup, std::vector<std::unique_ptr<CDBDevice>>& devices) {
    while (lookup.StepRow()) devices.push_back(ReadDevice(lookup));
}

// The columns from TranscodingAspectRatio to Advanced, which the insert and the
// update both write in table order, from parameter `first` on.
void BindTableTail(tsm::db::Statement& s, int first, const CDBDevice& d) {
    // Binds 25 parameters, `first` to `first + 24`. The insert starts at 15 and so ends at 39, the
    // update starts at 13 and ends at 37; both must match the highest number in their SQL text. A
    // further column means one more bind here and a new parameter in both statements.
    s.BindInt(first, d.TranscodingAspectRatio)
        .BindBool(first + 1, d.TranscodingUpscale)
        .BindBool(first + 2, d.DisableManufacturerExtensions)
        .BindInt(first + 3, d.MaximumBitrate)
        .BindBool(first + 4, d.AltRatingEnabled)
        .BindInt(first + 5, d.AltRating)
        .BindDouble(first + 6, d.AltRatingStart.Value())
        .BindDouble(first + 7, d.AltRatingEnd.Value())
        .BindInt(first + 8, d.ActionsMask)
        .BindText(first + 9, d.SubtitlesLanguage)
        .BindBool(first + 10, d.SubtitlesBurn)
        .BindText(first + 11, d.SubtitlesFont)
        .BindInt(first + 12, d.SubtitlesSize)
        .BindInt64(first + 13, d.SubtitlesColor)
        .BindInt(first + 14, d.SubtitlesEncoding)
        .BindInt(first + 15, d.ImagePlaybackInterval)
        .BindBool(first + 16, d.StaticDevice)
        .BindInt(first + 17, d.MaximumWidth)
        .BindInt(first + 18, d.MaximumHeight)
        .BindInt(first + 19, d.SubtitlesScale)
        .BindBool(first + 20, d.AutoTranscode)
        .BindBool(first + 21, d.BlockEnabled)
        .BindDouble(first + 22, d.BlockStart.Value())
        .BindDouble(first + 23, d.BlockEnd.Value())
        .BindInt(first + 24, d.Advanced);
}

// One counter for all connections of the process, since each thread has its own. Relaxed order is
// enough for the count itself, but it publishes no other data between threads.
std::atomic<unsigned long long> g_DevicesChanges{0};
void CountDevicesChange() { g_DevicesChanges.fetch_add(1, std::memory_order_relaxed); }

// "0" stands for a renderer whose definition is not known yet: GetDeviceDB does not match by it
// together with the address, and AddDevice replaces it once a real one arrives.
bool IsKnownDefinition(const std::string& definition) { return !definition.empty() && definition != "0"; }

// Holds the write lock from the lookup to the insert, so two threads (or both
// programs) meeting the same new renderer at once leave one row. A connection
// already inside a transaction keeps it.
class DeviceAddLock {
public:
    // BEGIN IMMEDIATE takes the write lock at once rather than at the first write, which is what
    // makes the lookup and the insert one unit. Autocommit is off inside an open transaction, and
    // a second BEGIN would fail there. When the lock cannot be had, m_Began stays false and the
    // add goes on without it.
    explicit DeviceAddLock(sqlite3* db)
        : m_DB(db),
          m_Began(db && sqlite3_get_autocommit(db) &&
                  CDBFuncsSQL::SQLExecute(db, "BEGIN IMMEDIATE TRANSACTION") == SQLITE_DONE) {}
    // Commits on every way out of AddDevice, early returns included, but only a transaction begun
    // here; an outer one is left to whoever opened it.
    ~DeviceAddLock() {
        if (m_Began) CDBFuncsSQL::SQLExecute(m_DB, "END TRANSACTION");
    }
    // A copy would end the same transaction a second time.
    DeviceAddLock(const DeviceAddLock&) = delete;
    DeviceAddLock& operator=(const DeviceAddLock&) = delete;

private:
    sqlite3* m_DB;
    // True only when this object opened the transaction and so has to end it.
    bool m_Began;
};

}  // namespace

unsigned long long CDBConfig::GetDevicesChangeCount() { return g_DevicesChanges.load(std::memory_order_relaxed); }

bool CDBConfig::GetDeviceByIP(const std::string& ip, std::unique_ptr<CDBDevice>& device) {
    // There is no ORDER BY, so when several rows share an address the first one SQLite comes to
    // wins. The statement comes from m_Statements and is not prepared again for each request.
    tsm::db::Statement lookup(m_Statements, m_DB, "SELECT * FROM Devices WHERE IPAddress=?1");
    return TakeFirstRow(lookup.BindText(1, ip), device);
}

// MAC addresses compare ignoring (ASCII) case, as upper() on both sides would, but
// without a function call and a copy per row: recognition asks on every request.
bool CDBConfig::GetDeviceByMAC(const std::string& mac, std::unique_ptr<CDBDevice>& device) {
    tsm::db::Statement lookup(m_Statements, m_DB, "SELECT * FROM Devices WHERE MACAddress=?1 COLLATE NOCASE");
    return TakeFirstRow(lookup.BindText(1, mac), device);
}

bool CDBConfig::GetDeviceByUUID(const std::string& uuid, std::unique_ptr<CDBDevice>& device) {
    // lower() folds ASCII letters only, which is enough for hex digits: "AB12" finds a row stored
    // as "ab12". AddDevice stores the UUID as it was given, so both sides have to be folded here.
    tsm::db::Statement lookup(m_DB, "SELECT * FROM Devices WHERE lower(DeviceUUID)=lower(?1)");
    return TakeFirstRow(lookup.BindText(1, uuid), device);
}

bool CDBConfig::GetDeviceByIPMAC(const std::string& ip, const std::string& mac, std::unique_ptr<CDBDevice>& device,
                                 const std::string& definition) {
    // An empty definition means that any will do. GetDeviceDB never comes this way, as it asks
    // only with a definition that IsKnownDefinition accepts.
    if (definition.empty()) {
        tsm::db::Statement lookup(m_Statements, m_DB,
                                  "SELECT * FROM Devices WHERE IPAddress=?1 AND MACAddress=?2 COLLATE NOCASE");
        return TakeFirstRow(lookup.BindText(1, ip).BindText(2, mac), device);
    }
    // The definition is part of the match, so two renderers on one machine, with the same IP and
    // MAC address, keep separate rows.
    tsm::db::Statement lookup(m_Statements, m_DB,
                              "SELECT * FROM Devices WHERE IPAddress=?1 AND upper(MACAddress)=upper(?2) AND "
                              "upper(DeviceDefinition)=upper(?3)");
    return TakeFirstRow(lookup.BindText(1, ip).BindText(2, mac).BindText(3, definition), device);
}

bool CDBConfig::GetDeviceDB(const std::string& ip, const std::string& mac, const std::string& uuid,
                            std::unique_ptr<CDBDevice>& device, const std::string& definition) {
    // With all three known, the lookups by MAC or IP alone further down are skipped. A new UUID on
    // a known address is then a new renderer, unless its definition matches as well.
    const bool complete = !ip.empty() && !mac.empty() && !uuid.empty();
    DB_LOG(INFO, "CDBConfig::GetDeviceDB", "%s, %s, %s [%s]: %d", ip.c_str(), mac.c_str(), uuid.c_str(),
           definition.c_str(), complete ? 1 : 0);

    // A renderer announced on the network is known by its UUID wherever it moves.
    if (!uuid.empty() && GetDeviceByUUID(uuid, device)) {
        DB_LOG(INFO, "CDBConfig::GetDeviceDB", "Found device with UUID: %s [%s] on IP %s", uuid.c_str(),
               device->DeviceFriendlyName.c_str(), ip.c_str());
        // Only the row is changed: `device` was read before and still carries the old address when
        // the renderer has moved.
        SetDeviceIP(device->ID, ip);
        return true;
    }
    // Also tried when a UUID was given but not found, so a renderer that comes back with another
    // UUID keeps its row if address and definition are the same.
    if (IsKnownDefinition(definition) && GetDeviceByIPMAC(ip, mac, device, definition)) {
        DB_LOG(INFO, "CDBConfig::GetDeviceDB", "Found device (%s) with UUID: %s [%s] on IP %s and MAC %s",
               definition.c_str(), uuid.c_str(), device->DeviceFriendlyName.c_str(), ip.c_str(), mac.c_str());
        // The row was matched by this very address, so the test in SetDeviceIP finds nothing to
        // write.
        SetDeviceIP(device->ID, ip);
        return true;
    }
    // MAC or IP alone only for renderers seen in HTTP requests, which bring no UUID.
    if (!complete && !mac.empty() && GetDeviceByMAC(mac, device)) {
        DB_LOG(INFO, "CDBConfig::GetDeviceDB", "Found device with MAC: %s [%s] %s on IP %s", mac.c_str(),
               device->DeviceFriendlyName.c_str(), device->DeviceDefinition.c_str(), ip.c_str());
        // Without a definition the MAC address alone decides, and the row follows the renderer to
        // its new address.
        if (definition.empty()) {
            SetDeviceIP(device->ID, ip);
            return true;
        }
        DB_LOG(INFO, "CDBConfig::GetDeviceDB", "Checking: %s, %s", definition.c_str(),
               device->DeviceDefinition.c_str());
        // The same definition stays in `device` for the caller, without counting as found.
        if (!tsm::str::EqualsNoCase(definition, device->DeviceDefinition)) device.reset();
    }
    // Reached after a MAC match with a definition too. A hit here replaces the record left by that
    // match, and the definition is not compared, so the renderer returned may have a different
    // one. The address needs no update, being what was searched for.
    if (!complete && !ip.empty() && GetDeviceByIP(ip, device)) {
        DB_LOG(INFO, "CDBConfig::GetDeviceDB", "Found device with IP: %s [%s]", ip.c_str(),
               device->DeviceFriendlyName.c_str());
        return true;
    }
    // `device` can still hold the MAC match from above, so a caller must go by the return value to
    // know whether the renderer was found.
    return false;
}

long long CDBConfig::AddDevice(const CDBDevice& record) {
    // Declared first so that it is destroyed last: the insert statement below is gone before the
    // transaction ends.
    DeviceAddLock lock(m_DB);
    std::unique_ptr<CDBDevice> found;
    // False counts as a new renderer even if GetDeviceDB left a record in `found`: an incomplete
    // record with a known MAC and definition but another IP gets a row of its own.
    if (GetDeviceDB(record.IPAddress, record.MACAddress, record.DeviceUUID, found, record.DeviceDefinition) && found) {
        const long long id = found->ID;
        DB_LOG(FINE, "CDBConfig::AddDevice", "Device exists: %lld, %s [%s]", id, found->DeviceDefinition.c_str(),
               found->DeviceFriendlyName.c_str());
        // A row made before the definition was known takes over the definition and name now
        // reported; the id and all other columns stay as they are.
        if (found->DeviceDefinition == "0" && record.DeviceDefinition != "0") {
            found->DeviceDefinition = record.DeviceDefinition;
            found->DeviceFriendlyName = record.DeviceFriendlyName;
            DB_LOG(FINE, "CDBConfig::AddDevice", "Updating device: %lld to %s [%s]", id,
                   found->DeviceDefinition.c_str(), found->DeviceFriendlyName.c_str());
            // `found` may hold the address from before GetDeviceDB moved the row. That does no
            // harm, because UpdateDevice does not write IPAddress.
            UpdateDevice(*found);
        }
        // The id is returned whether or not the update above succeeded, since the row exists
        // either way.
        return id;
    }

    // No column list, so the values must match the table in number and order: NULL for ID, which
    // makes SQLite assign the next id, and 39 parameters for the other 40 - 1 columns. MAC
    // addresses are stored in upper case whatever the caller sends.
    tsm::db::Statement insert(m_DB,
                              "INSERT INTO Devices VALUES(NULL, ?1, upper(?2), ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                              "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, "
                              "?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, ?37, ?38, ?39)");
    if (!insert.Ok()) return 0;
    const CDBDevice& d = record;
    insert.BindText(1, d.IPAddress)
        .BindText(2, d.MACAddress)
        .BindText(3, d.DeviceUUID)
        .BindText(4, d.DeviceManufacturer)
        .BindText(5, d.DeviceModel)
        .BindText(6, d.DeviceFriendlyName)
        .BindText(7, d.DeviceDefinition)
        .BindInt64(8, d.ThumbnailID)
        .BindBool(9, d.DeviceAccess)
        .BindText(10, d.DeviceAccessIP)
        .BindInt(11, d.DeviceRegion)
        .BindInt(12, d.DeviceRating)
        .BindBool(13, d.DeviceTranscoding)
        .BindText(14, d.TranscodingLanguage);
    // Parameters 1 to 14 are bound above; the tail takes 15 to 39.
    BindTableTail(insert, 15, d);
    if (!insert.StepDone()) {
        DB_LOG(SEVERE, "CDBConfig::AddDevice", "Cannot add device to database!");
        return 0;
    }
    // Counted only once the row is in, so a failed insert does not make readers fetch the table
    // again.
    CountDevicesChange();
    std::unique_ptr<CDBDevice> added;
    // The id is taken from the same lookup that later calls use, not from the insert itself, so
    // the caller gets the row by which this renderer will be recognised. A lookup that finds
    // nothing gives 0.
    return GetDeviceDB(d.IPAddress, d.MACAddress, d.DeviceUUID, added, d.DeviceDefinition) && added ? added->ID : 0;
}

bool CDBConfig::UpdateDevice(const CDBDevice& d) {
    // IPAddress, MACAddress and ThumbnailID are left out, so changes to them in the record are not
    // saved here: SetDeviceIP and SetItemThumbnail write the first and the last. Parameters 2 to
    // 12 follow this text and not the table order; from 13 on the order is that of BindTableTail.
    tsm::db::Statement update(
        m_DB,
        "UPDATE Devices SET DeviceUUID=?2, DeviceManufacturer=?3, DeviceModel=?4, DeviceFriendlyName=?5, "
        "DeviceDefinition=?6, DeviceTranscoding=?7, DeviceRating=?8, TranscodingLanguage=?9, DeviceAccess=?10, "
        "DeviceAccessIP=?11, DeviceRegion=?12, TranscodingAspectRatio=?13, TranscodingUpscale=?14, "
        "DisableManufacturerExtensions=?15, MaximumBitrate=?16, AltRatingEnabled=?17, AltRating=?18, "
        "AltRatingStart=?19, AltRatingEnd=?20, ActionsMask=?21, SubtitlesLanguage=?22, SubtitlesBurn=?23, "
        "SubtitlesFont=?24, SubtitlesSize=?25, SubtitlesColor=?26, SubtitlesEncoding=?27, ImagePlaybackInterval=?28, "
        "StaticDevice=?29, MaximumWidth=?30, MaximumHeight=?31, SubtitlesScale=?32, AutoTranscode=?33, "
        "BlockEnabled=?34, BlockStart=?35, BlockEnd=?36, Advanced=?37 WHERE ID=?1");
    update.BindInt64(1, d.ID)
        .BindText(2, d.DeviceUUID)
        .BindText(3, d.DeviceManufacturer)
        .BindText(4, d.DeviceModel)
        .BindText(5, d.DeviceFriendlyName)
        .BindText(6, d.DeviceDefinition)
        .BindBool(7, d.DeviceTranscoding)
        .BindInt(8, d.DeviceRating)
        .BindText(9, d.TranscodingLanguage)
        .BindBool(10, d.DeviceAccess)
        .BindText(11, d.DeviceAccessIP)
        .BindInt(12, d.DeviceRegion);
    BindTableTail(update, 13, d);
    // SQLite counts every row the WHERE clause matched, even when the values are the same as
    // before, so anything but 1 means that the id has no row.
    if (!update.StepDone() || sqlite3_changes(m_DB) != 1) {
        DB_LOG(SEVERE, "CDBConfig::UpdateDevice", "Cannot update device %lld!", d.ID);
        return false;
    }
    CountDevicesChange();
    return true;
}

void CDBConfig::SetDeviceIP(long long id, const std::string& ip) {
    // Renderers are looked up on every request: an address that did not change is not written again.
    tsm::db::Statement update(m_DB, "UPDATE Devices SET IPAddress=?2 WHERE ID=?1 AND IPAddress IS NOT ?2");
    // sqlite3_changes speaks of the last completed write, so it is asked only after this one
    // succeeded. An unchanged address is not counted, which keeps records read earlier current.
    if (update.BindInt64(1, id).BindText(2, ip).StepDone() && sqlite3_changes(m_DB) > 0) CountDevicesChange();
}

void CDBConfig::SetItemThumbnail(long long id, int type, long long thumbnailId) {
    if (type != 3) {  // only the renderer's own icon belongs here
        DB_LOG(SEVERE, "CDBConfig::SetItemThumbnail", "Unknown type: %d", type);
        return;
    }
    tsm::db::Statement update(m_DB, "UPDATE Devices SET ThumbnailID=?2 WHERE ID=?1");
    update.BindInt64(1, id).BindInt64(2, thumbnailId).Step();
    // Counted without looking at the result; for an id without a row this costs at most a needless
    // new read.
    CountDevicesChange();
}

void CDBConfig::DeleteDevice(long long id) {
    tsm::db::Statement remove(m_DB, "DELETE FROM Devices WHERE ID=?1");
    remove.BindInt64(1, id).Step();
    // As with the thumbnail, counted even when no row was deleted.
    CountDevicesChange();
}

bool CDBConfig::GetDevice(long long id, std::unique_ptr<CDBDevice>& device) {
    tsm::db::Statement lookup(m_Statements, m_DB, "SELECT * FROM Devices WHERE ID=?1");
    // An unknown id leaves `device` untouched, so a caller has to pass an empty pointer to be able
    // to tell.
    TakeFirstRow(lookup.BindInt64(1, id), device);
    return true;
}

int CDBConfig::GetDevices(std::vector<std::unique_ptr<CDBDevice>>& devices) {
    tsm::db::Statement lookup(m_DB, "SELECT * FROM Devices");
    ReadAllRows(lookup, devices);
    // This is the size of the whole vector: records that were in it before the call are counted
    // too.
    return static_cast<int>(devices.size());
}

void CDBConfig::GetAutoTranscodeDevices(std::vector<std::unique_ptr<CDBDevice>>& devices) {
    // Rows with NULL in AutoTranscode, as upgrade step 137 leaves them, do not match and count as
    // switched off.
    tsm::db::Statement lookup(m_DB, "SELECT * FROM Devices WHERE AutoTranscode=1");
    ReadAllRows(lookup, devices);
}

std::string CDBConfig::GetDeviceFriendlyName(long long id) {
    tsm::db::Statement lookup(m_DB, "SELECT DeviceFriendlyName FROM Devices WHERE ID=?1");
    // "<Unknown>" stands for a missing row or a failed lookup; a row whose name is empty gives the
    // empty name.
    return lookup.BindInt64(1, id).StepRow() ? lookup.Text(0) : std::string("<Unknown>");
}

long long CDBConfig::GetDeviceIDByUUID(const std::string& uuid) {
    tsm::db::Statement lookup(m_DB, "SELECT ID FROM Devices WHERE lower(DeviceUUID)=lower(?1)");
    // 0 can serve as "not found" because SQLite numbers the rows of this table from 1.
    return lookup.BindText(1, uuid).StepRow() ? lookup.Int64(0) : 0;
}

void CDBConfig::GetUpdateFolderSettings(CDBUpdateFolderSettings& settings) {
    // The columns are named so that ReadSettings finds Setting1 to Setting9 from position 0 on.
    // Without a row `settings` keeps the caller's values.
    tsm::db::Statement read(m_DB,
                            "SELECT Setting1, Setting2, Setting3, Setting4, Setting5, Setting6, Setting7, Setting8, "
                            "Setting9 FROM UpdateFolderSettings LIMIT 1");
    if (read.StepRow()) tsm::db::ReadSettings(read, 0, settings);
}

void CDBConfig::SetUpdateFolderSettings(const CDBUpdateFolderSettings& settings) {
    // No WHERE, because creation puts exactly one row into this table. If it is missing, the
    // update changes nothing and no row is made.
    tsm::db::Statement write(m_DB,
                             "UPDATE UpdateFolderSettings SET Setting1=?1, Setting2=?2, Setting3=?3, Setting4=?4, "
                             "Setting5=?5, Setting6=?6, Setting7=?7, Setting8=?8, Setting9=?9");
    tsm::db::BindSettings(write, 1, settings);
    write.Step();
}
