// The transcode dialogs (one video; one music file or photo; many files; files
// prepared ahead) on an authored definition with two
// encodable video formats and a library of the test's own: the device entries,
// the format and codec lists with the device's proposal selected, subtitle
// handling by codec, what forces a full transcode, the frame-rate text, OK's
// result and the queueing of the choice for the transcoders thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <tuple>

#include "DesktopTestSupport.h"
#include "ModelTester.h"
#include "TranscodeLibraryTest.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Properties/DlgGetFileInformation.h"
#include "desktop/Report/ReportModel.h"
#include "desktop/Transcode/DlgIncompatibleFiles.h"
#include "desktop/Transcode/DlgTranscodeFileAudioImage.h"
#include "desktop/Transcode/DlgTranscodeFileVideo.h"
#include "desktop/Transcode/PrepareFilesPresenter.h"
#include "desktop/Transcode/TranscodeAudioImagePresenter.h"
#include "desktop/Transcode/TranscodeFilesPresenter.h"
#include "desktop/Transcode/TranscodeQueue.h"
#include "desktop/Transcode/TranscodeVideoPresenter.h"
#include "platform/os/SpawnCommandRunner.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

using TranscodeVideo = CTranscodeVideoPresenter;
namespace fs = std::filesystem;

namespace {
// Reduces a list to its shown texts, so that one comparison checks the entries, their number and
// their order.
std::vector<std::string> Texts(const TranscodeVideo::List& list) {
    std::vector<std::string> texts;
    for (const auto& entry : list.entries) texts.push_back(entry.text);
    return texts;
}

using tsm::test::Stream;

// The base fixture supplies the databases, the definitions and the recorder for message boxes;
// this one adds two devices and a video file that exists in memory only. Tests of the presenters'
// choices work with that file as it is. Tests that queue work need a real file and call MakeClip
// or LibraryFile first.
class TranscodeDialogs : public tsm::test::TranscodeLibraryTest {
protected:
    void SetUp() override {
        TranscodeLibraryTest::SetUp();
        // A failed assertion in the base SetUp leaves only that function, so without this check
        // the lines below would go on with a half-made fixture.
        if (HasFatalFailure()) return;
        // The first name equals the definition's "Acme TV" apart from case, the second does not.
        // The device list shows the two kinds of name differently.
        sameName = AddDevice("ACME tv", "192.168.0.5");
        ownName = AddDevice("Den", "192.168.0.6");
        // An ID of the test's own choosing, replaced by the database's ID once MakeClip adds the
        // file.
        file.ID = 40;
        file.Title = "Clip";
        file.Type = 11;
        file.Container = "mov,mp4,m4a,3gp,3g2,mj2";
        file.Bitrate = 0;
        file.VideoStreams.push_back(Stream(101, 11, "h264"));
        file.AudioStreams.push_back(Stream(102, 10, "aac"));
        // The text subtitle comes first and the picture one second. The subtitle test selects them
        // by these positions, 0 and 1.
        file.SubtitleStreams.push_back(Stream(103, 14, "subrip", 94210));
        file.SubtitleStreams.push_back(Stream(104, 14, "dvd_subtitle", 94208));
    }
    // A real clip made by the encoder, added to the library as the fixture's file.
    void MakeClip(const std::string& name, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string clip = media.File(name);
        argv.insert(argv.end(), {"-y", clip});
        tsm::os::SpawnCommandRunner runner(20000);
        std::string output;
        int error = 0;
        // A failure here returns from MakeClip only; the calling test carries on with a file that
        // was never added.
        ASSERT_EQ(runner.Run(argv, output, error), 0) << output;
        std::unique_ptr<CDBItemFolder> root;
        ASSERT_TRUE(db->GetRootFolder(root) && root);
        file.Path = clip;
        file.FileName = name;
        // From here on file carries its ID in the library, so presenters and queue calls that are
        // to refer to the stored file must come after MakeClip.
        file.ID = db->AddFile(&file, root->ID);
        ASSERT_GT(file.ID, 0);
        const fs::path transcoding = fs::path(media.Path()) / "transcoding";
        // The folder for finished copies is made and stored in the configuration before a test
        // queues anything, as a queued row names the path of its copy.
        fs::create_directories(transcoding);
        config->SetPathToTranscoding(transcoding.string());
    }
    // Reads the devices anew at each call and hands the presenter a pointer to the fixture's file.
    // Tests therefore change file first and open a new presenter afterwards.
    std::unique_ptr<TranscodeVideo> Open(long long preselected = 0, std::vector<CTranscodeListEntry> external = {}) {
        return std::make_unique<TranscodeVideo>(&file, CTranscodeDeviceEntries::ReadDevices(definitions.get()),
                                                definitions.get(), std::move(external), preselected);
    }
    tsm::test::TempDir media;
    long long sameName = 0, ownName = 0;
    CDBItemFile file;
};
}  // namespace

