// The captured-stream dialog: the interfaces it offers (two veth pairs of the
// test's own network namespace, loopback never), the device field it composes,
// its refusals, and device probes that fail, all on a library made through our
// own API. The capture devices are stand-ins: CI machines have none.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Dialogs/DlgVideoStream.h"
#include "desktop/Dialogs/VideoStreamPresenter.h"
#include "support/NetNamespace.h"

namespace {

using VideoStream = CVideoStreamPresenter;

// Before any test starts a thread, so that every thread lives in the new namespace.
const auto* const kVideoStreamDialogNetwork =
    ::testing::AddGlobalTestEnvironment(new tsm::test::PrivateNetworkEnvironment(__FILE__));

// Replaces the text as the user would type it.
void Type(QLineEdit* edit, const QString& text) {
    // Key events reach the edit's validator and emit textEdited, which setText does not do;
    // selecting all first makes the first key replace the old text.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Puts the fields a refused OK must leave alone into one string, so that a single comparison
// covers them. Streams are compared by their number only, not by their contents.
std::string Snapshot(const CDBItemFile& f) {
    return tsm::str::Format("%d/%d|%s|%s|%s|%s|%d|%zu|%zu", f.Type, f.Subtype, f.Title.c_str(), f.SortTitle.c_str(),
                            f.Path.c_str(), f.FileName.c_str(), f.Parental, f.VideoStreams.size(),
                            f.AudioStreams.size());
}

class VideoStreamDialog : public tsm::test::FolderDialogsFixture {
protected:
    void SetUp() override {
        tsm::test::EnsureApplication();
        dialogs = &tsm::test::ScriptedDialogService::Install();
        tsm::test::FolderDialogsFixture::SetUp();
    }
    void TearDown() override {
        // The scripted service is taken out before the base fixture clears up, so it does not stay
        // installed after this test.
        CDialogService::Install(nullptr);
        tsm::test::FolderDialogsFixture::TearDown();
    }
    // One interface, two fake devices of each kind, a probe that answers as told.
    VideoStream::Services Fakes() {
        VideoStream::Services services;
        services.interfaces = {{"192.168.0.1", "tsm-host"}};
        services.videoDevices = {{"Camera A", "/dev/video0"}, {"Camera B", "/dev/video2"}};
        services.audioDevices = {{"Microphone", "hw:1,0"}, {"Line In", "hw:2,0"}};
        // The probe holds the fixture by pointer and reads probeWorks at each call, so a test can
        // change the outcome after it has made a presenter. The services must not be used after
        // the fixture is gone.
        services.probe = [this](const std::string& device, int kind, CDBItemFile& record) {
            // Noted before the outcome is decided, so failed probes are listed too.
            probed.push_back(device);
            if (!probeWorks) return false;
            auto stream = std::make_unique<CDBStream>();
            (kind == 11 ? record.VideoStreams : record.AudioStreams).push_back(std::move(stream));
            // Worked out again after each stream added, so the order of the probes does not
            // matter: a record with a video stream ends as 19, one with audio alone as 20.
            record.Subtype = record.VideoStreams.empty() ? 20 : 19;
            return true;
        };
        return services;
    }

    // A captured stream of the library.
    long long Stream(const std::string& endpoint, const std::string& title, const std::string& devices = {}) {
        // Path holds the endpoint as "address:port" and FileName the device field. The new row's
        // id is returned, and callers check that it is above 0.
        CDBItemFile stream;
        stream.Type = 60;
        stream.Path = endpoint;
        stream.FileName = devices;
        stream.Title = title;
        return db->AddFile(&stream, 0);
    }

    tsm::test::ScriptedDialogService* dialogs = nullptr;
    std::vector<std::string> probed;
    bool probeWorks = true;
};

TEST_F(VideoStreamDialog, InterfacesOfThisComputerWithoutLoopback) {
    if (!tsm::test::InPrivateNetwork()) GTEST_SKIP() << "needs a private network namespace (root)";
    tsm::test::PeerNamespace first(0), second(1);
    ASSERT_TRUE(first.Ok() && second.Ok());
    CDBItemFile record;
    // The real interfaces of the namespace are read here, so both veth pairs must exist before
    // this line.
    VideoStream::Services services = VideoStream::Services::OfSystem();
    services.interfaces.push_back({"192.168.0.200", ""});  // an adapter not found
    services.interfaces.push_back({"127.0.0.1", "lo"});    // skipped even when offered
    VideoStream presenter(&record, db, services);
    std::vector<std::string> entries = presenter.GetView().interfaces;
    // Each entry is the address, a colon and the name, with <Unknown> for an empty name. Four or
    // more interfaces go in, but loopback is left out, so three remain and the first is chosen.
    EXPECT_EQ(entries, (std::vector<std::string>{"192.168.0.1: tsm-host0", "192.168.0.129: tsm-host1",
                                                 "192.168.0.200: <Unknown>"}));
    EXPECT_EQ(presenter.GetView().interface, 0);
}

TEST_F(VideoStreamDialog, TheDeviceFieldAndTheProbedStreams) {
    struct Case {
        bool video, audio;
        int videoDevice, audioDevice;
        const char* field;
        int subtype;
        size_t videoStreams, audioStreams;
    };
    // The field is the video device, then "*" and the audio device if audio is on. Index 1 of the
    // video list with index 0 of the audio list gives "/dev/video2*hw:1,0"; audio alone leaves the
    // part before the star empty.
    const Case cases[] = {
        {true, true, 1, 0, "/dev/video2*hw:1,0", 19, 1, 1},
        {true, false, 0, 0, "/dev/video0", 19, 1, 0},
        {false, true, 0, 1, "*hw:2,0", 20, 0, 1},
    };
    for (const Case& c : cases) {
        CDBItemFile record;
        record.Title = "Garden";
        VideoStream presenter(&record, db, Fakes());
        presenter.OnVideo(c.video);
        presenter.OnAudio(c.audio);
        // A device is chosen for both kinds even when one is switched off. The second case picks
        // audio device 0 with audio off, and nothing of it may show up in the field or the
        // streams.
        presenter.OnVideoDeviceChosen(c.videoDevice);
        presenter.OnAudioDeviceChosen(c.audioDevice);
        ASSERT_TRUE(presenter.OnOK().accepted) << c.field;
        EXPECT_EQ(record.FileName, c.field);
        EXPECT_EQ(record.Type, 60);
        // Nobody chose an interface or a port: this is the only interface offered, with the
        // default port 6000. The same endpoint is accepted in each case, so OK fills in a new
        // record without adding it to the library.
        EXPECT_EQ(record.Path, "192.168.0.1:6000");
        EXPECT_EQ(record.Subtype, c.subtype) << c.field;
        EXPECT_EQ(record.VideoStreams.size(), c.videoStreams) << c.field;
        EXPECT_EQ(record.AudioStreams.size(), c.audioStreams) << c.field;
    }
    CDBItemFile record;
    VideoStream presenter(&record, db, Fakes());
    presenter.OnBitrate(1200);
    EXPECT_EQ(presenter.GetView().bitrateText, CDBFuncsFormat::FormatInt64(1200));
}

TEST_F(VideoStreamDialog, RefusalsLeaveTheRecordAsItWas) {
    // Takes the endpoint that a new stream is offered by default, so that the third step below
    // runs into it.
    ASSERT_GT(Stream("192.168.0.1:6000", "First"), 0);

    CDBItemFile record;
    record.Title = "Second";
    const std::string before = Snapshot(record);
    VideoStream presenter(&record, db, Fakes());
    struct Step {
        std::function<void()> act;
        unsigned refusal;
    };
    // The steps share one presenter and build on each other: each mends what the step before was
    // refused for and meets the next check. An empty title gives 291, then neither kind ticked
    // 668, then the endpoint in use 669. Ports outside 1 to 65535 or with other characters give
    // 61620.
    const Step steps[] = {
        {[&] { presenter.OnTitleEdited(""); }, 291},
        {[&] { presenter.OnTitleEdited("Second"); }, 668},
        {[&] { presenter.OnVideo(true); }, 669},  // the endpoint a file has
        {[&] { presenter.OnPortEdited("0"); }, 61620},
        {[&] { presenter.OnPortEdited("65536"); }, 61620},
        {[&] { presenter.OnPortEdited("60x0"); }, 61620},
        {[&] { probeWorks = false, presenter.OnPortEdited("6001"); }, 61621},  // the device gives no stream
    };
    for (const Step& step : steps) {
        step.act();
        const tsm::dialogs::OkResult result = presenter.OnOK();
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(result.refusalId, step.refusal);
        EXPECT_EQ(Snapshot(record), before) << "refused with " << step.refusal;
    }
    // Seven refusals but only one probe: title, kinds, endpoint and port are checked first, so a
    // device is not opened for input that would be refused anyway.
    EXPECT_EQ(probed, (std::vector<std::string>{"/dev/video0"}));
    probeWorks = true;
    // 65535 is the highest port accepted. With the probe working again, the same presenter can
    // still succeed after all its refusals.
    presenter.OnPortEdited("65535");
    presenter.OnTitleEdited("Second stream");
    EXPECT_TRUE(presenter.OnOK().accepted);
    EXPECT_EQ(record.Path, "192.168.0.1:65535");
    EXPECT_TRUE(presenter.Changed());

    // An existing stream is not refused for its own endpoint.
    std::unique_ptr<CDBItemFile> stored;
    ASSERT_TRUE(db->GetItemFile("192.168.0.1:6000", stored) && stored);
    VideoStream existing(stored.get(), db, Fakes());
    existing.OnAudio(true);
    EXPECT_TRUE(existing.OnOK().accepted);
}

// A stream of the library opens on what it has, and what OK reports as done is in
// its row: a new port or devices are stored, an endpoint another file has is refused.
TEST_F(VideoStreamDialog, AStoredStreamShowsAndStoresItsEndpoint) {
    // This second stream holds the endpoint that the last case tries to take.
    ASSERT_GT(Stream("192.168.0.1:7000", "Porch"), 0);
    const long long id = Stream("192.168.0.1:6100", "Garden", "/dev/video2*hw:2,0");
    ASSERT_GT(id, 0);
    // Reads the row afresh from the database, so the checks see what was stored and not what the
    // dialog's record holds. A missing row gives a text that matches no case instead of a crash.
    auto row = [&] {
        std::unique_ptr<CDBItemFile> file;
        db->GetItemFile(id, file);
        return file ? file->Path + " " + file->FileName : std::string("<gone>");
    };
    struct Case {
        const char* what;
        std::function<void(CDlgVideoStream&)> edit;
        bool accepted;
        std::string stored;
        bool changed;
    };
    // The cases run in order on one row, so each starts from what the case before stored: the port
    // changed to 6200 in the second is still there in the third and fourth.
    const Case cases[] = {
        {"nothing", [](CDlgVideoStream&) {}, true, "192.168.0.1:6100 /dev/video2*hw:2,0", false},
        {"port", [](CDlgVideoStream& d) { Type(d.PortEdit(), "6200"); }, true, "192.168.0.1:6200 /dev/video2*hw:2,0",
         true},
        {"devices",
         [](CDlgVideoStream& d) {
             // The stream opens with audio ticked, so this click switches it off, and the stored
             // field loses its star and audio device.
             d.AudioBox()->click();
             d.VideoDevices()->setCurrentIndex(0);
             // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
             // user, so the signal is sent by hand.
             emit d.VideoDevices()->activated(0);
         },
         true, "192.168.0.1:6200 /dev/video0", true},
        {"another file's endpoint", [](CDlgVideoStream& d) { Type(d.PortEdit(), "7000"); }, false,
         "192.168.0.1:6200 /dev/video0", false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CDBItemFile> file;
        ASSERT_TRUE(db->GetItemFile(id, file) && file);
        // Taken before the dialog opens, because OK writes the edits into this same record.
        const std::string opening = file->Path + " " + file->FileName;
        VideoStream::Services services = Fakes();
        CDlgVideoStream dialog(file.get(), nullptr, &services);
        // What the row holds is what the dialog shows.
        EXPECT_EQ(dialog.PortEdit()->text().toStdString(), opening.substr(opening.find(':') + 1, 4)) << c.what;
        EXPECT_EQ(dialog.VideoBox()->isChecked(), opening.find("/dev/video") != std::string::npos) << c.what;
        EXPECT_EQ(dialog.AudioBox()->isChecked(), opening.find('*') != std::string::npos) << c.what;
        c.edit(dialog);
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result() == CDlgVideoStream::IDOK, c.accepted) << c.what;
        EXPECT_EQ(dialog.Presenter().Changed(), c.changed) << c.what;
        EXPECT_EQ(row(), c.stored) << c.what;
    }
    // A device that is not plugged in now is still shown as the stream's.
    std::unique_ptr<CDBItemFile> file;
    ASSERT_TRUE(db->GetItemFile(id, file) && file);
    VideoStream::Services none = Fakes();
    none.videoDevices.clear();
    VideoStream presenter(file.get(), db, none);
    EXPECT_TRUE(presenter.GetView().video);
    // The list offered was emptied, so this one entry can only come from the stream's own field.
    ASSERT_EQ(presenter.Devices().videoDevices.size(), 1u);
    EXPECT_EQ(presenter.Devices().videoDevices[0].device, "/dev/video0");
    // It cannot be probed now: a new title is stored and the stream keeps its device and streams.
    CDlgVideoStream unplugged(file.get(), nullptr, &none);
    // The cases above have filled this list; emptied, it shows whether the next OK probes.
    probed.clear();
    const size_t streams = file->VideoStreams.size();
    // Another stream already has this title, and OK still accepts it: the endpoint has to be
    // unique, the title does not.
    Type(unplugged.TitleEdit(), "Porch");
    unplugged.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(unplugged.result(), CDlgVideoStream::IDOK);
    EXPECT_TRUE(probed.empty());
    EXPECT_EQ(file->Title, "Porch");
    EXPECT_EQ(file->FileName, "/dev/video0");
    EXPECT_EQ(file->VideoStreams.size(), streams);
}

TEST_F(VideoStreamDialog, WithoutCaptureDevicesTheListsStayEmptyAndNothingIsProbed) {
    CDBItemFile record;
    record.Title = "Nothing to capture";
    VideoStream::Services services = Fakes();
    services.videoDevices.clear();
    services.audioDevices.clear();
    CDlgVideoStream dialog(&record, nullptr, &services);
    EXPECT_EQ(dialog.VideoDevices()->count(), 0);
    EXPECT_EQ(dialog.AudioDevices()->count(), 0);
    // Ticking video does not enable a list that has nothing in it. OK is still accepted below,
    // with an empty device field and no message.
    dialog.VideoBox()->click();
    EXPECT_FALSE(dialog.VideoDevices()->isEnabled());
    EXPECT_FALSE(dialog.AudioDevices()->isEnabled());
    EXPECT_EQ(dialog.PortEdit()->text(), "6000");
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), CDlgVideoStream::IDOK);
    EXPECT_TRUE(probed.empty());
    EXPECT_EQ(record.FileName, "");
    EXPECT_TRUE(dialogs->asked.empty());

