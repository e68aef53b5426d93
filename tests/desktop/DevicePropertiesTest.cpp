// The device dialog's decisions without widgets, on a real configuration
// database and an authored definition file: what OK writes back (and what it
// never writes), the General page's name, region and interface rules, the
// Advanced bit and the Access Control windows.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <thread>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Device.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/ShippedFiles.h"
#include "desktop/Properties/DevicePresenter.h"
#include "desktop/Properties/DlgDevice.h"
#include "desktop/Properties/DlgDevicePPAdvanced.h"
#include "desktop/Properties/DlgDevicePPGeneral.h"
#include "desktop/Properties/DlgDevicePPParental.h"
#include "desktop/Properties/DlgDevicePPSubtitles.h"
#include "desktop/Properties/DlgDevicePPTranscoding.h"
#include "desktop/Properties/FontCache.h"
#include "support/ExpectSameDevice.h"
#include "support/LibraryFolder.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

using General = CDeviceGeneralPresenter;

namespace {
std::string Definitions() { return tsm::test::SourceDir() + "/tests/desktop/data/DeviceDefinitions.tsmx"; }
const std::vector<General::Interface> kInterfaces = {
    {"127.0.0.1", "lo"}, {"192.168.0.7", "eth0"}, {"10.1.2.3", "wlan0"}};

// Fails the test when a question comes where none is expected.
int NoQuestion(const TaskDialogContent& spec) {
    // ADD_FAILURE does not leave the function, so an answer is still returned and the presenter
    // can finish its OK.
    ADD_FAILURE() << "asked: " << spec.mainInstruction;
    return TaskDialogContent::kCancel;
}

// The forced aspect ratio is confirmed.
int Yes(const TaskDialogContent&) { return CDeviceTranscodingPresenter::kYes; }

// One fixed day for all times: a test can then tell whether a change of hour and minute also moved
// the date.
tsm::OleDateTime At(int hour, int minute) { return tsm::OleDateTime(2026, 12, 15, hour, minute, 0); }

// Holds a configuration database, the authored definitions and a fixed clock at noon for each
// case. Tests usually take a row from InRange(), change what they need, store it with Stored(),
// work on that record through a presenter or the dialog, and compare with ReadBack(), which shows
// what reached the database and not just the record in memory.
class DevicePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::EnsureApplication();
        devices = std::make_unique<CDevices>(false, Definitions());
        ASSERT_TRUE(devices->IsLoaded());
        config = CDBConfig::GetDB(false, false);
    }
    void TearDown() override {
        devices.reset();
        CDBConfig::ReleaseDB(false);
    }
    // A row with every column in the range the pages can show.
    CDBDevice InRange() const {
        // The values depend on the other fixtures: the access address is that of wlan0 in
        // kInterfaces, region 2 is NTSC, which acme_tv offers, and the interval is a whole number
        // of seconds. Changing one of them can make an untouched OK normalise the row, which
        // breaks the tests that expect it back unchanged.
        CDBDevice d;
        d.IPAddress = "192.168.0.20";
        d.MACAddress = "00:11:22:33:44:55";
        d.DeviceUUID = "uuid:5";
        d.DeviceManufacturer = "Acme";
        d.DeviceModel = "TV 5";
        d.DeviceFriendlyName = "Living room";
        d.DeviceDefinition = "acme_tv";
        d.ThumbnailID = 12;
        d.DeviceAccessIP = "10.1.2.3";
        d.DeviceRegion = 2;
        d.DeviceRating = 4;
        d.TranscodingLanguage = "eng,fre";
        d.TranscodingAspectRatio = 3;
        d.MaximumBitrate = 8000;
        d.AltRatingEnabled = true;
        d.AltRating = 2;
        d.AltRatingStart = At(22, 0);
        d.AltRatingEnd = At(6, 0);
        d.ActionsMask = 9;
        d.SubtitlesSize = 20;
        d.ImagePlaybackInterval = 5000;
        d.StaticDevice = false;
        d.BlockEnabled = true;
        d.BlockStart = At(1, 0);
        d.BlockEnd = At(2, 30);
        d.Advanced = 6;
        return d;
    }
    // Each call a renderer of its own: adding a known MAC would update that row instead.
    std::unique_ptr<CDBDevice> Stored(CDBDevice row) {
        // The counter starts at 10, so the first device gets 11 and the last pair of its MAC
        // address has two digits: 00:11:22:33:44:11. The UUID takes the same number.
        const std::string n = std::to_string(++added);
        row.MACAddress = "00:11:22:33:44:" + n;
        row.DeviceUUID = "uuid:" + n;
        // The row was passed by value, so the new ID and addresses stay out of the caller's copy;
        // the caller works with the record read back.
        row.ID = config->AddDevice(row);
        EXPECT_GT(row.ID, 0);
        std::unique_ptr<CDBDevice> read;
        EXPECT_TRUE(config->GetDevice(row.ID, read));
        // The definition is attached from the ID in the row, so that the presenters start with a
        // record that has its definition, as they do in the dialog.
        if (read) read->SetDefinition(devices->GetDeviceDefinition(read->DeviceDefinition));
        return read;
    }
    std::unique_ptr<CDBDevice> ReadBack(long long id) {
        std::unique_ptr<CDBDevice> read;
        EXPECT_TRUE(config->GetDevice(id, read));
        return read;
    }
    tsm::test::DataDirScope data;
    std::unique_ptr<CDevices> devices;
    CDBConfig* config = nullptr;
    int added = 10;
    tsm::OleDateTime now = At(12, 0);
};

}  // namespace

TEST_F(DevicePropertiesTest, OpenAndOkUntouchedWritesEveryColumnBackButTheShownOnes) {
    auto record = Stored(InRange());
    // Copied before the record is altered below, so it stands for what the database holds and not
    // for what the record says.
    const CDBDevice before = *record;
    // What the row holds for the columns the dialog only shows must survive a record that differs.
    record->IPAddress = "192.168.0.99";
    record->MACAddress = "66:77:88:99:AA:BB";
    record->ThumbnailID = 40;
    CDevicePresenter sheet(record.get(), devices.get(), kInterfaces, now);
    ASSERT_TRUE(sheet.OnOK(Yes).accepted);
    tsm::test::ExpectSameDevice(*ReadBack(before.ID), before);
    EXPECT_EQ(record->DeviceFriendlyName, "Living room");
}