TEST_F(TranscodeDialogs, DevicesFormatsAndCodecsWithTheProposalSelected) {
    auto page = Open();
    // Entry 0 is the prompt, so the devices start at 1: sameName is 1 and ownName is 2. A name of
    // the user's own stands between the Unicode isolate marks U+2068 and U+2069, which keep
    // right-to-left text in it from rearranging the rest of the entry.
    EXPECT_EQ(Texts(page->Devices()), (std::vector<std::string>{"<select device>", "Acme TV: 192.168.0.5",
                                                                "\u2068Den\u2069 (Acme TV): 192.168.0.6"}));
    EXPECT_EQ(page->Devices().selected, 0);
    EXPECT_FALSE(page->Formats().enabled);
    EXPECT_TRUE(page->Formats().entries.empty());
    EXPECT_EQ(page->OnOK().refusalId, 441u);

    // The preselection is given as the device's ID, while the result is its position in the list.
    EXPECT_EQ(Open(ownName)->Devices().selected, 2);
    page->OnDeviceSelected(1);
    // Only encodable formats, "container (id)" unless the two agree apart from case.
    EXPECT_EQ(Texts(page->Formats()), (std::vector<std::string>{"mpegts (ts)", "matroska"}));
    EXPECT_EQ(page->Formats().selected, 0);  // the device's default format for this file
    EXPECT_EQ(Texts(page->VideoCodecs()), (std::vector<std::string>{"h264 (h264_enc)", "mpeg2video"}));
    EXPECT_EQ(Texts(page->AudioCodecs()), (std::vector<std::string>{"aac (aac_enc)", "mp2 (mp2_enc)"}));
    // The codec lists belong to the format: changing from "mpegts (ts)" to "matroska" leaves one
    // of the two video codecs.
    page->OnFormatSelected(1);
    EXPECT_EQ(Texts(page->VideoCodecs()), (std::vector<std::string>{"h264 (h264_enc)"}));
    page->OnVideoCodecSelected(0);
    page->OnAudioCodecSelected(0);
    ASSERT_TRUE(page->OnOK().accepted);
    EXPECT_EQ(page->Result().deviceID, sameName);
    // The result carries the format's ID as it is written in the definition, "MATROSKA", and not
    // the text shown in the list.
    EXPECT_EQ(page->Result().formatID, "MATROSKA");
    EXPECT_EQ(page->Result().videoCodecID, "h264_enc");
    EXPECT_EQ(page->Result().audioCodecID, "aac_enc");
    // Streams are returned by their ID, 101 and 102, not by their position. The subtitle is -1
    // because its box was never ticked.
    EXPECT_EQ(page->Result().videoStream, 101);
    EXPECT_EQ(page->Result().audioStream, 102);
    EXPECT_EQ(page->Result().subtitle, -1);

    // "<select device>" again empties and locks the lists; OK says why.
    page->OnDeviceSelected(0);
    EXPECT_TRUE(page->Formats().entries.empty());
    EXPECT_FALSE(page->VideoCodecs().enabled);
    EXPECT_EQ(page->OnOK().refusalId, 441u);
}

TEST_F(TranscodeDialogs, SubtitleHandlingByCodecAndWhatForcesAFullTranscode) {
    // The third member, 77, is the ID of the external subtitle and comes back as Result().subtitle
    // once that box is ticked.
    auto page = Open(sameName, {{"SRT (eng) - clip.srt", {}, 77}});
    EXPECT_FALSE(page->Subtitle().ticked);
    page->OnSubtitleClicked(true);
    EXPECT_FALSE(page->ExternalSubtitle().enabled);
    EXPECT_EQ(Texts(page->SubtitleHandling()), (std::vector<std::string>{"copy", "drop"}));  // a text stream
    page->OnSubtitleStreamSelected(1);
    // A picture stream adds "burn" at position 1 and so moves "drop" to 2. The handling positions
    // used below depend on the selected stream.
    EXPECT_EQ(Texts(page->SubtitleHandling()), (std::vector<std::string>{"copy", "burn", "drop"}));
    EXPECT_TRUE(page->FullTranscoding().enabled);
    page->OnSubtitleHandlingSelected(1);
    // Burning in needs a full transcode, so the box is ticked and locked: the user can't clear it
    // while the choice stands.
    EXPECT_TRUE(page->FullTranscoding().ticked);
    EXPECT_FALSE(page->FullTranscoding().enabled);
    ASSERT_TRUE(page->OnOK().accepted);
    EXPECT_EQ(page->Result().subtitleHandling, "burn");
    EXPECT_EQ(page->Result().subtitle, 104);
    EXPECT_TRUE(page->Result().fullTranscoding);

    // The external box excludes the embedded one; "embed" clears a full transcode nothing else needs.
    page->OnSubtitleHandlingSelected(0);
    page->OnSubtitleClicked(false);
    page->OnExternalClicked(true);
    EXPECT_FALSE(page->Subtitle().enabled);
    // Ticked by hand first, so that the next step shows "embed" clearing it instead of finding it
    // clear already.
    page->OnFullClicked(true);
    page->OnExternalHandlingSelected(1);
    EXPECT_FALSE(page->FullTranscoding().ticked);
    EXPECT_TRUE(page->FullTranscoding().enabled);
    ASSERT_TRUE(page->OnOK().accepted);
    EXPECT_EQ(page->Result().subtitleHandling, "embed");
    EXPECT_EQ(page->Result().subtitle, 77);
    // Position 0 of the external handling is "libass", which brings the full transcode back
    // although "embed" had just cleared it.
    page->OnExternalHandlingSelected(0);
    ASSERT_TRUE(page->OnOK().accepted);
    EXPECT_EQ(page->Result().subtitleHandling, "libass");
    EXPECT_TRUE(page->Result().fullTranscoding);

    // Aspect, upscale and frame rate each force it; a DVD title always does.
    page->OnExternalClicked(false);
    for (void (TranscodeVideo::*option)(bool) :
         {&TranscodeVideo::OnForceAspectClicked, &TranscodeVideo::OnUpscaleClicked,
          &TranscodeVideo::OnForceFrameRateClicked}) {
        // Cleared before each option, so that the tick checked next can come from the option alone
        // and not from the round before.
        page->OnFullClicked(false);
        (page.get()->*option)(true);
        EXPECT_TRUE(page->FullTranscoding().ticked);
        EXPECT_FALSE(page->FullTranscoding().enabled);
        (page.get()->*option)(false);
        EXPECT_TRUE(page->FullTranscoding().enabled);
    }
    // A new presenter is opened after the change, and its box is ticked and locked from the start,
    // with no option chosen.
    file.Subtype = 12;
    auto title = Open(sameName);
    EXPECT_TRUE(title->FullTranscoding().ticked);
    EXPECT_FALSE(title->FullTranscoding().enabled);

    // DVB and Blu-ray pictures are pictures too: burnt in, never converted to text.
    file.Subtype = 0;
    for (int codecID : {94209, 94214}) {
        // Changes the second subtitle stream, the picture one from SetUp. Each codec number gets
        // its own presenter.
        file.SubtitleStreams.back()->CodecID = codecID;
        auto picture = Open(sameName);
        picture->OnSubtitleClicked(true);
        picture->OnSubtitleStreamSelected(1);
        EXPECT_EQ(Texts(picture->SubtitleHandling()), (std::vector<std::string>{"copy", "burn", "drop"})) << codecID;
    }
}