    // Two devices whose probe fails: the dialog stays with its message.
    CDBItemFile other;
    other.Title = "Broken camera";
    probeWorks = false;
    VideoStream::Services two = Fakes();
    CDlgVideoStream failing(&other, nullptr, &two);
    failing.VideoBox()->click();
    EXPECT_TRUE(failing.VideoDevices()->isEnabled());
    failing.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_NE(failing.result(), CDlgVideoStream::IDOK);
    // The one message shown carries the device that failed. The record is still untouched: its
    // type is not set to 60 and it has no endpoint.
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"/dev/video0"}));
    EXPECT_EQ(other.Type, 0);
    EXPECT_TRUE(other.Path.empty());
}

TEST(CaptureDeviceList, AlsaCapturePcmsAndVideoNodesOnly) {
    tsm::test::TempDir folder;
    const std::string pcm = folder.Path() + "/pcm";
    // Card and device come from the leading numbers without their zeros, so "01-00" becomes
    // "hw:1,0". The second line has no capture part and the last no numbers, so two of the four
    // lines count.
    std::ofstream(pcm) << "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
                          "00-03: HDMI 0 : HDMI 0 : playback 1\n"
                          "01-00: USB Audio : USB Audio : capture 1\n"
                          "garbage line with capture\n";
    const auto audio = tsm::dialogs::ListAudioCaptureDevices(pcm);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].name, "ALC892 Analog");
    EXPECT_EQ(audio[0].device, "hw:0,0");
    EXPECT_EQ(audio[1].device, "hw:1,0");
    // A list file that does not exist gives an empty list and no error.
    EXPECT_TRUE(tsm::dialogs::ListAudioCaptureDevices(folder.Path() + "/none").empty());

    // Only character devices that answer as capture nodes: a file named so is none.
    std::ofstream(folder.Path() + "/video0") << "not a device";
    EXPECT_TRUE(tsm::dialogs::ListVideoCaptureDevices(folder.Path()).empty());
}

}  // namespace
