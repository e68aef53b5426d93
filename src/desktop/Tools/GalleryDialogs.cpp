/*
 * Builds the dialogs that the gallery can show, filled with invented records so that their fields
 * have content. A builder fills a record, constructs the dialog over it, drives widgets or
 * presenters into the wanted state, and returns a Made that pairs a shared owner with the bare
 * widget pointer. Entries ties a class name and its states to a builder. Some builders write to
 * the library and the configuration through GetDB, so the data folder has to be set before they
 * run.
 */
#include "GalleryDialogs.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Library/Online/OnlineMetadataHelperData.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Dialogs/DlgAddFile.h"
#include "desktop/Dialogs/DlgDiskFolder.h"
#include "desktop/Dialogs/DlgDynamicCriteriaAdd.h"
#include "desktop/Dialogs/DlgDynamicCriteriaEdit.h"
#include "desktop/Dialogs/DlgDynamicList.h"
#include "desktop/Dialogs/DlgDynamicTree.h"
#include "desktop/Dialogs/DlgExternalPlaylist.h"
#include "desktop/Dialogs/DlgOnlineURL.h"
#include "desktop/Dialogs/DlgOnlineURLTest.h"
#include "desktop/Dialogs/DlgPlaylist.h"
#include "desktop/Dialogs/DlgPredefinedPlaylist.h"
#include "desktop/Dialogs/DlgUpdateFolder.h"
#include "desktop/Dialogs/DlgVideoStream.h"
#include "desktop/Options/FileLocationsChecks.h"
#include "desktop/Options/FileLocationsPresenter.h"
#include "desktop/Options/PSOptions.h"
#include "desktop/Properties/DlgDevice.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgFilePPGeneral.h"
#include "desktop/Properties/DlgFilePPOnlineMetadata.h"
#include "desktop/Properties/DlgFilePPTranscoding.h"
#include "desktop/Properties/DlgGetFileInformation.h"
#include "desktop/Properties/FileList.h"
#include "desktop/Report/ReportGroupModel.h"
#include "desktop/Report/ReportModel.h"
#include "desktop/Report/TranscodingRecord.h"
#include "desktop/Transcode/DlgIncompatibleFiles.h"
#include "desktop/Transcode/DlgTranscodeFileAudioImage.h"
#include "desktop/Transcode/DlgTranscodeFileVideo.h"
#include "desktop/Transcode/DlgTranscodeFiles.h"
#include "desktop/Welcome/DlgWelcome.h"
#include "desktop/Widgets/DlgEdit.h"
#include "desktop/Widgets/TaskDialog.h"