TEST_F(TranscodeDialogs, FrameRatesAndAFileWithoutAudio) {
    struct Case {
        // The rate is typed text and the expected value is in thousandths of a frame per second:
        // "23.976" gives 23976 and "60" gives 60000. Text that is empty, not a number, negative
        // or, like "61", too high gives 0.
        const char* text;
        int expected;
    };
    for (const Case& c : {Case{"23.976", 23976},
                          {"29.97", 29970},
                          {"60", 60000},
                          {"61", 0},
                          {"-5", 0},
                          {"fast", 0},
                          {"", 0},
                          {"25", 25000}})
        EXPECT_EQ(TranscodeVideo::FrameRate(c.text), c.expected) << c.text;

    // With no audio stream the audio box is neither ticked nor enabled, and the result names no
    // audio: stream -1 and an empty codec ID.
    file.AudioStreams.clear();
    auto page = Open(sameName);
    EXPECT_FALSE(page->Audio().ticked);
    EXPECT_FALSE(page->Audio().enabled);
    page->OnForceFrameRateClicked(true);
    // The typed text ends up in the result through the same conversion as above, as 29970.
    page->OnFrameRateChanged("29.97");
    ASSERT_TRUE(page->OnOK().accepted);
    EXPECT_EQ(page->Result().audioStream, -1);
    EXPECT_EQ(page->Result().audioCodecID, "");
    EXPECT_EQ(page->Result().frameRate, 29970);
}

TEST_F(TranscodeDialogs, OkQueuesTheChoiceOnceAndDropsEarlierChoices) {
    MakeClip("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-c:a", "aac"});

    // An earlier choice for the same file and device, but with another container. If it survived,
    // GetForcedFilesOfFile would return two rows below instead of one.
    CDBForcedFile earlier;
    earlier.FileID = file.ID;
    earlier.DeviceID = sameName;
    earlier.ContainerID = "MATROSKA";
    db->AddForcedFile(earlier);

    auto page = Open(sameName);
    // Nothing is selected by hand, so the result is the device's own proposal. That is why the row
    // below names "ts".
    ASSERT_TRUE(page->OnOK().accepted);
    ASSERT_TRUE(CTranscodeQueue::QueueVideo(file, page->Result(), *definitions, nullptr));
    std::list<std::unique_ptr<CDBForcedFile>> rows;
    ASSERT_EQ(db->GetForcedFilesOfFile(file.ID, rows), 1);
    EXPECT_EQ(rows.front()->ContainerID, "ts");
    EXPECT_EQ(rows.front()->AudioIndex, 102);
    std::vector<std::unique_ptr<CDBTranscoding>> queued;
    ASSERT_EQ(helper->GetTranscodings(queued, true, false), 1);
    EXPECT_EQ(queued.front()->FileID, file.ID);
    EXPECT_EQ(queued.front()->Status, 1);

    // The same path waiting or being made: nothing new is queued.
    EXPECT_FALSE(CTranscodeQueue::QueueVideo(file, page->Result(), *definitions, nullptr));
    queued.clear();
    EXPECT_EQ(helper->GetTranscodings(queued, false, true), 1);
}

