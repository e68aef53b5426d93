// Renderer rows: matching a renderer to its row, adding and updating rows.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Config/DBConfigTestSupport.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringUtil.h"
#include "support/ExpectSameDevice.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using tsm::test::RawDB;

namespace {

// Sets the values that matching works with, plus the name; the other members keep the defaults of
// CDBDevice.
CDBDevice Renderer(const std::string& ip, const std::string& mac, const std::string& uuid,
                   const std::string& definition, const std::string& name = "Renderer") {
    CDBDevice device;
    device.IPAddress = ip;
    device.MACAddress = mac;
    device.DeviceUUID = uuid;
    device.DeviceDefinition = definition;
    device.DeviceFriendlyName = name;
    return device;
}

// Order matters here: data is constructed before SetUp opens the database and destroyed after
// TearDown has released it, so the data folder outlasts the connection.
class ConfigDevicesTest : public ::testing::Test {
protected:
    void SetUp() override { db = CDBConfig::GetDB(true, true); }
    void TearDown() override { CDBConfig::ReleaseDB(true); }
    // Path for RawDB, which lets a test look at or change the stored rows without going through
    // CDBConfig. The name is appended directly, so data.Path() has to end with a separator.
    std::string File() const { return data.Path() + "TesmarinMediaConfig.tsm"; }