namespace tsm::gallery {

namespace {

// A dialog with the record it edits, kept together for the dialog's life.
template <typename Record, typename Dialog>
struct Holder {
    // Members are destroyed in reverse order, so the dialog goes first and the record it was given
    // by pointer outlives it. The braces zero a plain type such as int.
    Record record{};
    std::unique_ptr<Dialog> dialog;
};

template <typename Record, typename Dialog>
Made Hold(std::shared_ptr<Holder<Record, Dialog>> holder) {
    // Read before the return, because a braced list is evaluated from left to right: the holder
    // could already be moved from when the second element is worked out.
    QWidget* dialog = holder->dialog.get();
    return {std::move(holder), dialog};
}

// Nothing here checks the state: any name but "edit" leaves the record at its defaults, which is
// the form for a new folder.
Made DiskFolder(const std::string& state, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBItemFolder, CDlgDiskFolder>>();
    if (state == "edit") {
        holder->record.ID = 12;
        holder->record.Title = "Holiday Films";
        holder->record.Path = "/media/films/holiday";
        holder->record.FileExtensions = ".mkv;.mp4;";
        holder->record.UpdateType = 4;
        holder->record.UpdateFrequency = -1;
    }
    holder->dialog = std::make_unique<CDlgDiskFolder>(&holder->record, nullptr);
    // New: the chooser answers with the fixture's media folder, which has a cover.
    holder->dialog->InitDialog();
    return Hold(std::move(holder));
}

Made Playlist(const std::string& state, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBItemFolder, CDlgPlaylist>>();
    if (state == "edit") {
        holder->record.ID = 7;
        holder->record.Subtype = 1;
        holder->record.Title = "My Videos";
        holder->record.SortAttribute = 19;
    }
    // The record is filled before the dialog is constructed over it, and the dialog is shown as
    // constructed, without the InitDialog call that DiskFolder makes.
    holder->dialog = std::make_unique<CDlgPlaylist>(&holder->record, nullptr);
    return Hold(std::move(holder));
}

// With one state there is nothing to choose, so the name is ignored and the dialog shows the
// defaults of a fresh settings record.
Made UpdateFolder(const std::string&, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBUpdateFolderSettings, CDlgUpdateFolder>>();
    holder->dialog = std::make_unique<CDlgUpdateFolder>(&holder->record, nullptr);
    return Hold(std::move(holder));
}

Made Edit(const std::string&, const Fixture&) {
    // The dialog takes its text directly in the constructor, so the int only fills the template's
    // record place.
    auto holder = std::make_shared<Holder<int, CDlgEdit>>();
    holder->dialog = std::make_unique<CDlgEdit>(nullptr, "Holiday 2026 - Beach");
    return Hold(std::move(holder));
}

// After a good test: the fields enabled. The gallery probes nothing: the test finds a video.
Made OnlineURL(const std::string&, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBItemFile, CDlgOnlineURL>>();
    COnlineURLPresenter::Services services;
    // Answers at once with type 11 and the address unchanged, so the click below can run a whole
    // test without a network.
    services.testURL = [](const std::string& url, CDBItemFile& record) {
        record.Type = 11;
        return url;
    };
    // The playlist services answer with nothing: an empty download here and no choice from the
    // chooser below.
    services.downloadPlaylist = [](const std::string&) { return std::string(); };
    services.chooseURL = [](const std::vector<std::string>&) { return std::nullopt; };
    services.showError = [](unsigned, const std::string&) {};
    holder->dialog = std::make_unique<CDlgOnlineURL>(&holder->record, nullptr, services);
    holder->dialog->URLEdit()->setText("radio.example.org/live/stream.ts");
    // Qt emits textEdited only for typing, not for setText, so the signal is raised by hand to
    // make the dialog treat the address as entered by a user.
    holder->dialog->URLEdit()->textEdited(holder->dialog->URLEdit()->text());
    holder->dialog->TestButton()->click();
    return Hold(std::move(holder));
}

// A pass over three URLs: valid, invalid, valid; the first one selected.
Made OnlineURLTest(const std::string&, const Fixture&) {
    auto holder = std::make_shared<Holder<int, CDlgOnlineURLTest>>();
    const std::vector<std::string> urls = {"http://radio.example.org/high.mp3", "http://radio.example.org/silent",
                                           "http://radio.example.org/low.mp3"};
    holder->dialog =
        std::make_unique<CDlgOnlineURLTest>(urls, nullptr, [](const std::string& url, CDBItemFile& record) {
            // An address containing "silent" gets type 0, the others get 10. The three URLs above
            // therefore give 10, 0 and 10, and both outcomes appear in one list.
            record.Type = url.find("silent") == std::string::npos ? 10 : 0;
            return url;
        });
    holder->dialog->TestURLs();
    holder->dialog->Report()->setCurrentItem(holder->dialog->Report()->topLevelItem(0));
    return Hold(std::move(holder));
}

// A computer with one interface, a camera and a sound card.
Made VideoStream(const std::string&, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBItemFile, CDlgVideoStream>>();
    holder->record.Title = "Garden Camera";
    CVideoStreamPresenter::Services services;
    services.interfaces = {{"192.168.0.1", "eth0"}};
    services.videoDevices = {{"USB Camera", "/dev/video0"}};
    services.audioDevices = {{"USB Audio", "hw:1,0"}};
    // Finds nothing and leaves the record alone, so the picture does not depend on the hardware of
    // the machine that runs the gallery.
    services.probe = [](const std::string&, int, CDBItemFile&) { return false; };
    holder->dialog = std::make_unique<CDlgVideoStream>(&holder->record, nullptr, &services);
    // A click instead of setChecked, because only a click emits the clicked signal that a user's
    // own action would.
    holder->dialog->VideoBox()->click();
    return Hold(std::move(holder));
}

// The device dialog on the tab named by the state, over a renderer that has a window and limits set.
Made Device(const std::string& state, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBDevice, CDlgDevice>>();
    CDBDevice& d = holder->record;
    d.ID = 3;
    d.IPAddress = "192.168.0.20";
    d.MACAddress = "00:11:22:33:44:55";
    d.DeviceFriendlyName = "Living Room TV";
    d.TranscodingLanguage = "eng,fre";
    d.MaximumBitrate = 8000;
    d.DeviceRating = 4;
    d.BlockEnabled = true;
    // The blocked hours cross midnight, from 23:00 to 06:30, although both values carry the same
    // date. The fixed time handed to the dialog below, noon of that date, lies outside them.
    d.BlockStart = tsm::OleDateTime(2026, 12, 15, 23, 0, 0);
    d.BlockEnd = tsm::OleDateTime(2026, 12, 15, 6, 30, 0);
    d.Advanced = 1;
    d.SubtitlesBurn = true;
    d.SubtitlesLanguage = "eng";
    d.SubtitlesSize = 24;
    d.SubtitlesColor = 0x00FFFF;
    d.SubtitlesScale = 120;
    const std::vector<CDeviceGeneralPresenter::Interface> interfaces = {{"192.168.0.1", "eth0"}};
    holder->dialog = std::make_unique<CDlgDevice>(&d, nullptr, interfaces, tsm::OleDateTime(2026, 12, 15, 12, 0, 0),
                                                  nullptr, [](const CDBDevice&) { return true; });
    // The position in this list is the tab index, so its order has to follow the pages of the
    // sheet. The state "access" stands third and selects index 2; a name that is not listed
    // selects nothing, and the sheet stays on the tab it opened with.
    const std::vector<std::string> tabs = {"general", "transcoding", "access", "subtitles", "advanced"};
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == state) holder->dialog->Sheet()->setCurrentIndex(static_cast<int>(i));
    return Hold(std::move(holder));
}

// Makes one node of a criteria tree; the caller links it, with Child for a nested group and Next
// for the following node of that group. The one relation goes to both the sibling and the child
// side, so a node made here cannot join its children with "and" and its sibling with "or".
std::unique_ptr<CDBCriteria> Criterion(int field, int op, long long number, const std::string& text, int relation) {
    auto node = std::make_unique<CDBCriteria>();
    node->Type = field;
    node->Operand = op;
    node->NumericValue = number;
    node->Value = text;
    node->RelationSibling = node->RelationChild = relation;
    return node;
}

// New: one empty row ("Invalid"); nested: Type is Video and (Genre contains Drama
// or Year is more than 2000), then a Duration below 01:30:00 ("Valid").
Made DynamicList(const std::string& state, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBItemFolder, CDlgDynamicList>>();
    if (state == "nested") {
        CDBItemFolder& folder = holder->record;
        folder.ID = 21;
        folder.Type = 31;
        folder.Subtype = 6;
        folder.Title = "Long Dramas";
        folder.LimitType = 1;
        folder.LimitValue = 50;
        folder.SortAttribute = 19;
        // Read against the sentence above, field 1 with operand 1 and number 11 says "Type is
        // Video". The relation 1 stands for "and", here towards the nested group.
        auto kind = Criterion(1, 1, 11, "", 1);
        // Relation 2 is the "or" between this Genre node and the Year node that Next links to it.
        kind->Child = Criterion(3, 8, 0, "Drama", 2);
        kind->Child->Next = Criterion(9, 6, 2000, "", 1);
        // Moved into the list only after its children are attached, because kind is null
        // afterwards.
        folder.CriteriaList.push_back(std::move(kind));
        // Durations are counted in microseconds: 01:30:00 is 5400 seconds, and 5400 times
        // 1,000,000 is 5,400,000,000. That is more than 32 bits can hold, hence the long long
        // parameter of Criterion.
        folder.CriteriaList.push_back(Criterion(20, 5, 5400000000LL, "", 1));
    }
    holder->dialog = std::make_unique<CDlgDynamicList>(&holder->record, nullptr);
    return Hold(std::move(holder));
}

// New, with the levels Genre > Artist of music files ("levels"), or an existing one.
Made DynamicTree(const std::string& state, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBItemFolder, CDlgDynamicTree>>();
    if (state == "edit") {
        CDBItemFolder& folder = holder->record;
        folder.ID = 22;
        folder.Type = 31;
        folder.Subtype = 7;
        folder.Title = "Music by Genre";
        // Each level of the tree is the child of the level above it. Both nodes are flagged as
        // Folders and carry no value to compare with, unlike the criteria of a dynamic list.
        auto genre = Criterion(3, 3, 0, "", 1);
        genre->Folders = true;
        genre->Child = Criterion(4, 3, 0, "", 1);
        genre->Child->Folders = true;
        folder.CriteriaList.push_back(std::move(genre));
    }
    holder->dialog = std::make_unique<CDlgDynamicTree>(&holder->record, nullptr);
    // This state is reached through the widgets, so it can only start once the dialog exists,
    // while "edit" had to be in the record before that.
    if (state == "levels") {
        CDlgDynamicTree& dialog = *holder->dialog;
        // The order of the names is the order of the levels, Genre outside and Artist inside. Both
        // have to stand in the list exactly as spelt here, because the first match is taken
        // directly.
        for (const char* field : {"Genre", "Artist"}) {
            dialog.Fields()->setCurrentItem(dialog.Fields()->findItems(field, Qt::MatchExactly)[0]);
            dialog.AddButton()->click();
        }
        dialog.KindBox(CDynamicTreePresenter::kMusic)->click();
    }
    return Hold(std::move(holder));
}

Made ExternalPlaylist(const std::string& state, const Fixture& fixture) {
    auto holder = std::make_shared<Holder<CDBItemFolder, CDlgExternalPlaylist>>();
    if (state == "edit") {
        CDBItemFolder& folder = holder->record;
        folder.ID = 23;
        folder.Type = 33;
        folder.Subtype = 15;
        folder.Title = "Road Trip";
        // The fixture holds no such playlist; the dialog is given the path as text to show.
        folder.Path = fixture.mediaFolder + "/Road Trip.m3u";
        folder.UpdateType = 2;
        folder.UpdateFrequency = 6;
        folder.SortAttribute = 200;
        folder.ExtraData = 1252;
    }
    holder->dialog = std::make_unique<CDlgExternalPlaylist>(&holder->record, nullptr);
    return Hold(std::move(holder));
}

Made PredefinedPlaylist(const std::string& state, const Fixture&) {
    auto holder = std::make_shared<Holder<int, CDlgPredefinedPlaylist>>();
    holder->dialog = std::make_unique<CDlgPredefinedPlaylist>(1, nullptr);
    // Rows count from 0, so this is the fourth entry of the list.
    if (state == "chosen") holder->dialog->List()->setCurrentRow(3);
    return Hold(std::move(holder));
}

Made AddFile(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<Holder<std::vector<std::unique_ptr<CDBItemFile>>, CDlgAddFile>>();
    holder->dialog = std::make_unique<CDlgAddFile>(&holder->record, nullptr);
    // The fixture's films are beach.mkv and harbour.mkv, so this name is only text in the edit
    // field and does not lead to a file.
    holder->dialog->FileEdit()->setText(QString::fromStdString(fixture.mediaFolder + "/holiday.mp4"));
    return Hold(std::move(holder));
}

// A renderer definition with two formats it can encode into, for the transcode dialogs.
constexpr const char* kTranscodeDefinitions = R"(<?xml version="1.0" encoding="UTF-8"?>
<TSM><Version>1.0</Version>
  <Transcoders><Transcoder ID="ffmpeg" default="1"><Command>?EXEPATH/ffmpeg ?INPATH ?PARAMS "?OUTPATH"</Command></Transcoder></Transcoders>
  <MimeTypes><Set format="mp3" mime="audio/mpeg"/><Set format="mpegts" mime="video/mpeg"/><Set format="matroska" mime="video/x-matroska"/></MimeTypes>
  <FileExtensions><Set format="mpegts" extension="ts"/><Set format="matroska" extension="mkv"/></FileExtensions>
  <Formats>
    <Video><Codec id="h264_enc" codec="h264" encode="1"/><Codec id="mpeg2video" codec="mpeg2video" encode="1"/></Video>
    <Audio><Codec id="aac_enc" codec="aac" encode="1"/><Codec id="ac3_enc" codec="ac3" encode="1"/><Codec id="mp3_enc" codec="mp3" encode="1"/></Audio>
  </Formats>
  <Devices>
    <Device ID="0"><Description manufacturer="Generic" model="renderer"/></Device>
    <Device ID="tv"><Description manufacturer="Acme" model="TV" system="PAL"/>
      <Video>
        <Format id="ts" format="mpegts" encode="1" default="1"><Codec id="h264_enc|mpeg2video|aac_enc|ac3_enc"/></Format>
        <Format id="mkv" format="matroska" encode="1"><Codec id="h264_enc|aac_enc"/></Format>
      </Video>
      <Audio><Format id="mp3" format="mp3" encode="1" default="1"><Codec id="mp3_enc"/></Format></Audio>
    </Device>
  </Devices>
</TSM>
)";