TEST_F(TranscodeDialogs, TheDialogShowsThePresenterAndRefusesWithoutADevice) {
    CDlgTranscodeFileVideo dialog(Open(), 0, nullptr);
    // The prompt and the two devices of the fixture.
    EXPECT_EQ(dialog.DeviceList()->count(), 3);
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    // The refusal leaves the dialog open and is shown as one message, which the base fixture's
    // recorder keeps instead of waiting for a user.
    EXPECT_NE(dialog.result(), CLibraryDialog::IDOK);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    dialog.DeviceList()->setCurrentIndex(1);
    EXPECT_EQ(dialog.Presenter().Formats().entries.size(), 2u);
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), CLibraryDialog::IDOK);
    EXPECT_EQ(dialog.Presenter().Result().formatID, "ts");
}

// The lists fill only once a device is chosen, after the dialog is shown: each box
// then still shows every entry whole ("mpegts (ts)" was cut to "mpegts (t").
TEST_F(TranscodeDialogs, EveryListShowsItsEntriesWholeOnceADeviceFillsIt) {
    // The entries that do not fit the field a list draws its current entry in.
    const auto cut = [](QComboBox* list) {
        // The option is filled in as the combo box would do it for its own painting, so that the
        // style returns the field that is really drawn. Frame and editability change its size.
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.rect = list->rect();
        option.frame = list->hasFrame();
        option.editable = list->isEditable();
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        // Collects the entries that are too wide, so that a failure names them. An empty text
        // means that each entry fits.
        std::string shownInPart;
        for (int i = 0; i < list->count(); ++i)
            if (list->fontMetrics().horizontalAdvance(list->itemText(i)) > field.width())
                shownInPart += "\"" + list->itemText(i).toStdString() + "\" ";
        return shownInPart;
    };
    const auto check = [&](CLibraryDialog& dialog, QComboBox* devices) {
        dialog.show();
        // Gives the window time to be laid out before the device is chosen. The widths are
        // measured after a second round of events, when the filled lists have had a chance to
        // grow.
        ASSERT_TRUE(tsm::test::ProcessEventsFor(50));
        // Position 2 is the device with a name of its own, the longest text in the device list.
        devices->setCurrentIndex(2);
        ASSERT_TRUE(tsm::test::ProcessEventsFor(50));
        int filled = 0;
        for (QComboBox* list : dialog.findChildren<QComboBox*>()) {
            filled += list != devices && list->count() > 0;
            EXPECT_EQ(cut(list), "") << dialog.windowTitle().toStdString();
        }
        // Guards against a hollow pass: empty lists have nothing to cut, so at least two lists
        // besides the devices must have been filled.
        EXPECT_GE(filled, 2) << "the device filled the format and codec lists";
    };
    {
        CDlgTranscodeFileVideo video(Open(), 0, nullptr);
        check(video, video.DeviceList());
    }
    // The video dialog is gone by now, its block having ended, so the file it pointed to can be
    // turned into music.
    file.Type = 10;
    file.Container = "wav";
    CDlgTranscodeFileAudioImage music(
        std::make_unique<CTranscodeAudioImagePresenter>(&file, CTranscodeDeviceEntries::ReadDevices(definitions.get()),
                                                        definitions.get(), 0),
        0, nullptr);
    check(music, music.DeviceList());
}

TEST_F(TranscodeDialogs, MusicAndPhotosListTheirKindsFormatsAndCodecs) {
    using A = CTranscodeAudioImagePresenter;
    // A photo keeps its picture as a video stream, which is why the bit depth is set there and
    // shows up in the text of the stream list.
    file.Type = 12;
    file.Container = "png_pipe";
    file.VideoStreams.front()->BitsPerPixel = 24;
    {
        A photo(&file, CTranscodeDeviceEntries::ReadDevices(definitions.get()), definitions.get(), sameName);
        EXPECT_EQ(Texts(photo.Streams()), (std::vector<std::string>{"png_pipe [320x240] 24 BPP"}));
        // Both formats have the container jpeg, and the ID in brackets is what tells them apart.
        EXPECT_EQ(Texts(photo.Formats()), (std::vector<std::string>{"jpeg (jpeg_enc)", "jpeg (jpeg_tn)"}));
        EXPECT_EQ(Texts(photo.Codecs()), (std::vector<std::string>{"jpeg (jpeg_enc)"}));
        ASSERT_TRUE(photo.OnOK().accepted);
        EXPECT_EQ(photo.Result().formatID, "jpeg_enc");
        EXPECT_EQ(photo.Result().codecID, "jpeg_enc");
    }
    file.Type = 10;
    file.Container = "wav";
    // A second audio stream, so that the list shows one entry for each stream, in the order in
    // which the file holds them.
    file.AudioStreams.push_back(Stream(105, 10, "pcm_s16le"));
    // No device is preselected this time, so formats stay locked and OK refuses until one is
    // chosen.
    A music(&file, CTranscodeDeviceEntries::ReadDevices(definitions.get()), definitions.get(), 0);
    EXPECT_EQ(Texts(music.Streams()),
              (std::vector<std::string>{"aac (2 channels) 48 kHz", "pcm_s16le (2 channels) 48 kHz"}));
    EXPECT_FALSE(music.Formats().enabled);
    EXPECT_EQ(music.OnOK().refusalId, 441u);
    music.OnDeviceSelected(2);
    EXPECT_EQ(Texts(music.Formats()), (std::vector<std::string>{"mp3"}));
    EXPECT_EQ(Texts(music.Codecs()), (std::vector<std::string>{"mp3 (mp3_enc)"}));
    // No codec chosen is allowed: the record names none.
    music.OnCodecSelected(-1);
    ASSERT_TRUE(music.OnOK().accepted);
    EXPECT_EQ(music.Result().deviceID, ownName);
    EXPECT_EQ(music.Result().codecID, "");
    music.OnDeviceSelected(0);
    EXPECT_TRUE(music.Formats().entries.empty());
    EXPECT_FALSE(music.Codecs().enabled);
}