    tsm::test::DataDirScope data;
    CDBConfig* db = nullptr;
};

// Each case looks up one renderer among three rows: A has a UUID and a definition, B a definition
// but no UUID, C the definition "0" and no UUID. In the second case "uuid-new" is unknown, so IP,
// MAC and definition together lead to B, with letter case ignored for MAC and definition.
TEST_F(ConfigDevicesTest, RenderersAreMatchedByUUIDThenIPMACAndDefinitionThenMACThenIP) {
    const std::string macA = "AA:BB:CC:DD:EE:01", macB = "AA:BB:CC:DD:EE:02";
    // The result and the record are expected separately, because a lookup can return false and
    // still leave a record: B's MAC with its own definition "LG" but an unknown IP does so.
    struct Case {
        const char* what;
        std::string ip, mac, uuid, definition;
        bool found;
        const char* row;      // friendly name of the record left in the out pointer, "" for none
        const char* ipAfter;  // the IP stored for that row afterwards
    } cases[] = {
        {"UUID, in other letter case, on a new IP", "10.0.0.9", macA, "UUID-A", "", true, "A", "10.0.0.9"},
        {"IP and MAC with the definition", "10.0.0.2", "aa:bb:cc:dd:ee:02", "uuid-new", "lg", true, "B", "10.0.0.2"},
        {"complete inputs never by MAC or IP alone", "10.0.0.2", macB, "uuid-new", "", false, "", "10.0.0.2"},
        {"MAC alone without a definition", "10.0.0.8", macB, "", "", true, "B", "10.0.0.8"},
        {"MAC alone with another definition", "10.0.0.8", macB, "", "SAMSUNG", false, "", "10.0.0.2"},
        {"MAC alone with the same definition: kept, not found", "10.0.0.8", macB, "", "LG", false, "B", "10.0.0.2"},
        {"the IP of another row replaces the MAC's record", "10.0.0.3", macB, "", "LG", true, "C", "10.0.0.3"},
        {"IP alone", "10.0.0.3", "", "", "", true, "C", "10.0.0.3"},
        {"nothing known", "10.0.0.99", "", "", "", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawDB(File()).Exec("DELETE FROM Devices");
        ASSERT_GT(db->AddDevice(Renderer("10.0.0.1", macA, "uuid-a", "SONY", "A")), 0);
        ASSERT_GT(db->AddDevice(Renderer("10.0.0.2", macB, "", "LG", "B")), 0);
        ASSERT_GT(db->AddDevice(Renderer("10.0.0.3", "AA:BB:CC:DD:EE:03", "", "0", "C")), 0);

        // Starts empty, so an expected "" means that the lookup left no record behind.
        std::unique_ptr<CDBDevice> device;
        EXPECT_EQ(db->GetDeviceDB(c.ip, c.mac, c.uuid, device, c.definition), c.found);
        EXPECT_EQ(device ? device->DeviceFriendlyName : "", c.row);
        // The row is read again by its ID, since the returned record alone would not show whether
        // the new address was also saved. In the case with B's MAC and C's address, the row
        // checked is C.
        if (device && *c.ipAfter) {
            std::unique_ptr<CDBDevice> stored;
            db->GetDevice(device->ID, stored);
            EXPECT_EQ(stored->IPAddress, c.ipAfter);
        }
    }
}

TEST_F(ConfigDevicesTest, AddingARendererAgainGivesItsRowAndAKnownDefinitionReplacesOnlyZero) {
    // The definition "0" marks a renderer that is not recognised yet, the one state in which a
    // later add may replace definition and name.
    const long long id = db->AddDevice(Renderer("10.0.0.5", "aa:bb:cc:00:11:22", "uuid-tv", "0", "Unknown TV"));
    ASSERT_GT(id, 0);
    RawDB raw(File());
    // The MAC was given in lower case and is stored in upper case, so the later adds match it in
    // either spelling.
    EXPECT_EQ(raw.Value("SELECT MACAddress FROM Devices"), "AA:BB:CC:00:11:22");

    // Recognised later: the row takes the definition and the name that came with it.
    EXPECT_EQ(db->AddDevice(Renderer("10.0.0.5", "aa:bb:cc:00:11:22", "uuid-tv", "PANASONIC", "Viera")), id);
    // Once recognised, another guess does not overwrite it.
    EXPECT_EQ(db->AddDevice(Renderer("10.0.0.5", "AA:BB:CC:00:11:22", "uuid-tv", "OTHER", "Other")), id);
    // Three adds leave one row. It went from "0" to "PANASONIC" with the second, and the third,
    // "OTHER", changed neither the definition nor the name that came with it.
    EXPECT_EQ(raw.Rows("SELECT COUNT(*), DeviceDefinition, DeviceFriendlyName FROM Devices"),
              (std::vector<std::vector<std::string>>{{"1", "PANASONIC", "Viera"}}));
    // The UUID was stored in lower case and is looked up in upper case, so this comparison ignores
    // letter case too.
    EXPECT_EQ(db->GetDeviceIDByUUID("UUID-TV"), id);
}

TEST_F(ConfigDevicesTest, ANewRecordWrittenUnchangedStoresTheRowDefaults) {
    // Beyond the address, the name and the definition "0" nothing is chosen here, so the other
    // columns checked below show what a caller gets without setting them.
    ASSERT_GT(db->AddDevice(Renderer("10.0.0.7", "", "", "0")), 0);
    EXPECT_EQ(
        RawDB(File()).Rows("SELECT DeviceDefinition, DeviceAccess, DeviceTranscoding, AltRating, SubtitlesFont, "
                           "SubtitlesSize, SubtitlesColor, ImagePlaybackInterval, StaticDevice, SubtitlesScale "
                           "FROM Devices"),
        (std::vector<std::vector<std::string>>{{"0", "1", "1", "-1", "Arial", "12", "16777215", "8000", "1", "100"}}));
}

// Distinct values in every member catch a column bound or read in the wrong place.
TEST_F(ConfigDevicesTest, EveryMemberRoundTripsThroughAddUpdateAndRead) {
    // The first half stores this record and reads it back; the second half updates the same row
    // with another record and compares again.
    CDBDevice d = Renderer("10.1.1.1", "01:02:03:04:05:06", "uuid-x", "DEF1", "Name1");
    d.DeviceManufacturer = "Maker";
    d.DeviceModel = "Model";
    // Above 4294967295, the largest unsigned 32-bit value, so an ID cut to 32 bits on the way in
    // or out would come back different.
    d.ThumbnailID = 5000000000LL;
    // The opposite of the stored default 1, as with DeviceTranscoding and StaticDevice below; a
    // column left out of the insert would otherwise go unnoticed.
    d.DeviceAccess = false;
    d.DeviceAccessIP = "192.168.0.1";
    d.DeviceRegion = 2;
    d.DeviceRating = 3;
    d.DeviceTranscoding = false;
    d.TranscodingLanguage = "ger,eng";
    d.TranscodingAspectRatio = 4;
    d.TranscodingUpscale = true;
    d.DisableManufacturerExtensions = true;
    d.MaximumBitrate = 8000;
    d.AltRating = 5;
    // Whole days before the point, time of day after it: .25 is 06:00 and .75 is 18:00. Such
    // fractions are exact in binary, so the stored values can be compared without rounding.
    d.AltRatingStart = tsm::OleDateTime(45000.25);
    d.AltRatingEnd = tsm::OleDateTime(45000.75);
    d.AltRatingEnabled = true;
    d.ActionsMask = 7;
    d.SubtitlesLanguage = "fre";
    d.SubtitlesBurn = true;
    d.SubtitlesFont = "DejaVu Sans";
    d.SubtitlesSize = 18;
    d.SubtitlesColor = 0x00FF00;
    d.SubtitlesEncoding = 1252;
    d.ImagePlaybackInterval = 3000;
    d.StaticDevice = false;
    d.MaximumWidth = 1280;
    d.MaximumHeight = 720;
    d.SubtitlesScale = 80;
    d.AutoTranscode = true;
    d.BlockStart = tsm::OleDateTime(45001.5);
    d.BlockEnd = tsm::OleDateTime(45001.625);
    d.BlockEnabled = true;
    d.Advanced = 1;

    const long long id = db->AddDevice(d);
    ASSERT_GT(id, 0);
    std::unique_ptr<CDBDevice> stored;
    ASSERT_TRUE(db->GetDevice(id, stored));
    ASSERT_TRUE(stored);
    tsm::test::ExpectSameDevice(*stored, d);

    // The update writes every member but the address, the MAC and the icon.
    CDBDevice changed = Renderer("10.9.9.9", "FF:FF:FF:FF:FF:FF", "uuid-y", "DEF2", "Name2");
    // The row to update is named by this ID; the new address, MAC and UUID must not lead to a
    // different row or a new one. Members not set here hold defaults, which the update has to
    // write over the earlier values, such as the width of 1280.
    changed.ID = id;
    changed.ThumbnailID = 1;
    changed.DeviceAccess = true;
    changed.AltRating = 6;
    changed.AltRatingStart = tsm::OleDateTime(45100.5);
    changed.BlockEnd = tsm::OleDateTime(45100.75);
    // Three different bytes, so a swapped byte order would show; 0x00FF00 above reads the same
    // both ways.
    changed.SubtitlesColor = 0x123456;
    changed.Advanced = 0;
    db->UpdateDevice(changed);
    // Turns the record into the expected row by putting back the three values that the update
    // leaves alone. This has to follow UpdateDevice: done earlier, the update would be given the
    // old values and the check would prove nothing.
    changed.IPAddress = d.IPAddress;
    changed.MACAddress = d.MACAddress;
    changed.ThumbnailID = d.ThumbnailID;
    std::unique_ptr<CDBDevice> updated;
    db->GetDevice(id, updated);
    ASSERT_TRUE(updated);
    tsm::test::ExpectSameDevice(*updated, changed);

    // Type 3 reaches the Devices table. Type 1 is not accepted here: it logs an error, and the
    // icon stays 77 instead of becoming 99.
    db->SetItemThumbnail(id, 3, 77);
    Capture capture;
    db->SetItemThumbnail(id, 1, 99);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unknown type: 1"), 1);
    EXPECT_EQ(RawDB(File()).Int("SELECT ThumbnailID FROM Devices"), 77);
}

TEST_F(ConfigDevicesTest, ListsNamesAndMissingRows) {
    CDBDevice automatic = Renderer("10.0.0.1", "", "", "A", "Auto");
    automatic.AutoTranscode = true;
    const long long first = db->AddDevice(automatic);
    const long long second = db->AddDevice(Renderer("10.0.0.2", "", "", "B", "Manual"));

    std::vector<std::unique_ptr<CDBDevice>> devices(1);  // what the caller had stays in the list
    // Two rows give 3, since the result counts the whole list including the empty entry that was
    // there before.
    EXPECT_EQ(db->GetDevices(devices), 3);
    std::vector<std::unique_ptr<CDBDevice>> automatic_;
    db->GetAutoTranscodeDevices(automatic_);
    ASSERT_EQ(automatic_.size(), 1u);
    EXPECT_EQ(automatic_[0]->ID, first);

    EXPECT_EQ(db->GetDeviceFriendlyName(second), "Manual");
    db->DeleteDevice(second);
    // A deleted row gives a placeholder text rather than an empty name.
    EXPECT_EQ(db->GetDeviceFriendlyName(second), "<Unknown>");
    std::unique_ptr<CDBDevice> kept = std::make_unique<CDBDevice>();
    CDBDevice* before = kept.get();
    // The call returns true even without a row and leaves the pointer as it was. A caller that
    // needs to know whether the row exists should start with an empty pointer and test it
    // afterwards.
    EXPECT_TRUE(db->GetDevice(second, kept));
    EXPECT_EQ(kept.get(), before);
    EXPECT_EQ(db->GetDeviceIDByUUID("missing"), 0);
}

// The first insert succeeds so that the connection has a last inserted ID to return by mistake.
// The trigger then makes SQLite abort further inserts, and the second renderer differs in IP and
// UUID, so it matches no row and the insert is really tried.
TEST_F(ConfigDevicesTest, AFailedInsertReturnsZeroNotTheLastInsertedId) {
    ASSERT_GT(db->AddDevice(Renderer("10.0.0.1", "", "uuid-1", "A")), 0);
    RawDB(File()).Exec("CREATE TRIGGER Refuse BEFORE INSERT ON Devices BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Capture capture;
    EXPECT_EQ(db->AddDevice(Renderer("10.0.0.2", "", "uuid-2", "B")), 0);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Cannot add device to database!"), 1);
}

TEST_F(ConfigDevicesTest, TwoThreadsAddingTheSameRendererLeaveOneRow) {
    constexpr int kRenderers = 40;
    // Counts arrivals from both threads. Renderer i may start once the count reaches 2 * (i + 1):
    // 2 for the first, 80 for the last, so neither thread can run ahead by a round.
    std::atomic<int> turn{0};
    long long ids[2][kRenderers] = {};
    auto adder = [&](int side) {
        CDBConfig* own = CDBConfig::GetDB(true, false);
        for (int i = 0; i < kRenderers; ++i) {
            // Both threads start on renderer i together.
            turn.fetch_add(1);
            while (turn.load() < 2 * (i + 1)) std::this_thread::yield();
            // Both sides pass identical values, so whichever comes second has to get the row of
            // the first. Each side writes its own half of ids, which therefore needs no lock.
            ids[side][i] =
                own->AddDevice(Renderer(tsm::str::Format("10.0.1.%d", i), "", tsm::str::Format("uuid-%d", i), "0"));
        }
    };
    std::thread first(adder, 0), second(adder, 1);
    // Both joins come before ids is read, and they keep turn and ids alive for the threads, which
    // use them by reference.
    first.join();
    second.join();
    for (int i = 0; i < kRenderers; ++i) {
        // Checked as well as equality, because two failed adds would both return 0 and compare
        // equal.
        EXPECT_GT(ids[0][i], 0) << i;
        EXPECT_EQ(ids[0][i], ids[1][i]) << i;
    }
    EXPECT_EQ(RawDB(File()).Int("SELECT COUNT(*) FROM Devices"), kRenderers);
}

TEST_F(ConfigDevicesTest, FolderUpdateSettingsRoundTripAndStayUntouchedWithoutARow) {
    CDBUpdateFolderSettings settings;
    db->GetUpdateFolderSettings(settings);
    EXPECT_EQ(settings.Setting9, 38);
    // Four values are changed; the other five keep what was read from a new database, so the list
    // below also pins those defaults.
    settings.Setting1 = false;
    settings.Setting3 = true;
    settings.Setting8 = false;
    settings.Setting9 = 256 | 16;
    db->SetUpdateFolderSettings(settings);
    CDBUpdateFolderSettings read;
    db->GetUpdateFolderSettings(read);
    // The flags become 0 or 1 to fit one list of integers; the last entry is 256 | 16 = 272.
    EXPECT_EQ((std::vector<int>{read.Setting1, read.Setting2, read.Setting3, read.Setting4, read.Setting5,
                                read.Setting6, read.Setting7, read.Setting8, read.Setting9}),
              (std::vector<int>{0, 1, 1, 0, 0, 1, 1, 0, 272}));

    RawDB(File()).Exec("DELETE FROM UpdateFolderSettings");
    CDBUpdateFolderSettings untouched;
    // A marker value: if the read wrote defaults when the row is missing, -5 would be gone.
    untouched.Setting9 = -5;
    db->GetUpdateFolderSettings(untouched);
    EXPECT_EQ(untouched.Setting9, -5);
}

}  // namespace