// The file and the definitions that a transcode presenter is given as bare pointers. As the record
// of a Holder it is destroyed after the dialog, which owns the presenter, so both pointers stay
// valid for as long as they can be used.
struct TranscodeRecord {
    CDBItemFile file;
    std::unique_ptr<CDevices> devices;
};

// Gives every stream the same picture and sound figures whatever its type, so an audio stream also
// carries a width and a height. The callers use type 11 for video, 10 for audio and 14 for
// subtitles, and have to put the stream into the matching list of the file themselves.
std::unique_ptr<CDBStream> GalleryStream(long long id, int type, const char* codec, const char* language = "") {
    auto stream = std::make_unique<CDBStream>();
    stream->ID = id;
    stream->Type = type;
    stream->Codec = codec;
    stream->Width = 1920;
    stream->Height = 1080;
    stream->Framerate = 23976;
    stream->Channels = 6;
    stream->Samplerate = 48000;
    stream->StreamLanguage = language;
    return stream;
}

// The gallery's renderer, stored in the fixture's configuration database.
std::vector<std::unique_ptr<CDBDevice>> GalleryRenderer(CDevices& definitions) {
    std::vector<std::unique_ptr<CDBDevice>> devices;
    devices.push_back(std::make_unique<CDBDevice>());
    // The transcode builders pass this same 3 to their presenters to have the renderer chosen, so
    // the numbers have to change together.
    devices.back()->ID = 3;
    devices.back()->DeviceFriendlyName = "Living Room TV";
    devices.back()->IPAddress = "192.168.0.20";
    devices.back()->DeviceDefinition = "tv";
    // Looks the id "tv" up in the loaded definitions, so these have to contain a device of that
    // ID, as kTranscodeDefinitions does.
    devices.back()->SetDefinition(definitions.GetDeviceDefinition("tv"));
    return devices;
}