TEST_F(DevicePropertiesTest, OutOfRangeValuesComeBackNormalised) {
    struct Case {
        const char* what;
        void (*set)(CDBDevice&);
        void (*expect)(const CDBDevice&);
    };
    // Intervals go down to whole seconds within 3 to 180: 8500 becomes 8000, 1000 becomes 3000 and
    // 600000 becomes 180000. An address that no usable interface has becomes empty, which stands
    // for any interface. A size or encoding the lists lack falls back to a fixed entry, and a
    // scale of 20 rises to the lowest, 50.
    const Case cases[] = {
        {"interval 8500", [](CDBDevice& d) { d.ImagePlaybackInterval = 8500; },
         [](const CDBDevice& d) { EXPECT_EQ(d.ImagePlaybackInterval, 8000); }},
        {"interval 1000", [](CDBDevice& d) { d.ImagePlaybackInterval = 1000; },
         [](const CDBDevice& d) { EXPECT_EQ(d.ImagePlaybackInterval, 3000); }},
        {"interval 600000", [](CDBDevice& d) { d.ImagePlaybackInterval = 600000; },
         [](const CDBDevice& d) { EXPECT_EQ(d.ImagePlaybackInterval, 180000); }},
        {"address gone", [](CDBDevice& d) { d.DeviceAccessIP = "192.0.2.44"; },
         [](const CDBDevice& d) { EXPECT_EQ(d.DeviceAccessIP, ""); }},
        {"loopback", [](CDBDevice& d) { d.DeviceAccessIP = "127.0.0.1"; },
         [](const CDBDevice& d) { EXPECT_EQ(d.DeviceAccessIP, ""); }},
        {"subtitle size 13", [](CDBDevice& d) { d.SubtitlesSize = 13; },
         [](const CDBDevice& d) { EXPECT_EQ(d.SubtitlesSize, 8); }},
        {"encoding not offered", [](CDBDevice& d) { d.SubtitlesEncoding = 12345; },
         [](const CDBDevice& d) { EXPECT_EQ(d.SubtitlesEncoding, 65001); }},
        {"scale out of range", [](CDBDevice& d) { d.SubtitlesScale = 20; },
         [](const CDBDevice& d) { EXPECT_EQ(d.SubtitlesScale, 50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a row that is wholly in range, so the one column it sets is the
        // only reason for a change.
        CDBDevice row = InRange();
        c.set(row);
        auto record = Stored(row);
        CDevicePresenter sheet(record.get(), devices.get(), kInterfaces, now);
        ASSERT_TRUE(sheet.OnOK(Yes).accepted);
        c.expect(*ReadBack(record->ID));
        // The record must hold the normalised value too, since the caller goes on using it after
        // the dialog closes.
        c.expect(*record);
    }
}

TEST_F(DevicePropertiesTest, ARefusedOrFailedOkLeavesRecordAndRowAlone) {
    auto record = Stored(InRange());
    const CDBDevice before = *record;
    {
        CDevicePresenter sheet(record.get(), devices.get(), kInterfaces, now);
        // The edits go to the page, not to the record; that is why a refused OK has nothing to
        // undo. Each refusal below is provoked on the same sheet, as a user would correct and
        // retry.
        sheet.General().OnNameChanged("");
        EXPECT_EQ(sheet.OnOK(Yes).refusalId, 291u);
        sheet.General().OnNameChanged("Kitchen");
        // The name is valid again, so only the interval can be refused: 2 is below the lowest 3
        // seconds, and 7.5 lies in the range but is not a whole number. A typed value is refused
        // where a stored one would be normalised.
        sheet.General().OnIntervalChanged("2");
        EXPECT_EQ(sheet.OnOK(Yes).refusalId, 61560u);
        sheet.General().OnIntervalChanged("7.5");
        EXPECT_EQ(sheet.OnOK(Yes).refusalId, 61560u);
    }
    tsm::test::ExpectSameDevice(*record, before);
    tsm::test::ExpectSameDevice(*ReadBack(before.ID), before);

    // A row deleted meanwhile: the store reports it, the dialog stays, the record keeps its values.
    config->DeleteDevice(before.ID);
    CDevicePresenter sheet(record.get(), devices.get(), kInterfaces, now);
    // This edit is valid, so the refusal that follows comes from the store and not from a page
    // check.
    sheet.General().OnNameChanged("Kitchen");
    const auto result = sheet.OnOK(Yes);
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.refusalId, 61561u);
    // A failed store must not leave the new name in the record, or the record would show a name
    // that no row has.
    EXPECT_EQ(record->DeviceFriendlyName, "Living room");
}

TEST_F(DevicePropertiesTest, TheDefaultNameFollowsTheDefinitionAUsersNameStays) {
    struct Case {
        std::string name;
        std::string definition;
        int choose;  // index in the sorted list, -1 none
        std::string expected;
    };
    // Sorted: "Acme TV", "Generic renderer", "Zen Box".
    const Case cases[] = {
        {"Generic renderer", "acme_tv", -1, "Acme TV"},
        {"generic RENDERER", "0", 2, "Zen Box"},
        {"", "0", -1, "Generic renderer"},
        {"My TV", "acme_tv", 2, "My TV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.definition);
        CDBDevice d = InRange();
        d.DeviceFriendlyName = c.name;
        d.DeviceDefinition = c.definition;
        // The definition must match the ID just set; InRange() names acme_tv, while some cases use
        // "0", the generic one.
        d.SetDefinition(devices->GetDeviceDefinition(c.definition));
        // A name that is empty or equals a definition's default, in whatever case, is replaced.
        // "Generic renderer" with acme_tv opens as "Acme TV"; "generic RENDERER" turns into "Zen
        // Box" when entry 2 is chosen; an empty name opens as "Generic renderer". "My TV" matches
        // no default and survives the same choice.
        General page(&d, devices.get(), kInterfaces);
        if (c.choose >= 0) page.OnDefinitionSelected(c.choose);
        EXPECT_EQ(page.Name(), c.expected);
    }
}

TEST_F(DevicePropertiesTest, RegionRadiosFollowTheDefinition) {
    CDBDevice d = InRange();  // NTSC stored
    d.SetDefinition(devices->GetDeviceDefinition("acme_tv"));
    General page(&d, devices.get(), kInterfaces);
    // Looked up through the ID because the list is sorted by name, so positions change whenever a
    // definition is added to the data file.
    ASSERT_EQ(page.Definitions()[page.SelectedDefinition()].id, "acme_tv");
    EXPECT_EQ(page.Details(), "Acme televisions.");
    EXPECT_TRUE(page.RegionChecked());
    EXPECT_TRUE(page.RadioEnabled(General::kPAL));
    EXPECT_TRUE(page.RadioEnabled(General::kNTSC));
    EXPECT_FALSE(page.RadioEnabled(General::kJapan));
    EXPECT_EQ(page.CheckedRadio(), General::kNTSC);

    // The stored system stays chosen where the new definition does not list it, and is stored.
    page.OnDefinitionSelected(2);  // Zen Box
    EXPECT_TRUE(page.RadioEnabled(General::kJapan));
    EXPECT_TRUE(page.RadioEnabled(General::kKorea));
    EXPECT_FALSE(page.RadioEnabled(General::kNTSC));
    EXPECT_EQ(page.CheckedRadio(), General::kNTSC);
    // Korea is one of the systems the Zen Box lists, so the click replaces the kept NTSC, and OK
    // stores it as 4.
    page.OnRadioClicked(General::kKorea);
    ASSERT_TRUE(page.OnOK().accepted);
    EXPECT_EQ(d.DeviceRegion, 4);
    EXPECT_EQ(d.DeviceDefinition, "zen_box");

    // The default definition lists no system: "Region:" is cleared and disabled, 0 stored.
    page.OnDefinitionSelected(1);
    EXPECT_FALSE(page.RegionEnabled());
    EXPECT_FALSE(page.RegionChecked());
    ASSERT_TRUE(page.OnOK().accepted);
    EXPECT_EQ(d.DeviceRegion, 0);

    // "Region:" ticked without a system chosen is refused.
    CDBDevice none = InRange();
    none.DeviceRegion = 0;
    none.SetDefinition(devices->GetDeviceDefinition("acme_tv"));
    General fresh(&none, devices.get(), kInterfaces);
    // Ticking the box does not pick a system by itself, so the page is left with no radio checked,
    // the state that OK refuses.
    fresh.OnRegionClicked(true);
    EXPECT_EQ(fresh.CheckedRadio(), General::kNone);
    EXPECT_EQ(fresh.OnOK().refusalId, 295u);
}

TEST_F(DevicePropertiesTest, InterfacesLeaveLoopbackOutAndStoreTheAddressOnly) {
    CDBDevice d = InRange();
    d.DeviceRegion = 0;
    General page(&d, devices.get(), kInterfaces);
    EXPECT_EQ(page.InterfaceEntries(),
              (std::vector<std::string>{"Any Available", "192.168.0.7: eth0", "10.1.2.3: wlan0"}));
    EXPECT_EQ(page.SelectedInterface(), 2);
    page.OnInterfaceSelected(1);
    ASSERT_TRUE(page.OnOK().accepted);
    EXPECT_EQ(d.DeviceAccessIP, "192.168.0.7");
    page.OnInterfaceSelected(0);
    ASSERT_TRUE(page.OnOK().accepted);
    EXPECT_EQ(d.DeviceAccessIP, "");
    // This one asks the real machine. It holds whatever interfaces there are, and passes with none
    // at all.
    for (const auto& nic : General::MachineInterfaces()) EXPECT_NE(nic.address, "127.0.0.1");
}

TEST_F(DevicePropertiesTest, AdvancedOwnsBitZeroOnly) {
    CDBDevice d;
    // 6 is binary 110: bit 0 is clear, while bits 1 and 2 are set and belong to something other
    // than this page.
    d.Advanced = 6;
    CDeviceAdvancedPresenter page(&d);
    EXPECT_FALSE(page.Capitalize());
    page.OnCapitalizeClicked(true);
    page.OnNoExtensionsClicked(true);
    page.OnOK();
    // Setting bit 0 turns 6 into 7. Writing just the page's own bit would give 1 and lose the
    // others.
    EXPECT_EQ(d.Advanced, 7);
    EXPECT_TRUE(d.DisableManufacturerExtensions);
    // A new page over the same record shows that the tick is read back from the stored bit;
    // clearing it gives 6 again, with the other two bits still set.
    CDeviceAdvancedPresenter again(&d);
    EXPECT_TRUE(again.Capitalize());
    again.OnCapitalizeClicked(false);
    again.OnOK();
    EXPECT_EQ(d.Advanced, 6);
}

TEST_F(DevicePropertiesTest, AccessWindows) {
    // Never set: both bounds open at now, the end one minute on, and that window is stored.
    CDBDevice fresh;
    // With now at 12:00 the unset window opens as 12:00 to 12:01, so that it is never empty.
    CDeviceAccessPresenter page(&fresh, now);
    EXPECT_DOUBLE_EQ(page.AltWindow().start.Value(), now.Value());
    EXPECT_EQ(page.AltWindow().end.GetHour(), 12);
    EXPECT_EQ(page.AltWindow().end.GetMinute(), 1);
    // The box is ticked without touching the times, so OK has to store the proposed window as it
    // stands.
    page.OnAltClicked(true);
    page.OnAltRatingSelected(5);
    page.OnRatingClicked(true);
    page.OnRatingSelected(3);
    page.OnOK();
    EXPECT_TRUE(fresh.AltRatingEnabled);
    EXPECT_EQ(fresh.AltRating, 5);
    EXPECT_DOUBLE_EQ(fresh.AltRatingStart.Value(), now.Value());
    EXPECT_EQ(fresh.AltRatingEnd.GetMinute(), 1);
    EXPECT_EQ(fresh.DeviceRating, 3);

    // Across midnight as such; a time change keeps the bound's date; equal bounds move the end.
    CDBDevice d;
    CDeviceAccessPresenter block(&d, now);
    block.OnBlockClicked(true);
    // Both bounds start on the 15th, and only hour and minute are given. 22:00 to 06:00 is
    // therefore kept with the end before the start on the same day, and not pushed to the 16th,
    // which the day check below confirms.
    block.OnBlockTimeChanged(CDeviceAccessPresenter::kStart, 22, 0);
    block.OnBlockTimeChanged(CDeviceAccessPresenter::kEnd, 6, 0);
    block.OnOK();
    EXPECT_TRUE(d.BlockEnabled);
    EXPECT_EQ(d.BlockStart.GetHour(), 22);
    EXPECT_EQ(d.BlockEnd.GetHour(), 6);
    EXPECT_EQ(d.BlockEnd.GetDay(), 15);
    // The start is 22:00, so the end would equal it; the end gives way and becomes 22:01.
    block.OnBlockTimeChanged(CDeviceAccessPresenter::kEnd, 22, 0);
    EXPECT_EQ(block.BlockWindow().end.GetMinute(), 1);

    // Unticked: the flag clears, the times stay for the next time; "Rating:" unticked stores 0.
    CDBDevice stored;
    // A record with everything set, to see what unticking clears and what it leaves.
    stored.DeviceRating = 6;
    stored.BlockEnabled = true;
    stored.BlockStart = At(1, 0);
    stored.BlockEnd = At(2, 0);
    stored.AltRatingEnabled = true;
    stored.AltRating = 1;
    stored.AltRatingStart = At(3, 0);
    stored.AltRatingEnd = At(4, 0);
    CDeviceAccessPresenter off(&stored, now);
    EXPECT_TRUE(off.RatingTicked());
    EXPECT_EQ(off.Rating(), 6);
    off.OnBlockClicked(false);
    off.OnAltClicked(false);
    off.OnRatingClicked(false);
    off.OnOK();
    EXPECT_FALSE(stored.BlockEnabled);
    EXPECT_FALSE(stored.AltRatingEnabled);
    // The plain rating has no flag of its own, so 0 has to say that it is off. The alternative
    // rating does have a flag, so its value 1 can stay beside the cleared flag.
    EXPECT_EQ(stored.DeviceRating, 0);
    EXPECT_EQ(stored.AltRating, 1);
    EXPECT_EQ(stored.BlockStart.GetHour(), 1);
    EXPECT_EQ(stored.AltRatingEnd.GetHour(), 4);
}

TEST_F(DevicePropertiesTest, TheDialogStoresWhatTheUserChangedAndCancelStoresNothing) {
    auto& dialogs = tsm::test::ScriptedDialogService::Install();
    auto record = Stored(InRange());
    const CDBDevice before = *record;
    {
        // The first dialog lives in its own block, so it is gone before the second one opens over
        // the same record.
        CDlgDevice dialog(record.get(), devices.get(), kInterfaces, now, nullptr);
        dialog.GeneralPage()->NameEdit()->clear();
        QTest::keyClicks(dialog.GeneralPage()->NameEdit(), "Bedroom");
        dialog.Buttons()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), CLibraryDialog::IDCANCEL);
    }
    tsm::test::ExpectSameDevice(*ReadBack(before.ID), before);
    EXPECT_EQ(record->DeviceFriendlyName, "Living room");

    CDlgDevice dialog(record.get(), devices.get(), kInterfaces, now, nullptr);
    ASSERT_EQ(dialog.Sheet()->count(), 5);
    EXPECT_EQ(dialog.Sheet()->tabText(1), "Transcoding");
    EXPECT_EQ(dialog.Sheet()->tabText(2), "Access Control");
    EXPECT_EQ(dialog.Sheet()->tabText(3), "Subtitles");
    EXPECT_TRUE(dialog.TranscodingPage()->ForceAspectBox()->isChecked());
    // The record holds 5000 milliseconds; the page shows and takes seconds.
    EXPECT_EQ(dialog.GeneralPage()->IntervalEdit()->text(), "5");
    dialog.GeneralPage()->NameEdit()->clear();
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    // The sum of both lists is checked because the refusal may come as a task dialog or as an
    // error box; either way there must be exactly one. An unanswered task dialog counts as
    // cancelled.
    ASSERT_EQ(dialogs.asked.size() + dialogs.errors.size(), 1u);  // the empty name, shown; the dialog stays
    EXPECT_NE(dialog.result(), CLibraryDialog::IDOK);
    // The field is still empty after the refusal, so typing gives exactly this name.
    QTest::keyClicks(dialog.GeneralPage()->NameEdit(), "Bedroom");
    // The queue is filled only now: the first OK stopped at the name and must not have used up an
    // answer.
    dialogs.answers = {CDeviceTranscodingPresenter::kYes};  // the stored forced aspect ratio is confirmed
    dialog.AccessPage()->RatingCombo()->setCurrentIndex(6);
    // Qt sends activated only for a choice made by the user and not for setCurrentIndex, so the
    // signal is sent by hand for the page to notice.
    emit dialog.AccessPage()->RatingCombo()->activated(6);
    // Only the start moves, from 1:00 to 23:15. The end must stay at 2:30, though it now lies
    // earlier in the day.
    dialog.AccessPage()->BlockStart()->setTime(QTime(23, 15));
    dialog.AdvancedPage()->CapitalizeBox()->click();
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), CLibraryDialog::IDOK);
    auto row = ReadBack(before.ID);
    EXPECT_EQ(row->DeviceFriendlyName, "Bedroom");
    EXPECT_EQ(row->DeviceRating, 6);
    EXPECT_EQ(row->BlockStart.GetHour(), 23);
    EXPECT_EQ(row->BlockStart.GetMinute(), 15);
    EXPECT_EQ(row->BlockEnd.GetHour(), 2);
    // The stored 6 with the capitalise bit added; the other bits come through the whole dialog
    // unchanged.
    EXPECT_EQ(row->Advanced, 7);
    EXPECT_EQ(record->DeviceFriendlyName, "Bedroom");
}