TEST_F(TranscodeDialogs, AMusicFilesChoiceIsQueuedAsAnAudioTranscode) {
    file.Type = 10;
    file.Container = "wav";
    // The fixture's file starts as a video. Its other streams are removed and the remaining codec
    // is changed, so that the record agrees with the wav file made below.
    file.VideoStreams.clear();
    file.SubtitleStreams.clear();
    file.AudioStreams.front()->Codec = "pcm_s16le";
    MakeClip("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1"});
    CTranscodeAudioImagePresenter page(&file, CTranscodeDeviceEntries::ReadDevices(definitions.get()),
                                       definitions.get(), sameName);
    ASSERT_TRUE(page.OnOK().accepted);
    ASSERT_TRUE(CTranscodeQueue::QueueAudioImage(file, page.Result(), *definitions, nullptr));
    std::list<std::unique_ptr<CDBForcedFile>> rows;
    ASSERT_EQ(db->GetForcedFilesOfFile(file.ID, rows), 1);
    EXPECT_EQ(rows.front()->ContainerID, "mp3");
    // Container and codec come from the proposal for the preselected device, since the test
    // selects neither.
    EXPECT_EQ(rows.front()->AudioCodecID, "mp3_enc");
    std::vector<std::unique_ptr<CDBTranscoding>> queued;
    ASSERT_EQ(helper->GetTranscodings(queued, true, false), 1);
    EXPECT_EQ(queued.front()->FileID, file.ID);
}

namespace {
// A library file made by the encoder, with its streams as FileStreams rows.
long long LibraryFile(CDB* db, const std::string& folder, const std::string& name, int type,
                      const std::string& container, const std::vector<std::string>& arguments,
                      std::vector<std::unique_ptr<CDBStream>> streams) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"-y", folder + name});
    tsm::os::SpawnCommandRunner runner(20000);
    std::string output;
    int error = 0;
    // The checks here are EXPECT because the function returns a value, and gtest's ASSERT can be
    // used in void functions only. A failure is recorded and the function goes on.
    EXPECT_EQ(runner.Run(argv, output, error), 0) << output;
    std::unique_ptr<CDBItemFolder> root;
    EXPECT_TRUE(db->GetRootFolder(root) && root);
    CDBItemFile file;
    file.Type = type;
    file.Title = file.FileName = name;
    file.Path = folder + name;
    file.Container = container;
    file.Duration = 1000000;
    const long long id = db->AddFile(&file, root->ID);
    // The streams go into the database because the files presenter and the queue get nothing but
    // IDs and must read them from there. The records themselves stay owned by this function.
    for (auto& stream : streams) EXPECT_TRUE(db->AddStream(id, stream.get()));
    return id;
}
}  // namespace