std::unique_ptr<CDevices> GalleryDefinitions(const Fixture& fixture) {
    const std::string definitions = fixture.dataFolder + "/TranscodeGallery.tsmx";
    // The unnamed stream is closed at the end of this statement, so the whole text is in the file
    // before CDevices gets its path. A named stream would still be open, and perhaps not yet
    // flushed, on the next line.
    std::ofstream(definitions) << kTranscodeDefinitions;
    return std::make_unique<CDevices>(false, definitions);
}

// The music transcode dialog for a song with its one stream, the renderer chosen.
Made TranscodeAudio(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<Holder<TranscodeRecord, CDlgTranscodeFileAudioImage>>();
    // Loaded first, because GalleryRenderer below looks its definition up in this object.
    holder->record.devices = GalleryDefinitions(fixture);
    CDBItemFile& file = holder->record.file;
    file.ID = 2;
    file.Type = 10;
    file.Title = "Morning Tide";
    file.Container = "flac";
    file.Bitrate = 900000;
    file.AudioStreams.push_back(GalleryStream(1, 10, "flac"));
    // The file and the definitions are passed as pointers into the holder. It lives on the heap,
    // so their addresses stay the same when its shared pointer is moved into the result.
    auto presenter = std::make_unique<CTranscodeAudioImagePresenter>(&file, GalleryRenderer(*holder->record.devices),
                                                                     holder->record.devices.get(), 3);
    holder->dialog = std::make_unique<CDlgTranscodeFileAudioImage>(std::move(presenter), 0, nullptr);
    return Hold(std::move(holder));
}

// The files dialog over three titles, the renderer chosen.
Made TranscodeFiles(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<Holder<TranscodeRecord, CDlgTranscodeFiles>>();
    holder->record.devices = GalleryDefinitions(fixture);
    const std::vector<std::string> titles = {"Summer Holiday", "Morning Tide", "Harbour Lights"};
    // The ids start at 1 and the titles at index 0, so id 2 gives titles[1], "Morning Tide". The
    // lambda copies the titles because the local vector ends with this function while the dialog
    // lives on.
    auto presenter = std::make_unique<CTranscodeFilesPresenter>(
        std::vector<long long>{1, 2, 3}, GalleryRenderer(*holder->record.devices), 3,
        [titles](long long id) { return titles[static_cast<size_t>(id - 1)]; });
    holder->dialog = std::make_unique<CDlgTranscodeFiles>(std::move(presenter), nullptr);
    return Hold(std::move(holder));
}

// Library files the gallery's renderer cannot play as they are: two films and a song.
void AddPrepareLibrary(const Fixture& fixture) {
    CDB* db = CDB::GetDB(false);
    std::unique_ptr<CDBItemFolder> root;
    // Without a library or its root folder nothing is added; PrepareFiles still makes its dialog,
    // with no files from here to list.
    if (!db || !db->GetRootFolder(root) || !root) return;
    struct Listed {
        const char* name;
        int type;
        const char* container;
        long long duration, size;
    };
    // The containers are ones that the "tv" definition does not list; it has mpegts, matroska and
    // mp3. The durations are microseconds, so 5,400,000,000 is 90 minutes and 254,000,000 is 4
    // minutes 14 seconds. The sizes are bytes: 734,003,200 is 700 times 1,048,576, or 700 MiB.
    const Listed listed[] = {{"beach.mkv", 11, "mov,mp4,m4a,3gp,3g2,mj2", 5400000000LL, 2147483648LL},
                             {"harbour.mkv", 11, "avi", 3000000000LL, 734003200LL},
                             {"Morning Tide.flac", 10, "flac", 254000000LL, 31457280LL}};
    for (const Listed& item : listed) {
        CDBItemFile file;
        file.Type = item.type;
        file.Title = file.FileName = item.name;
        file.Path = fixture.mediaFolder + "/" + item.name;
        file.Container = item.container;
        file.Duration = item.duration;
        file.FileSize = item.size;
        // The file is stored before its streams, because they are attached by the id that this
        // call returns.
        const long long id = db->AddFile(&file, root->ID);
        // A film gets two streams, h264 video and dts sound, and the song a single flac stream.
        // Both branches spell out the vector type because a conditional needs a common type, which
        // bare braces do not have.
        for (auto [type, codec] : item.type == 11 ? std::vector<std::pair<int, const char*>>{{11, "h264"}, {10, "dts"}}
                                                  : std::vector<std::pair<int, const char*>>{{10, "flac"}})
            db->AddStream(id, GalleryStream(0, type, codec).get());
    }
}