// Generate Font Cache runs the encoder off the window's thread: with an encoder
// that never ends, the window answers keys at once, and Cancel ends the encoder.
TEST_F(DevicePropertiesTest, AnEncoderThatNeverEndsLeavesTheWindowAnsweringAndCancelEndsIt) {
    namespace fs = std::filesystem;
    auto& dialogs = tsm::test::ScriptedDialogService::Install();
    tsm::test::TempDir programs;
    const fs::path encoder = fs::path(programs.Path()) / "ffmpeg";
    const fs::path pidFile = fs::path(programs.Path()) / "encoder.pid";
    // The shell writes its own process ID and then replaces itself with sleep through exec. The ID
    // stays the same, so the signals below reach the long-running process itself and not a shell
    // around it.
    std::ofstream(encoder) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec sleep 600\n";
    fs::permissions(encoder, fs::perms::owner_all);
    // The encoder is looked up in the configured folder, so the script named ffmpeg is started in
    // place of the real one.
    config->SetPathToTranscoders(programs.Path());
    // Gives 0 while the file is missing or still empty, which the callers read as not started yet.
    const auto readPid = [&] {
        std::ifstream in(pidFile);
        pid_t pid = 0;
        in >> pid;
        return pid;
    };
    auto record = Stored(InRange());
    CDlgDevice dialog(record.get(), devices.get(), kInterfaces, now, nullptr);
    dialog.show();
    QPushButton* generate = nullptr;
    for (QPushButton* button : dialog.SubtitlesPage()->findChildren<QPushButton*>())
        if (button->text() == "Generate Font Cache") generate = button;
    ASSERT_NE(generate, nullptr);
    // Generating the cache asks first; without a queued yes the scripted service would cancel and
    // no encoder would start.
    dialogs.answers = {CFontCache::kYes};
    // Keys posted to the progress while the encoder runs, and when each was handled.
    struct KeyProbe : QObject {
        std::chrono::steady_clock::time_point posted;
        std::vector<long long> answeredMs;
        // Takes note of the probe's own key and returns false, so every event goes on to the
        // progress dialog as usual.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F13)
                answeredMs.push_back(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - posted)
                        .count());
            return false;
        }
    } probe;
    pid_t running = 0;
    bool cancelled = false;
    QTimer poll;
    // The click below does not return until the run is over, so the test acts from a timer, which
    // fires inside the event loop that the progress dialog keeps running.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // Other modal windows may be up, such as a question, so the progress is recognised by its
        // object name. After Cancel the remaining ticks do nothing.
        if (!progress || progress->objectName() != "WorkerProgress" || cancelled) return;
        // Nothing is posted until the encoder has reported its process ID; earlier keys would say
        // nothing about a window with an encoder at work.
        if (running <= 0 && (running = readPid()) <= 0) return;
        if (probe.answeredMs.size() < 5) {
            // Installing the same filter again on each tick does not double it: Qt moves an
            // installed filter instead of adding it twice, so each key is counted once.
            progress->installEventFilter(&probe);
            probe.posted = std::chrono::steady_clock::now();
            QCoreApplication::postEvent(progress, new QKeyEvent(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier));
            return;
        }
        cancelled = true;
        // Signal 0 delivers nothing and only reports whether the process exists.
        EXPECT_EQ(::kill(running, 0), 0) << "the encoder still runs until Cancel";
        QPushButton* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    poll.start(100);
    // Should the encoder block the window's thread, this ends it after a while so
    // that the test fails instead of hanging.
    std::atomic<bool> over{false};
    // Waits at most 90 seconds in steps of 50 milliseconds, so it ends soon after the run does. It
    // reads the process ID from the file and leaves the variable running to the window's thread,
    // which writes it without a lock.
    std::thread watchdog([&] {
        for (int waited = 0; waited < 90000 && !over; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (const pid_t pid = readPid(); !over && pid > 0) ::kill(pid, SIGKILL);
    });
    generate->click();
    over = true;
    // Joined before the first ASSERT below: that returns from the test on failure, and destroying
    // a thread that is still joinable ends the whole program.
    watchdog.join();
    // Must stop the test on failure, since the sorted times are read by index further down.
    ASSERT_EQ(probe.answeredMs.size(), 5u) << "the window did not answer while the encoder ran";
    std::vector<long long> times = probe.answeredMs;
    std::sort(times.begin(), times.end());
    // A window the encoder held would answer only once it ended, seconds later; a loaded
    // machine's scheduling alone stays far below a second.
    EXPECT_LT(times[2], 1000) << "keys answered after (ms): " << times[0] << ", " << times[2] << ", " << times[4];
    EXPECT_TRUE(cancelled);
    ASSERT_GT(running, 0);
    errno = 0;
    // An ended child that nobody has waited for would still be found here. ESRCH therefore shows
    // that the encoder was ended and also collected. errno is cleared first so that an older value
    // cannot pass for this one.
    EXPECT_EQ(::kill(running, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "Cancel ended the encoder";
}

TEST_F(DevicePropertiesTest, TranscodingLanguagesAspectAndLimits) {
    using T = CDeviceTranscodingPresenter;
    struct Case {
        const char* languages;
        bool passes;
    };
    // A language is three small letters, and several are separated by commas. A trailing comma and
    // an empty text pass; capitals, two letters, a blank or a semicolon as separator do not.
    for (const Case& c : {Case{"", true},
                          {"eng", true},
                          {"eng,fre,spa", true},
                          {"eng,fre,", true},
                          {"ENG", false},
                          {"en", false},
                          {"eng fre", false},
                          {"eng;fre", false}}) {
        SCOPED_TRACE(c.languages);
        CDBDevice d;
        T page(&d);
        // Both pages have a language field with the same rule, so they run side by side on one
        // device and must agree in every case.
        CDeviceSubtitlesPresenter subtitles(&d, {});
        page.OnLanguagesChanged(c.languages);
        subtitles.OnLanguagesChanged(c.languages);
        for (const auto& result : {page.OnOK(NoQuestion), subtitles.OnOK(NoQuestion)}) {
            EXPECT_EQ(result.accepted, c.passes);
            if (!c.passes) {
                EXPECT_EQ(result.refusalId, 298u);
                EXPECT_NE(result.content.find("\"eng,fre,spa\""), std::string::npos);
            }
        }
        // A refused text must not reach the record, which keeps the empty value it started with.
        EXPECT_EQ(d.TranscodingLanguage, c.passes ? c.languages : "");
        EXPECT_EQ(d.SubtitlesLanguage, c.passes ? c.languages : "");
    }

    // The question on every OK while ticked, "Original" too; No keeps the dialog, Yes stores the index.
    CDBDevice d;
    d.TranscodingAspectRatio = 2;
    T page(&d);
    // Index 0 replaces the stored 2 while the box stays ticked: the choice alone does not untick
    // it, so the question still comes.
    page.OnAspectSelected(0);
    int asked = 0;
    int answer = T::kNo;
    // Captures by reference, so that changing answer between the two calls of OK changes the
    // reply.
    auto ask = [&](const TaskDialogContent& spec) {
        ++asked;
        EXPECT_EQ(spec.mainInstruction, CMsg(301).Text());
        return answer;
    };
    EXPECT_FALSE(page.OnOK(ask).accepted);
    EXPECT_EQ(d.TranscodingAspectRatio, 2);
    answer = T::kYes;
    EXPECT_TRUE(page.OnOK(ask).accepted);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(d.TranscodingAspectRatio, 0);

    // Unticking transcoding clears aspect, upscale and automatic transcoding.
    CDBDevice on;
    on.TranscodingAspectRatio = 3;
    on.TranscodingUpscale = true;
    on.AutoTranscode = true;
    T off(&on);
    off.OnTranscodeClicked(false);
    // Clicked after transcoding was unticked, and it has no effect: no question comes and the
    // ratio is stored as 0.
    off.OnForceAspectClicked(true);
    EXPECT_TRUE(off.OnOK(NoQuestion).accepted);
    EXPECT_EQ(on.TranscodingAspectRatio, 0);
    EXPECT_FALSE(on.TranscodingUpscale);
    EXPECT_FALSE(on.AutoTranscode);
    EXPECT_FALSE(on.DeviceTranscoding);

    // Bitrate clamped into the slider, 10000 offered when unlimited; a ticked empty width stores 0.
    struct Limit {
        int stored;
        bool tick;
        int expected;
    };
    // The slider runs from 600 to 12000, so 20000 comes down and 300 goes up to its ends. 0 means
    // unlimited: it stays 0 when left alone and becomes 10000 once the limit is ticked.
    for (const Limit& l : {Limit{20000, false, 12000}, {300, false, 600}, {0, true, 10000}, {0, false, 0}}) {
        SCOPED_TRACE(l.stored);
        CDBDevice b;
        b.MaximumBitrate = l.stored;
        T limits(&b);
        if (l.tick) limits.OnLimitBitrateClicked(true);
        // Ticked with no width typed, which counts as no limit and is not refused; the height
        // beside it gets a number and is stored.
        limits.OnLimitWidthClicked(true);
        limits.OnLimitHeightClicked(true);
        limits.OnHeightChanged("720");
        EXPECT_TRUE(limits.OnOK(NoQuestion).accepted);
        EXPECT_EQ(b.MaximumBitrate, l.expected);
        EXPECT_EQ(b.MaximumWidth, 0);
        EXPECT_EQ(b.MaximumHeight, 720);
    }
}

TEST_F(DevicePropertiesTest, SubtitleLookFallsBackToWhatTheListsOffer) {
    using S = CDeviceSubtitlesPresenter;
    struct Case {
        std::vector<std::string> fonts;
        const char* stored;
        const char* expected;
    };
    // A stored font is kept if the list has it. Otherwise Arial is taken wherever it stands, here
    // second, and without Arial the first entry: "Nope" becomes Arial in the first list and B in
    // the second.
    for (const Case& c :
         {Case{{"DejaVu Sans", "Arial", "Zed"}, "Nope", "Arial"}, {{"B", "C"}, "Nope", "B"}, {{"B", "C"}, "C", "C"}}) {
        SCOPED_TRACE(c.stored);
        CDBDevice d;
        d.SubtitlesFont = c.stored;
        S page(&d, {c.fonts});
        EXPECT_TRUE(page.OnOK(NoQuestion).accepted);
        EXPECT_EQ(d.SubtitlesFont, c.expected);
    }
    // Scale: 100 is unticked, 120 ticked at 120; unticking stores 100.
    CDBDevice d;
    EXPECT_FALSE(S(&d, {}).Scaled());
    d.SubtitlesScale = 120;
    S page(&d, {});
    EXPECT_TRUE(page.Scaled());
    EXPECT_EQ(page.Scale(), 120);
    page.OnScaleClicked(false);
    EXPECT_TRUE(page.OnOK(NoQuestion).accepted);
    EXPECT_EQ(d.SubtitlesScale, 100);
}

namespace {
namespace fs = std::filesystem;

// Creates the folders above the file as well, so a copy in a subfolder needs no preparation.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// A library and helper database of their own, a transcoding folder holding the
// copies of files with forced formats for three devices, and targets outside it.
class DeviceSubtitlesTest : public DevicePropertiesTest {
protected:
    void SetUp() override {
        // The base comes first because it makes the application and opens the configuration used
        // further down. The library folder is then switched before either database is opened, and
        // the old path is kept for TearDown.
        DevicePropertiesTest::SetUp();
        previousDBs = CDBBase::s_PathToDBs;
        tsm::test::UseLibraryFolder(library.Path());
        CDBHelper::ForgetFirstOpenForTests();
        db = CDB::GetDB(false);
        helper = CDBHelper::GetDB(false);
        ASSERT_TRUE(db && helper);
        std::unique_ptr<CDBItemFolder> root;
        ASSERT_TRUE(db->GetRootFolder(root) && root);
        for (long long* id : {&burned, &otherBurned, &plain, &queued}) {
            CDBItemFile file;
            file.Type = 11;
            file.Title = file.FileName = "f" + std::to_string(++made);
            file.Path = "/m/" + file.Title + ".mkv";
            *id = db->AddFile(&file, root->ID);
            ASSERT_GT(*id, 0);
        }
        // Only a row of this device with libass marks a file as burned in here. burned has one,
        // plus a row of the other device that must go with it; otherBurned is burned in for the
        // other device only; plain has a row here without subtitles; queued is like burned, but
        // its copy is still being made.
        Forced(burned, kThis, "libass");
        Forced(burned, kOther, "");
        Forced(otherBurned, kOther, "libass");
        Forced(plain, kThis, "");
        Forced(queued, kThis, "libass");
        folder = fs::path(transcoding.Path()) / "t";
        config->SetPathToTranscoding(folder.string());
        // Version 3 of the burned file lies in a subfolder, so the deletion must search below the
        // top folder to find it.
        for (const std::string& name : {Copy(burned, 1), Copy(burned, 2), "nested/" + Copy(burned, 3),
                                        Copy(otherBurned, 1), Copy(plain, 1), Copy(queued, 1)})
            Touch(folder / name);
        Touch(outside / "target.mkv");
        Touch(outside / "inner" / Copy(burned, 9));
        // The link carries the name of a copy of the burned file, so its name alone would make it
        // one; only its being a link keeps it. The linked folder likewise holds a matching name,
        // which a search that follows links would reach.
        fs::create_symlink(outside / "target.mkv", folder / Copy(burned, 5));
        fs::create_directory_symlink(outside / "inner", folder / "linked");
        CDBTranscoding row;
        row.FileID = queued;
        row.DeviceID = kThis;
        row.Status = 1;
        // The same path as the copy created above, which ties this unfinished transcode to a file
        // that exists.
        row.TranscodingPath = (folder / Copy(queued, 1)).string();
        queuedRow = helper->AddTranscoding(row);
        ASSERT_GT(queuedRow, 0);
    }
    void TearDown() override {
        // Both databases are released before the path is put back, and the base goes last, in the
        // reverse order of SetUp.
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
        CDBBase::s_PathToDBs = previousDBs;
        DevicePropertiesTest::TearDown();
    }
    // The file's ID, a dash and a number: for file 7 and version 2 that is 7-2.tsmv. The deletion
    // goes by such names, so tests and fixture build them in one place.
    static std::string Copy(long long fileID, int n) {
        return std::to_string(fileID) + "-" + std::to_string(n) + ".tsmv";
    }
    void Forced(long long fileID, long long deviceID, const char* subtitleCodec) {
        CDBForcedFile row;
        row.FileID = fileID;
        row.DeviceID = deviceID;
        row.ContainerID = "matroska";
        row.SubtitleCodecID = subtitleCodec;
        db->AddForcedFile(row);
    }
    // Counts the forced formats a file has for all devices together, so 0 means that the other
    // device's row went too.
    int Rows(long long fileID) {
        std::list<std::unique_ptr<CDBForcedFile>> rows;
        return db->GetForcedFilesOfFile(fileID, rows);
    }
    // The page over a device that burns subtitles in, switched off on OK.
    tsm::dialogs::OkResult SwitchOff(int answer) {
        // The device exists only in memory. Its ID is what links it to the forced formats set up
        // for kThis.
        CDBDevice device;
        device.ID = kThis;
        device.SubtitlesBurn = true;
        CDeviceSubtitlesPresenter page(&device, {});
        page.OnBurnClicked(false);
        return page.OnOK([&](const TaskDialogContent& spec) {
            EXPECT_EQ(spec.mainInstruction, CMsg(715).Text());
            // The question has no way out but yes or no, so a caller need not handle a cancelled
            // switch.
            EXPECT_FALSE(spec.cancellable);
            return answer;
        });
    }
    static constexpr long long kThis = 1;
    static constexpr long long kOther = 2;
    tsm::test::TempDir library;
    tsm::test::TempDir transcoding;
    tsm::test::TempDir elsewhere;
    // Initialised from elsewhere, which must therefore stay declared above it.
    fs::path outside = elsewhere.Path();
    fs::path folder;
    std::string previousDBs;
    CDB* db = nullptr;
    CDBHelper* helper = nullptr;
    long long burned = 0, otherBurned = 0, plain = 0, queued = 0, queuedRow = 0;
    int made = 0;
};
}  // namespace

TEST_F(DeviceSubtitlesTest, BurningInAsksForTheFontCacheFirstAndNoKeepsTheDialog) {
    CDBDevice device;
    int asked = 0;
    CDeviceSubtitlesPresenter::Services services;
    // An empty path says that no cache was found, whatever the machine running the test has in its
    // font folders.
    services.findFontCache = [] { return std::string(); };
    services.makeFontCache = [](const tsm::dialogs::Ask& ask) {
        // The real decision code runs, with a runner that fails the test if called. A declined
        // question must end before any program is started, so the paths may point nowhere.
        return CFontCache::Generate(ask, {"/nonexistent", "/nonexistent", ""},
                                    [](const std::vector<std::string>&, const CFontCache::Cancelled&) {
                                        ADD_FAILURE() << "ran although declined";
                                        return false;
                                    });
    };
    CDeviceSubtitlesPresenter page(&device, services);
    page.OnBurnClicked(true);
    const auto result = page.OnOK([&](const TaskDialogContent& spec) {
        ++asked;
        EXPECT_EQ(spec.mainInstruction, CMsg(721).Text());
        return CFontCache::kNo;
    });
    EXPECT_FALSE(result.accepted);
    // 0 means that there is nothing to show: the user has just said no and gets the dialog back
    // without a message.
    EXPECT_EQ(result.refusalId, 0u);
    EXPECT_EQ(asked, 1);

    // A cache file in place: nothing is asked.
    services.findFontCache = [] { return std::string("/var/cache/fontconfig/x.cache-8"); };
    // A new page gets the changed lookup. With a cache found, NoQuestion proves that OK goes
    // through without asking.
    CDeviceSubtitlesPresenter cached(&device, services);
    cached.OnBurnClicked(true);
    EXPECT_TRUE(cached.OnOK(NoQuestion).accepted);
    EXPECT_TRUE(device.SubtitlesBurn);
}

TEST_F(DeviceSubtitlesTest, SwitchingBurnInOffDeletesTheBurnedInFilesCopiesOnYesOnly) {
    // No still accepts the dialog: burning in is switched off, but the rows and the copies stay.
    EXPECT_TRUE(SwitchOff(CDeviceSubtitlesPresenter::kNo).accepted);
    // One row for each of the two devices.
    EXPECT_EQ(Rows(burned), 2);
    EXPECT_TRUE(fs::exists(folder / Copy(burned, 1)));

    // The first call left the data untouched, so the same set-up serves for the other answer.
    EXPECT_TRUE(SwitchOff(CDeviceSubtitlesPresenter::kYes).accepted);
    // Every version of a file burned in for this device, of every device, rows and files.
    EXPECT_EQ(Rows(burned), 0);
    EXPECT_FALSE(fs::exists(folder / Copy(burned, 1)));
    EXPECT_FALSE(fs::exists(folder / Copy(burned, 2)));
    EXPECT_FALSE(fs::exists(folder / "nested" / Copy(burned, 3)));
    // A link in the folder is no copy and stays; what it points at, and a linked folder's contents, too.
    EXPECT_TRUE(fs::is_symlink(folder / Copy(burned, 5)));
    EXPECT_TRUE(fs::exists(outside / "target.mkv"));
    EXPECT_TRUE(fs::exists(outside / "inner" / Copy(burned, 9)));
    // Other files keep theirs.
    EXPECT_EQ(Rows(otherBurned), 1);
    EXPECT_EQ(Rows(plain), 1);
    EXPECT_TRUE(fs::exists(folder / Copy(otherBurned, 1)));
    EXPECT_TRUE(fs::exists(folder / Copy(plain, 1)));
    // A copy being made is not unlinked under its encoder: the transcode is cancelled, the file left.
    EXPECT_EQ(Rows(queued), 0);
    EXPECT_TRUE(fs::exists(folder / Copy(queued, 1)));
    std::unique_ptr<CDBTranscoding> row;
    helper->GetTranscoding(queuedRow, row);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Status, 6);
}

TEST_F(DeviceSubtitlesTest, AnEmptyTranscodingFolderSettingDeletesNoFile) {
    config->SetPathToTranscoding("");
    // An empty path must not be read as the current directory.
    const fs::path before = fs::current_path();
    // The current directory is set to the folder with the copies. If the empty setting were taken
    // as a relative path, the burned file's first copy would vanish and the last check would fail.
    fs::current_path(folder);
    const auto result = SwitchOff(CDeviceSubtitlesPresenter::kYes);
    // Put back before the checks, since the current directory belongs to the whole process and the
    // folder is a temporary one.
    fs::current_path(before);
    EXPECT_TRUE(result.accepted);
    // The rows go even with no folder to search; only the deletion of files is skipped.
    EXPECT_EQ(Rows(burned), 0);
    EXPECT_TRUE(fs::exists(folder / Copy(burned, 1)));
}

TEST(FontCacheTest, TheRealEncoderBuildsTheCacheWithEachPathOneArgument) {
    tsm::test::EnsureApplication();  // the run shows its progress
    // Program and temporary folders with characters the filter graph treats specially.
    tsm::test::TempDir root;
    const fs::path program = fs::path(root.Path()) / "it's a:b [x],y" / "bin";
    // The fonts lie in share beside bin, the place where they are looked up starting from the
    // program folder.
    const fs::path fonts = fs::path(root.Path()) / "it's a:b [x],y" / "share" / "tesmarin-media" / "fonts";
    const fs::path temp = fs::path(root.Path()) / "tmp; dir";
    fs::create_directories(program);
    fs::create_directories(fonts);
    fs::create_directories(temp);
    for (const char* name : {"fonts.mpg", "fonts.tsms"})
        fs::copy_file(fs::path(CShippedFiles::FontsFolder(TSM_SERVER_PROGRAM_FOLDER)) / name, fonts / name);
    // In order: the folder of the encoder, the program folder and the temporary folder that
    // receives the output.
    const CFontCache::Paths paths{"/usr/bin", program.string() + "/", temp.string()};
    const fs::path output = temp / CFontCache::kOutputName;
    bool made = false;
    const bool answered = CFontCache::Generate(
        [](const TaskDialogContent& spec) {
            EXPECT_EQ(spec.mainInstruction, CMsg(721).Text());
            return CFontCache::kYes;
        },
        paths,
        [&](const std::vector<std::string>& argv, const CFontCache::Cancelled& cancelled) {
            EXPECT_EQ(argv[0], "/usr/bin/ffmpeg");
            // The whole path, with its quote, colon, brackets, comma and blank, must arrive as one
            // argument. The file: prefix names ffmpeg's file protocol, and what follows is the
            // path.
            EXPECT_EQ(argv[2], "file:" + (fonts / "fonts.mpg").string());
            const bool ran = CFontCache::RunWaited(argv, cancelled);
            // Looked at here because the output is temporary: Generate has removed it by the time
            // it returns, as the check after it expects.
            made = fs::exists(output);
            return ran;
        });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(made) << "the encoder rendered nothing";
    EXPECT_FALSE(fs::exists(output));
    // The rendered file was only a means: the font cache written during the run is what counts,
    // and it must now be found in the usual folders.
    EXPECT_FALSE(CFontCache::Find(CFontCache::Folders()).empty());

    // Only files count as a cache: a folder of folders holds none.
    fs::create_directories(temp / "only" / "sub");
    EXPECT_EQ(CFontCache::Find({(temp / "only").string()}), "");
    Touch(temp / "only" / "a.cache");
    EXPECT_EQ(CFontCache::Find({(temp / "only").string(), (temp / "missing").string()}),
              (temp / "only" / "a.cache").string());
}