TEST_F(TranscodeDialogs, ManyFilesEachGetTheirOwnFormatOnceAndCopiesAreSkippedUnlessAsked) {
    const long long video = LibraryFile(
        db, media.Path(), "film.mp4", 11, "mov,mp4,m4a,3gp,3g2,mj2",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
        [] {
            // Built step by step in a lambda that is called at once: the elements are unique
            // pointers, which can't be copied out of a braced list.
            std::vector<std::unique_ptr<CDBStream>> streams;
            streams.push_back(Stream(0, 11, "h264"));
            streams.push_back(Stream(0, 10, "aac"));
            return streams;
        }());
    const long long music = LibraryFile(db, media.Path(), "tone.wav", 10, "wav",
                                        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1"}, [] {
                                            std::vector<std::unique_ptr<CDBStream>> streams;
                                            streams.push_back(Stream(0, 10, "pcm_s16le"));
                                            return streams;
                                        }());
    const fs::path transcoding = fs::path(media.Path()) / "transcoding";
    fs::create_directories(transcoding);
    config->SetPathToTranscoding(transcoding.string());

    // The odd entries are deliberate: 0 is no file ID, and the video is named twice to show that
    // it is still queued once.
    CTranscodeFilesPresenter page({video, 0, music, video}, CTranscodeDeviceEntries::ReadDevices(definitions.get()),
                                  sameName);
    ASSERT_EQ(page.Files().size(), 3u);  // ids of 0 or below are dropped; a file listed twice stays twice
    EXPECT_EQ(page.Files()[0].text, "film.mp4");
    ASSERT_TRUE(page.OnOK().accepted);
    CTranscodeQueue::QueueFiles(page.Result(), *definitions, nullptr);
    // Returns the container when there is exactly one row, otherwise a text such as "2 rows", so
    // that a failed comparison shows what was found.
    auto formatOf = [&](long long id) {
        std::list<std::unique_ptr<CDBForcedFile>> rows;
        db->GetForcedFilesOfFile(id, rows);
        return rows.size() == 1 ? rows.front()->ContainerID : std::to_string(rows.size()) + " rows";
    };
    // The music file does not inherit the video's container and codecs.
    EXPECT_EQ(formatOf(video), "ts");
    EXPECT_EQ(formatOf(music), "mp3");
    std::vector<std::unique_ptr<CDBTranscoding>> rows;
    ASSERT_EQ(helper->GetTranscodings(rows, false, true), 2);  // the video once

    // A copy that exists is left unless re-transcoding is asked for.
    for (const auto& row : rows) {
        // Imitates a finished transcode: a file stands at the planned path and the entry is taken
        // out of the queue. What the file contains plays no part in the checks below.
        std::ofstream(row->TranscodingPath) << "made";
        helper->DeleteTranscoding(row->ID);
    }
    // Both switches start as false; the steps below turn on one at a time, so that each change in
    // the queue has one cause.
    CTranscodeFilesChoice again{sameName, {video, music}, false, false};
    CTranscodeQueue::QueueFiles(again, *definitions, nullptr);
    rows.clear();
    EXPECT_EQ(helper->GetTranscodings(rows, false, true), 0);
    again.overwriteExisting = true;
    CTranscodeQueue::QueueFiles(again, *definitions, nullptr);
    rows.clear();
    // With overwriting on, the copies made above no longer hold the two files back, and both are
    // queued again.
    EXPECT_EQ(helper->GetTranscodings(rows, false, true), 2);

    // A file the renderer plays as it is gets a copy only when native files are asked for.
    const long long native = LibraryFile(db, media.Path(), "film.mkv", 11, "matroska",
                                         {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264",
                                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"},
                                         [] {
                                             std::vector<std::unique_ptr<CDBStream>> streams;
                                             streams.push_back(Stream(0, 11, "h264"));
                                             streams.push_back(Stream(0, 10, "aac"));
                                             return streams;
                                         }());
    // Empties the queue of the two entries from the step before, so that the counts below concern
    // the native file alone.
    for (const auto& row : rows) helper->DeleteTranscoding(row->ID);
    CTranscodeFilesChoice playable{sameName, {native}, false, false};
    CTranscodeQueue::QueueFiles(playable, *definitions, nullptr);
    rows.clear();
    EXPECT_EQ(helper->GetTranscodings(rows, false, true), 0);
    playable.transcodeNative = true;
    CTranscodeQueue::QueueFiles(playable, *definitions, nullptr);
    rows.clear();
    EXPECT_EQ(helper->GetTranscodings(rows, false, true), 1);
}

TEST_F(TranscodeDialogs, TheFilesDialogNeedsADeviceAndAFile) {
    // The IDs 5 and 6 belong to no file of this test. The last argument supplies their names, so
    // the library isn't needed for them.
    CTranscodeFilesPresenter page({5, 6}, CTranscodeDeviceEntries::ReadDevices(definitions.get()), 0,
                                  [](long long id) { return "file " + std::to_string(id); });
    // The missing device is refused with 441, an empty list of files with 452. Removing the first
    // row twice leaves file 6 and then nothing.
    EXPECT_EQ(page.OnOK().refusalId, 441u);
    page.OnDeviceSelected(2);
    page.OnRemove(0);
    ASSERT_TRUE(page.OnOK().accepted);
    EXPECT_EQ(page.Result().fileIDs, (std::vector<long long>{6}));
    EXPECT_EQ(page.Result().deviceID, ownName);
    page.OnRemove(0);
    EXPECT_EQ(page.OnOK().refusalId, 452u);
}