// The prepare dialog over the fixture's library for the gallery's renderer, every kind ticked, the first row ticked.
Made PrepareFiles(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<Holder<TranscodeRecord, CDlgIncompatibleFiles>>();
    holder->record.devices = GalleryDefinitions(fixture);
    // Listing reads the renderer's stored row, so it is stored in the fixture's configuration.
    CDBDevice renderer = *GalleryRenderer(*holder->record.devices).front();
    renderer.MACAddress = "00:11:22:33:44:55";
    CDBConfig::GetDB(false, false)->AddDevice(renderer);
    // Done before the dialog is made and its kinds are ticked, so that the files are in the
    // library by the time it lists them.
    AddPrepareLibrary(fixture);
    auto presenter = std::make_unique<CPrepareFilesPresenter>(
        CTranscodeDeviceEntries::ReadDevices(holder->record.devices.get()), holder->record.devices.get());
    holder->dialog = std::make_unique<CDlgIncompatibleFiles>(std::move(presenter), nullptr, nullptr);
    holder->dialog->DeviceList()->setCurrentIndex(1);
    // A click toggles a box, so ending with all three ticked relies on their being clear when the
    // dialog opens.
    for (int type : {11, 12, 10}) holder->dialog->KindBox(type)->click();
    CReportModel* rows = holder->dialog->Model();
    // The list is empty when the library could not be filled, hence the test before row 0 is
    // touched. The tick goes through setData with the check-state role, the same way in which a
    // view passes on a user's tick.
    if (rows->rowCount() > 0) rows->setData(rows->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    return Hold(std::move(holder));
}

// The video transcode dialog for a film with two audio and a subtitle stream, the renderer chosen.
Made TranscodeVideo(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<Holder<TranscodeRecord, CDlgTranscodeFileVideo>>();
    holder->record.devices = GalleryDefinitions(fixture);
    CDBItemFile& file = holder->record.file;
    file.ID = 1;
    file.Title = "Summer Holiday";
    file.Container = "matroska,webm";
    file.Bitrate = 8500000;
    // The ids run from 1 to 4 across the three lists, so each stream of the film can be told apart
    // by its id alone, whatever its kind.
    file.VideoStreams.push_back(GalleryStream(1, 11, "h264"));
    file.AudioStreams.push_back(GalleryStream(2, 10, "ac3", "eng"));
    file.AudioStreams.push_back(GalleryStream(3, 10, "aac", "fre"));
    file.SubtitleStreams.push_back(GalleryStream(4, 14, "subrip", "eng"));
    auto presenter =
        std::make_unique<CTranscodeVideoPresenter>(&file, GalleryRenderer(*holder->record.devices),
                                                   holder->record.devices.get(), std::vector<CTranscodeListEntry>{}, 3);
    holder->dialog = std::make_unique<CDlgTranscodeFileVideo>(std::move(presenter), 0, nullptr);
    return Hold(std::move(holder));
}

// A list of one file: nowhere to walk, nothing stored.
class SingleFileList : public IFileList {
public:
    // Null stands for "no neighbour", here in both directions, so the dialog has no other file to
    // move to.
    CDBItemFile* GetPreviousFile(long long) override { return nullptr; }
    CDBItemFile* GetNextFile(long long) override { return nullptr; }
    void SelectFile(long long) override {}
    void UpdateFile(CDBItemFile&) override {}
};

// The dialog is declared last and therefore destroyed first, while the file and the list handed to
// it still exist. It is kept as a plain QWidget so that different dialog classes can use the same
// holder.
struct FileHolder {
    CDBItemFile file;
    SingleFileList list;
    std::unique_ptr<QWidget> dialog;
};

// Fills the descriptive fields only; a caller that needs streams adds them itself. The id 42 is
// set by hand and does not come from the library, which is why FileTranscoding resets it before it
// stores the file.
void FillVideo(CDBItemFile& f, const Fixture& fixture) {
    f.ID = 42;
    f.Type = 11;
    f.Title = "Beach at Dawn";
    f.SortTitle = "Beach at Dawn";
    f.Path = fixture.mediaFolder + "/beach.mkv";
    f.Description = "Waves and gulls, filmed from the pier.";
    f.Rating = 7;
    f.Parental = 1;
    f.PlayCount = 3;
    f.DateLastPlayed = tsm::OleDateTime(2026, 12, 1, 20, 15, 0);
    f.Year = 2026;
    f.Month = 8;
    f.Album = "Holiday 2026";
    f.AlbumID = 1;
    for (const char* genre : {"Documentary", "Nature"}) {
        auto value = std::make_unique<CDBMetadata>();
        value->Data = genre;
        // The data type 3 marks a genre, the same number that AddMetadata and EditMetadata pass to
        // SetMetadata for their genres.
        value->DataType = 3;
        f.Genres.push_back(std::move(value));
    }
}

// The Subtitles page's content: one stream inside the file, two tracks beside it.
void AddSubtitles(CDBItemFile& f) {
    CDB* db = CDB::GetDB(false);
    CDBStream stream;
    stream.Type = 14;
    stream.Codec = "subrip";
    stream.StreamLanguage = "ger";
    stream.Description = "Forced";
    // The stream is written to the library and then read back by type, so SubtitleStreams holds it
    // as the database returns it and not as it was built here.
    db->AddStream(f.ID, &stream);
    db->GetItemStreamsByType(f.ID, f.SubtitleStreams, 14);
    std::string text = "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n";
    // Writes thirty lines, each starting on its own second and lasting 0.9 seconds. Second 7 runs
    // from 0:00:07.00 to 0:00:07.90; the extra "0" keeps the seconds at two digits below 10.
    for (int second = 1; second <= 30; ++second)
        text += "Dialogue: 0,0:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
                ".00,0:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
                ".90,Default,The gulls come back at dawn " + std::to_string(second) + "\n";
    // Cuts the last four characters, ".mkv", from the path, so beach.mkv gives beach.eng.srt in
    // the same folder. This holds only for extensions of three letters.
    db->AddSubtitle(f.ID, 1, "eng", f.Path.substr(0, f.Path.size() - 4) + ".eng.srt", text.data(),
                    static_cast<int>(text.size()));
    db->AddSubtitle(f.ID, 64, "", "beach.ass", text.data(), static_cast<int>(text.size()));
}

// File Properties on a video: its General page with the Genre values listed, or
// its Subtitles page.
Made File(const std::string& state, const Fixture& fixture) {
    auto holder = std::make_shared<FileHolder>();
    FillVideo(holder->file, fixture);
    // The subtitles go in before the dialog is made, so that it is constructed over the finished
    // record.
    if (state == "subtitles") AddSubtitles(holder->file);
    auto dialog = std::make_unique<CDlgFile>(&holder->file, holder->list, nullptr);
    // Index 5 is the Genre entry, which makes the page list the two genres from FillVideo.
    dialog->GeneralPage()->TypeCombo()->setCurrentIndex(5);
    if (state == "subtitles") dialog->Sheet()->setCurrentWidget(dialog->PageWidget(CFilePresenter::Page::Subtitles));
    // From here on the holder knows the dialog only as a QWidget, so all calls that need CDlgFile
    // come before this move.
    holder->dialog = std::move(dialog);
    QWidget* shown = holder->dialog.get();
    return {std::move(holder), shown};
}

// The Online Metadata page showing a match, answered by a canned lookup since
// the gallery reaches no service.
class GalleryLookup : public IOnlineLookup {
public:
    GalleryLookup() {
        // The angle brackets would be read as a tag, and the words between them lost, if the title
        // were put into rich text without escaping.
        match.Title = "Beach at Dawn <Director's Cut>";
        match.Date = "2026-08-14";
        match.Rating = 8;
        match.Certification = "PG";
        match.Description = "Waves and gulls, filmed from the pier at first light.";
        for (const char* name : {"Documentary", "Nature"}) COnlineMetadataHelperData::AddName(match.Genres, name);
        for (const char* name : {"Ann Lee", "Bo Kim"}) COnlineMetadataHelperData::AddName(match.Artists, name);
        QImage poster(120, 160, QImage::Format_RGB32);
        poster.fill(QColor(40, 90, 160));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The match carries its poster as an encoded picture in memory and not as pixels, so the
        // image is written as PNG into a byte array and copied from there. The size is set first
        // because the allocation uses it.
        poster.save(&buffer, "PNG");
        match.ImageSize = static_cast<uint32_t>(bytes.size());
        match.ImageData = std::make_unique<unsigned char[]>(match.ImageSize);
        std::copy(bytes.begin(), bytes.end(), match.ImageData.get());
    }
    // Sets the out parameter and returns the same true, so a search succeeds for whatever text it
    // is given.
    bool Search(int, const std::string&, bool& answered) override { return answered = true; }
    // Three matches are announced, but Fetch returns the one canned match whatever its arguments
    // are.
    int Count(int) override { return 3; }
    // The pointer leads to a member of this object, so the caller must not delete it or use it
    // after the lookup is gone.
    COnlineMetadataHelperData* Fetch(int, int, bool, const std::vector<std::string>&) override { return &match; }
    COnlineMetadataHelperData match;
};

Made OnlineMetadata(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<FileHolder>();
    FillVideo(holder->file, fixture);
    auto dialog = std::make_unique<CDlgFile>(&holder->file, holder->list, nullptr);
    COnlineMetadataPresenter& online = dialog->Presenter().Online();
    // Installed before OnSearch, so that the search asks the canned lookup. The presenter owns it
    // from here on.
    online.SetLookup(std::make_unique<GalleryLookup>());
    // The calls below rely on the match being there as soon as OnSearch returns, so the search is
    // left without a runner.
    online.SetRunner({});
    online.OnSearch();
    online.OnTypeChanged(5);  // Genre
    // The steps above went to the presenter and not through the page's widgets, so the page has to
    // be told to show the outcome.
    dialog->OnlinePage()->Refresh();
    dialog->Sheet()->setCurrentWidget(dialog->OnlinePage());
    holder->dialog = std::move(dialog);
    QWidget* shown = holder->dialog.get();
    return {std::move(holder), shown};
}

Made AddMetadata(const std::string&, const Fixture&) {
    CDB* db = CDB::GetDB(false);
    // Stored before the dialog is made for the same kind 3, so that the library already holds five
    // genres when it opens.
    for (const char* genre : {"Blues", "Documentary", "Jazz", "Nature", "Rock"}) db->SetMetadata(3, genre);
    // No record goes with this dialog, so the dialog is its own shared owner and needs no holder.
    auto dialog = std::make_shared<CDlgDynamicCriteriaAdd>(*db, 3, nullptr);
    QWidget* shown = dialog.get();
    return {std::move(dialog), shown};
}

// As opened, or with a genre chosen, renamed and combined with another.
Made EditMetadata(const std::string& state, const Fixture&) {
    CDB* db = CDB::GetDB(false);
    for (const char* genre : {"Blues", "Documentary", "Jazz", "Nature", "Rock"}) db->SetMetadata(3, genre);
    auto dialog = std::make_shared<CDlgDynamicCriteriaEdit>(*db, CDynamicCriteriaEditPresenter::AfterCommit{}, nullptr);
    if (state == "combine") {
        // The type is chosen first, because "Rock" and "Blues" are genres and are looked up in the
        // boxes below.
        dialog->TypeCombo()->setCurrentIndex(5);  // Genre
        // The value is found by its text, so its row does not matter. For a text that is absent
        // findText gives -1, which leaves the box without a selection.
        dialog->ValueCombo()->setCurrentIndex(dialog->ValueCombo()->findText("Rock"));
        dialog->TitleEdit()->setText("Rock and Blues");
        dialog->CombineCheck()->setChecked(true);
        dialog->CombineCombo()->setCurrentIndex(dialog->CombineCombo()->findText("Blues"));
    }
    QWidget* shown = dialog.get();
    return {std::move(dialog), shown};
}

Made FileInformation(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<FileHolder>();
    FillVideo(holder->file, fixture);
    // The information dialog takes the database and the record but no file list, so the list in
    // the holder goes unused here.
    holder->dialog = std::make_unique<CDlgGetFileInformation>(*CDB::GetDB(false), holder->file, nullptr);
    QWidget* shown = holder->dialog.get();
    return {std::move(holder), shown};
}

// Like FileHolder with the device definitions added. The dialog keeps its own type because its
// page and presenter are still used after it is stored here, and it stands last so that it is
// destroyed before the definitions it points to.
struct TranscodingHolder {
    CDBItemFile file;
    SingleFileList list;
    std::unique_ptr<CDevices> devices;
    std::unique_ptr<CDlgFile> dialog;
};

// File Properties on a video's Transcoding page: three versions for two renderers,
// one made (its size shown) and selected.
Made FileTranscoding(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<TranscodingHolder>();
    holder->devices = GalleryDefinitions(fixture);
    CDBConfig* config = CDBConfig::GetDB(false, false);
    CDB* db = CDB::GetDB(false);
    // Puts the made copies under the fixture's data folder, away from the folder of a real
    // installation.
    config->SetPathToTranscoding(fixture.dataFolder + "/transcoding");
    long long renderers[2] = {};
    const char* names[2] = {"Living Room TV", "Bedroom"};
    for (int i = 0; i < 2; ++i) {
        CDBDevice renderer = *GalleryRenderer(*holder->devices).front();
        renderer.DeviceFriendlyName = names[i];
        // Both rows are copies of the same renderer. The 0 or 1 at the end of the hardware address
        // and of the UUID keeps them apart as two devices.
        renderer.MACAddress = "00:11:22:33:45:0" + std::to_string(i);
        renderer.DeviceUUID = "uuid:gallery-transcoding-" + std::to_string(i);
        renderers[i] = config->AddDevice(renderer);
    }
    CDBItemFile& file = holder->file;
    FillVideo(file, fixture);
    // Drops the 42 that FillVideo set. The file takes the id that AddFile returns, and keeps 0
    // when there is no root folder to add it to.
    file.ID = 0;
    file.Container = "matroska,webm";
    file.VideoStreams.push_back(GalleryStream(1, 11, "h264"));
    file.AudioStreams.push_back(GalleryStream(2, 10, "ac3", "eng"));
    // The index counts through the file across both kinds, so the video is 0 and the sound is 1.
    file.VideoStreams.back()->StreamIndex = 0;
    file.AudioStreams.back()->StreamIndex = 1;
    std::unique_ptr<CDBItemFolder> root;
    if (db->GetRootFolder(root) && root) file.ID = db->AddFile(&file, root->ID);
    std::unique_ptr<CDBItemFile> stored;
    // Read back because the versions name their streams by the ids in the library, which may
    // differ from the 1 and 2 given above. If anything is missing, the empty result has no dialog,
    // and the tool ends with 1 without saving a picture.
    if (!db->GetItemFile(file.ID, stored) || !stored || stored->VideoStreams.empty() || stored->AudioStreams.empty())
        return {};
    struct Version {
        long long device;
        const char* format;
        const char* audio;
    };
    // The first renderer gets a ts and an mkv version, the second a ts version. The names are ids
    // from kTranscodeDefinitions, where the mkv format allows aac_enc but not ac3_enc, so the
    // sound differs with the format.
    for (const Version& made : {Version{renderers[0], "ts", "ac3_enc"}, Version{renderers[0], "mkv", "aac_enc"},
                                Version{renderers[1], "ts", "ac3_enc"}}) {
        CDBForcedFile version;
        version.FileID = file.ID;
        version.DeviceID = made.device;
        version.ContainerID = made.format;
        version.VideoCodecID = "h264_enc";
        version.AudioCodecID = made.audio;
        version.VideoIndex = stored->VideoStreams.front()->ID;
        version.AudioIndex = stored->AudioStreams.front()->ID;
        db->AddForcedFile(version);
    }
    holder->dialog = std::make_unique<CDlgFile>(&file, holder->list, nullptr);
    CDlgFilePPTranscoding* page = holder->dialog->TranscodingPage();
    CFileTranscodingPresenter& presenter = holder->dialog->Presenter().Transcoding();
    // The dialog was constructed without these definitions, so they are set before the page is
    // filled.
    presenter.SetDevices(holder->devices.get(), nullptr);
    // This first filling gives the presenter the rows from which the loop below works out the path
    // of the copy.
    page->Populate(file);
    // Renderers of one definition share a format's copy: only the matroska one is made.
    for (const auto& row : presenter.Rows()) {
        // A ts copy would count for both renderers, and two of the three rows would then appear as
        // made.
        if (row->Forced()->ContainerID != "mkv") continue;
        CDBForcedFile completed;
        const std::string copy = presenter.VersionPath(*row->Forced(), true, completed);
        // Opening a file for writing does not create the folders above it, so they are made first.
        std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
        // Writes 3 times 1024 times 1024, or 3,145,728, filler bytes, which gives the row a size
        // of 3 MiB. The unnamed stream is closed at the end of the statement, so the full size is
        // on disk before the page is filled again.
        std::ofstream(copy, std::ios::binary) << std::string(3 * 1024 * 1024, 'x');
    }
    // Filled a second time, because the rows were made before the copy existed and did not have
    // its size.
    page->Populate(file);
    holder->dialog->Sheet()->setCurrentWidget(page);
    // The model is a tree, so the index takes two steps: the inner call gives the second top-level
    // row, and the outer one its first child, which is the version that was made.
    const QModelIndex made = page->Model()->index(1, 0, page->Model()->index(1, 0));
    page->Report()->selectionModel()->select(made, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QWidget* shown = holder->dialog.get();
    return {std::move(holder), shown};
}

// One state per page, named by its caption, and the Server page with a name its
// pattern refuses; the gallery sends no server verbs.
constexpr const char* kRefusedServerName = "server-refused-name";

// Derives the names from the captions, so a new options page gets its state without a change here.
// The page names keep the order of the pages and the extra state is appended last; Options relies
// on this, because it uses the position of a name as the page number.
const std::vector<std::string>& OptionsStates() {
    static const std::vector<std::string> states = [] {
        std::vector<std::string> names;
        for (tsm::options::OptionsPage page : tsm::options::OptionsPagesOf(tsm::options::kAllOptionsPages)) {
            std::string name = tsm::options::OptionsPageCaption(page);
            // Turns a caption into a word for the command line: "File Locations" becomes
            // "file-locations". The cast to unsigned char is needed because tolower is not defined
            // for negative values other than EOF.
            for (char& c : name) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(name);
        }
        names.push_back(kRefusedServerName);
        return names;
    }();
    return states;
}

Made Options(const std::string& state, const Fixture&) {
    const std::vector<std::string>& states = OptionsStates();
    const bool refusedName = state == kRefusedServerName;
    // The extra state has no page of its own and opens the one named "server". A name that is not
    // in the list gives states.size(), a number beyond the last page.
    const int page = refusedName ? static_cast<int>(std::find(states.begin(), states.end(), "server") - states.begin())
                                 : static_cast<int>(std::find(states.begin(), states.end(), state) - states.begin());
    auto sheet = std::make_shared<CPSOptions>(nullptr, tsm::options::kAllOptionsPages, page, [](const std::string&) {});
    // The field is found by its object name. If the sheet has no such field, the page is shown
    // unchanged.
    if (refusedName)
        if (auto* name = sheet->findChild<QLineEdit*>("1000")) name->setText("Media@Home!");
    QWidget* dialog = sheet.get();
    return {std::move(sheet), dialog};
}

// The program's messages as the user meets them: a page's refusal (OK alone) and the
// File Locations page's failures, whose texts hold paragraph breaks and a footer.
Made TaskDialog(const std::string& state, const Fixture&) {
    using tsm::dialogs::OkResult;
    // Stands for the state "refusal" and for a name not tested below; the failure states replace
    // it.
    OkResult refusal = OkResult::Refused(386);
    if (state == "move-failed") refusal = CFileLocationsPresenter::MoveFailure(5, true);
    if (state == "delete-failed") refusal = CFileLocationsPresenter::DeleteFailure(39);
    if (state == "stop-failed") {
        // The actions do nothing and the queries give the same answers each time, so
        // RunStopProcedure goes through its own steps to a failure without touching a server.
        const tsm::options::StopServices unsent{[] {}, [] { return 0; }, [] { return 4; }, [] { return 2; },
                                                [](int) {}};
        refusal = tsm::options::RunStopProcedure(unsent);
    }
    auto dialog = std::make_shared<CTaskDialog>(tsm::dialogs::RefusalSpec(refusal));
    // Only a lower limit: a longer text can still make the dialog wider.
    dialog->setMinimumWidth(460);
    QWidget* shown = dialog.get();
    return {std::move(dialog), shown};
}

// The welcome dialog with the folders a typical home proposes, whatever this machine has.
Made Welcome(const std::string&, const Fixture&) {
    auto dialog = std::make_shared<CDlgWelcome>(nullptr);
    // The constructor may already have listed folders of this machine. They are removed first, so
    // that just the three lines below remain; those paths are text and need not exist.
    dialog->FolderList()->clear();
    dialog->AddLine(CWelcomeFolders::kVideo, "/home/ann/Videos");
    dialog->AddLine(CWelcomeFolders::kMusic, "/home/ann/Music");
    dialog->AddLine(CWelcomeFolders::kPictures, "/home/ann/Pictures");
    QWidget* shown = dialog.get();
    return {std::move(dialog), shown};
}

}  // namespace

const std::vector<Entry>& Entries() {
    // A new entry needs at least one state, because the tool takes the first when none is given,
    // and a class name not yet in the table, because the tool keeps the last match. The states
    // have to be spelt as the builder compares them, since an unknown one is passed on to it
    // unchecked. The table is built at the first call and shared afterwards, so references to its
    // entries stay valid.
    static const std::vector<Entry> entries = {
        {"CDlgDiskFolder", {"new", "edit"}, DiskFolder},
        {"CDlgUpdateFolder", {"default"}, UpdateFolder},
        {"CDlgPlaylist", {"new", "edit"}, Playlist},
        {"CDlgEdit", {"default"}, Edit},
        {"CDlgOnlineURL", {"tested"}, OnlineURL},
        {"CDlgOnlineURLTest", {"mixed"}, OnlineURLTest},
        {"CDlgVideoStream", {"default"}, VideoStream},
        {"CDlgDynamicList", {"new", "nested"}, DynamicList},
        {"CDlgDynamicTree", {"new", "levels", "edit"}, DynamicTree},
        {"CDlgExternalPlaylist", {"new", "edit"}, ExternalPlaylist},
        {"CDlgPredefinedPlaylist", {"default", "chosen"}, PredefinedPlaylist},
        {"CDlgAddFile", {"default"}, AddFile},
        {"CDlgDevice", {"general", "transcoding", "access", "subtitles", "advanced"}, Device},
        {"CPSOptions", OptionsStates(), Options},
        {"CDlgTranscodeFileVideo", {"default"}, TranscodeVideo},
        {"CDlgTranscodeFileAudioImage", {"default"}, TranscodeAudio},
        {"CDlgTranscodeFiles", {"default"}, TranscodeFiles},
        {"CDlgIncompatibleFiles", {"default"}, PrepareFiles},
        {"CDlgFile", {"general", "subtitles"}, File},
        {"CDlgFilePPOnlineMetadata", {"result"}, OnlineMetadata},
        {"CDlgDynamicCriteriaAdd", {"default"}, AddMetadata},
        {"CDlgDynamicCriteriaEdit", {"default", "combine"}, EditMetadata},
        {"CDlgGetFileInformation", {"default"}, FileInformation},
        {"CDlgWelcome", {"default"}, Welcome},
        {"CDlgFilePPTranscoding", {"default"}, FileTranscoding},
        {"CTaskDialog", {"refusal", "move-failed", "delete-failed", "stop-failed"}, TaskDialog},
    };
    return entries;
}

}  // namespace tsm::gallery