TEST_F(TranscodeDialogs, PrepareListsWhatTheDeviceCannotPlayAndStartQueuesTheTicked) {
    auto streams = [](std::vector<std::pair<int, const char*>> kinds) {
        std::vector<std::unique_ptr<CDBStream>> list;
        for (auto [type, codec] : kinds) list.push_back(Stream(0, type, codec));
        return list;
    };
    const std::vector<std::string> clip = {"-f",       "lavfi",   "-i",   "testsrc=size=320x240:rate=25",
                                           "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=48000",
                                           "-t",       "1",       "-c:v", "libx264",
                                           "-pix_fmt", "yuv420p", "-c:a", "aac"};
    const long long film = LibraryFile(db, media.Path(), "film.mp4", 11, "mov,mp4,m4a,3gp,3g2,mj2", clip,
                                       streams({{11, "h264"}, {10, "aac"}}));
    LibraryFile(db, media.Path(), "native.mkv", 11, "matroska", clip, streams({{11, "h264"}, {10, "aac"}}));
    const long long tone = LibraryFile(db, media.Path(), "tone.wav", 10, "wav",
                                       {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1"},
                                       streams({{10, "pcm_s16le"}}));
    const fs::path transcoding = fs::path(media.Path()) / "transcoding";
    fs::create_directories(transcoding);
    config->SetPathToTranscoding(transcoding.string());
    // Lists the file IDs in the order of the rows, so that a comparison checks content and order
    // together.
    auto ids = [](const CPrepareFilesPresenter& page) {
        std::vector<long long> listed;
        for (const auto& row : page.Rows()) listed.push_back(row.file->ID);
        return listed;
    };

    CPrepareFilesPresenter page(CTranscodeDeviceEntries::ReadDevices(definitions.get()), definitions.get());
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_FALSE(page.AnyChecked());
    // The box starts ticked, so files that already have a copy are hidden until it is cleared.
    EXPECT_TRUE(page.OnlyUntranscoded());
    EXPECT_FALSE(page.OnStart(false, nullptr).accepted);  // no device: stays open
    page.OnVideoClicked(true);
    EXPECT_TRUE(page.Rows().empty());  // no device yet
    page.OnDeviceSelected(1);
    EXPECT_EQ(ids(page), (std::vector<long long>{film}));  // a native file is never listed
    page.OnMusicClicked(true);
    EXPECT_EQ(ids(page), (std::vector<long long>{film, tone}));

    // Taking music away again leaves the film as the only row, so that exactly one entry is
    // expected in the queue after Start.
    page.OnMusicClicked(false);
    page.OnCheckAll(true);
    EXPECT_TRUE(page.AnyChecked());
    ASSERT_TRUE(page.OnStart(true, nullptr).accepted);
    std::vector<std::unique_ptr<CDBTranscoding>> rows;
    helper->GetTranscodings(rows, false, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.back()->FileID, film);
    EXPECT_NE(rows.back()->TranscodingPath.find("-41."), std::string::npos);  // the video rendition

    // Once the copy exists it is listed only with the box cleared, and Start skips it.
    const std::string copy = rows.back()->TranscodingPath;
    for (const auto& row : rows) {
        std::ofstream(row->TranscodingPath) << "made";
        helper->DeleteTranscoding(row->ID);
    }
    page.OnOnlyUntranscodedClicked(true);
    EXPECT_TRUE(page.Rows().empty());
    page.OnOnlyUntranscodedClicked(false);
    EXPECT_EQ(ids(page), (std::vector<long long>{film}));
    page.OnCheckAll(true);
    ASSERT_TRUE(page.OnStart(false, nullptr).accepted);
    rows.clear();
    EXPECT_EQ(helper->GetTranscodings(rows, false, true), 0);
    // A copy whose link leads nowhere is none: with the box ticked the file is listed again.
    fs::remove(copy);
    // The link itself exists, but its target doesn't. A check that looked at the name alone would
    // take it for a copy and hide the film.
    fs::create_symlink(copy + ".gone", copy);
    page.OnOnlyUntranscodedClicked(true);
    EXPECT_EQ(ids(page), (std::vector<long long>{film}));
    // The link has to go first: writing through it would create the ".gone" file it points to. The
    // real copy must be back because the window below relies on the film being hidden.
    fs::remove(copy);
    std::ofstream(copy) << "made";

    // The window: Start and "Prepare thumbnails" wait for a ticked row.
    CDlgIncompatibleFiles dialog(std::make_unique<CPrepareFilesPresenter>(
                                     CTranscodeDeviceEntries::ReadDevices(definitions.get()), definitions.get()),
                                 nullptr, nullptr);
    tsm::test::CheckModel(dialog.Model());
    QPushButton* start = dialog.Buttons()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(start->isEnabled());
    dialog.DeviceList()->setCurrentIndex(1);
    // The kind boxes are addressed by the same numbers as the files' Type: 10 brings up tone.wav,
    // 11 the film.
    dialog.KindBox(10)->click();
    CReportModel* model = dialog.Model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->Record(0)->File()->Title, "tone.wav");
    EXPECT_FALSE(start->isEnabled());
    // The check cell ticks as the user clicks it.
    dialog.resize(760, 520);
    QTreeView* report = dialog.Report();
    // Asks the style where it draws the check mark in the first cell, so that the click lands on
    // it whatever the platform's look. Without HasCheckIndicator the style would not count on a
    // check box in the cell.
    QStyleOptionViewItem cell;
    cell.initFrom(report);
    cell.rect = report->visualRect(model->index(0, 0));
    cell.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = report->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, report);
    // Sent to the viewport because visualRect gives its coordinates in the viewport, not in the
    // whole view.
    QTest::mouseClick(report->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(start->isEnabled());
    dialog.KindBox(11)->click();  // a rebuild loses the ticks; the film's copy exists
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_FALSE(start->isEnabled());
    dialog.CheckAllButton()->click();
    EXPECT_TRUE(start->isEnabled());

    // File Information, for one selected row, shows the report of that row's file.
    EXPECT_FALSE(dialog.FileInformationButton()->isEnabled());
    // The row is selected through the selection model and not by a click, so its tick is left
    // alone. The button depends on the selection, the Start button on the ticks.
    report->selectionModel()->select(model->index(0, 2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(dialog.FileInformationButton()->isEnabled());
    QString shownText;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The button opens a modal dialog, so its click() doesn't return before that dialog
        // closes. The timer, started beforehand, fires while it is open, reads the text and closes
        // it. The cast lets the timer pass over any other window and try again 20 ms later.
        if (auto* shown = qobject_cast<CDlgGetFileInformation*>(QApplication::activeModalWidget())) {
            shownText = shown->Text()->toPlainText();
            shown->reject();
        }
    });
    closer.start(20);
    dialog.FileInformationButton()->click();
    EXPECT_TRUE(shownText.contains(QString::fromStdString(model->Record(0)->File()->Path))) << shownText.toStdString();
}

TEST_F(TranscodeDialogs, PrepareThumbnailsQueuesEachFilesTranscodeAndMakesItsThumbnail) {
    // Both files carry a stored picture: the list paints it, Start makes the device-sized copy of it.
    auto picture = [&](long long fileID, int type) {
        // One plain, strong colour, so that a single pixel is enough to recognise the picture in
        // the painted list.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        image.save(&buffer, "JPEG");
        const long long id = db->AddThumbnailImage(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                   static_cast<int>(bytes.size()), 1);
        db->SetItemThumbnail(fileID, type, id);
    };
    const long long film = LibraryFile(
        db, media.Path(), "film.mp4", 11, "mov,mp4,m4a,3gp,3g2,mj2",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
        {});
    const long long tone = LibraryFile(db, media.Path(), "tone.wav", 10, "wav",
                                       {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1"}, {});
    // The first tuple is spelled out to give the braced list its element type. The film appears
    // twice, once for each of its streams, which is why LibraryFile got none above.
    for (auto [id, type, codec] : {std::tuple{film, 11, "h264"}, {film, 10, "aac"}, {tone, 10, "pcm_s16le"}}) {
        std::unique_ptr<CDBStream> stream = Stream(0, type, codec);
        ASSERT_TRUE(db->AddStream(id, stream.get()));
    }
    picture(film, 11);
    picture(tone, 10);
    const fs::path transcoding = fs::path(media.Path()) / "transcoding";
    fs::create_directories(transcoding);
    config->SetPathToTranscoding(transcoding.string());

    CDlgIncompatibleFiles dialog(std::make_unique<CPrepareFilesPresenter>(
                                     CTranscodeDeviceEntries::ReadDevices(definitions.get()), definitions.get()),
                                 nullptr, nullptr);
    tsm::test::CheckModel(dialog.Model());
    dialog.resize(760, 520);
    dialog.DeviceList()->setCurrentIndex(1);
    dialog.KindBox(11)->click();
    dialog.KindBox(10)->click();
    CReportModel* model = dialog.Model();
    ASSERT_EQ(model->rowCount(), 2);

    // The thumbnail cell shows the stored picture once it has been read for the painted row.
    QTreeView* report = dialog.Report();
    // Column 1 holds the thumbnail; the middle of the cell is where a picture is sure to cover the
    // background.
    const QPoint centre = report->visualRect(model->index(0, 1)).center();
    EXPECT_TRUE(tsm::test::ProcessEventsUntil(
        [&] {
            // Each try paints the list afresh, because the picture is read only after its row has
            // been painted once. The limits are loose, as JPEG and scaling don't keep pure red
            // exact.
            const QColor shown = report->viewport()->grab().toImage().pixelColor(centre);
            return shown.red() > 200 && shown.green() < 80 && shown.blue() < 80;
        },
        5000));

    // The box stays locked until a row is ticked, so the rows are ticked before it is set.
    EXPECT_FALSE(dialog.ThumbnailsBox()->isEnabled());
    dialog.CheckAllButton()->click();
    ASSERT_TRUE(dialog.ThumbnailsBox()->isEnabled());
    dialog.ThumbnailsBox()->setChecked(true);
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), CLibraryDialog::IDOK);

    // Each file's transcode waits for the transcoders thread; its thumbnail is made at once.
    std::vector<std::unique_ptr<CDBTranscoding>> rows;
    helper->GetTranscodings(rows, false, true);
    // Keyed by file ID, because the order of the queue entries doesn't matter here. Two keys prove
    // that each of the files has an entry.
    std::map<long long, std::string> queued;
    for (const auto& row : rows) queued[row->FileID] = row->TranscodingPath;
    ASSERT_EQ(queued.size(), 2u);
    // The part before the extension tells the kinds of copy apart: "-41." for the film and "-40."
    // for the music file.
    EXPECT_NE(queued[film].find("-41."), std::string::npos) << queued[film];
    EXPECT_NE(queued[tone].find("-40."), std::string::npos) << queued[tone];
    int thumbnails = 0;
    for (const auto& entry : fs::recursive_directory_iterator(transcoding)) {
        // Thumbnails are recognised by "-13." in their names; whatever else lies in the folder is
        // passed over.
        if (entry.path().filename().string().find("-13.") == std::string::npos) continue;
        ++thumbnails;
        // Loading the file shows that it is a real picture and not an empty placeholder, and its
        // width must be within the device's 160 pixels.
        QImage made(QString::fromStdString(entry.path().string()));
        EXPECT_FALSE(made.isNull()) << entry.path();
        EXPECT_LE(made.width(), 160);
    }
    EXPECT_EQ(thumbnails, 2);
}
