#include "GalleryDialogs.h"

#include <algorithm>
#include <cctype>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/dialogs/DlgAddFile.h"
#include "desktop/dialogs/DlgDiskFolder.h"
#include "desktop/dialogs/DlgDynamicList.h"
#include "desktop/dialogs/DlgDynamicTree.h"
#include "desktop/dialogs/DlgExternalPlaylist.h"
#include "desktop/dialogs/DlgEdit.h"
#include "desktop/dialogs/DlgOnlineURL.h"
#include "desktop/dialogs/DlgOnlineURLTest.h"
#include "desktop/dialogs/DlgPlaylist.h"
#include "desktop/dialogs/DlgPredefinedPlaylist.h"
#include "desktop/dialogs/DlgUpdateFolder.h"
#include "desktop/dialogs/DlgVideoStream.h"
#include "desktop/properties/DlgDevice.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/Records/DBItemFile.h"
#include "desktop/options/PSOptions.h"

namespace tsm::gallery {

namespace {

// A dialog with the record it edits, kept together for the dialog's life.
template <typename Record, typename Dialog>
struct Holder {
    Record record{};
    std::unique_ptr<Dialog> dialog;
};

template <typename Record, typename Dialog>
Made Hold(std::shared_ptr<Holder<Record, Dialog>> holder) {
    QWidget* dialog = holder->dialog.get();
    return {std::move(holder), dialog};
}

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
    holder->dialog = std::make_unique<CDlgPlaylist>(&holder->record, nullptr);
    return Hold(std::move(holder));
}

Made UpdateFolder(const std::string&, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBUpdateFolderSettings, CDlgUpdateFolder>>();
    holder->dialog = std::make_unique<CDlgUpdateFolder>(&holder->record, nullptr);
    return Hold(std::move(holder));
}

Made Edit(const std::string&, const Fixture&) {
    auto holder = std::make_shared<Holder<int, CDlgEdit>>();
    holder->dialog = std::make_unique<CDlgEdit>(nullptr, "Holiday 2026 - Beach");
    return Hold(std::move(holder));
}

// After a good test: the fields enabled. The gallery probes nothing: the test finds a video.
Made OnlineURL(const std::string&, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBItemFile, CDlgOnlineURL>>();
    COnlineURLPresenter::Services services;
    services.testURL = [](const std::string& url, CDBItemFile& record) {
        record.Type = 11;
        return url;
    };
    services.downloadPlaylist = [](const std::string&) { return std::string(); };
    services.chooseURL = [](const std::vector<std::string>&) { return std::nullopt; };
    services.showError = [](unsigned, const std::string&) {};
    holder->dialog = std::make_unique<CDlgOnlineURL>(&holder->record, nullptr, services);
    holder->dialog->URLEdit()->setText("radio.example.org/live/stream.ts");
    holder->dialog->URLEdit()->textEdited(holder->dialog->URLEdit()->text());
    holder->dialog->TestButton()->click();
    return Hold(std::move(holder));
}

// A pass over three URLs: valid, invalid, valid; the first one selected.
Made OnlineURLTest(const std::string&, const Fixture&) {
    auto holder = std::make_shared<Holder<int, CDlgOnlineURLTest>>();
    const std::vector<std::string> urls = {"http://radio.example.org/high.mp3", "http://radio.example.org/silent",
                                           "http://radio.example.org/low.mp3"};
    holder->dialog = std::make_unique<CDlgOnlineURLTest>(urls, nullptr, [](const std::string& url, CDBItemFile& record) {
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
    services.interfaces = {{"198.18.0.1", "eth0"}};
    services.videoDevices = {{"USB Camera", "/dev/video0"}};
    services.audioDevices = {{"USB Audio", "hw:1,0"}};
    services.probe = [](const std::string&, int, CDBItemFile&) { return false; };
    holder->dialog = std::make_unique<CDlgVideoStream>(&holder->record, nullptr, &services);
    holder->dialog->VideoBox()->click();
    return Hold(std::move(holder));
}

// The device dialog on the tab named by the state, over a renderer that has a window and limits set.
Made Device(const std::string& state, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBDevice, CDlgDevice>>();
    CDBDevice& d = holder->record;
    d.ID = 3;
    d.IPAddress = "198.18.0.20";
    d.MACAddress = "00:11:22:33:44:55";
    d.DeviceFriendlyName = "Living Room TV";
    d.TranscodingLanguage = "eng,fre";
    d.MaximumBitrate = 8000;
    d.DeviceRating = 4;
    d.BlockEnabled = true;
    d.BlockStart = tsm::OleDateTime(2026, 12, 15, 23, 0, 0);
    d.BlockEnd = tsm::OleDateTime(2026, 12, 15, 6, 30, 0);
    d.Advanced = 1;
    const std::vector<CDeviceGeneralPresenter::Interface> interfaces = {{"198.18.0.1", "eth0"}};
    holder->dialog = std::make_unique<CDlgDevice>(&d, nullptr, interfaces, tsm::OleDateTime(2026, 12, 15, 12, 0, 0),
                                                  nullptr, [](const CDBDevice&) { return true; });
    const std::vector<std::string> tabs = {"general", "transcoding", "access", "advanced"};
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == state) holder->dialog->Sheet()->setCurrentIndex(static_cast<int>(i));
    return Hold(std::move(holder));
}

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
        auto kind = Criterion(1, 1, 11, "", 1);
        kind->Child = Criterion(3, 8, 0, "Drama", 2);
        kind->Child->Next = Criterion(9, 6, 2000, "", 1);
        folder.CriteriaList.push_back(std::move(kind));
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
        auto genre = Criterion(3, 3, 0, "", 1);
        genre->Folders = true;
        genre->Child = Criterion(4, 3, 0, "", 1);
        genre->Child->Folders = true;
        folder.CriteriaList.push_back(std::move(genre));
    }
    holder->dialog = std::make_unique<CDlgDynamicTree>(&holder->record, nullptr);
    if (state == "levels") {
        CDlgDynamicTree& dialog = *holder->dialog;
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
    if (state == "chosen") holder->dialog->List()->setCurrentRow(3);
    return Hold(std::move(holder));
}

Made AddFile(const std::string&, const Fixture& fixture) {
    auto holder = std::make_shared<Holder<std::vector<std::unique_ptr<CDBItemFile>>, CDlgAddFile>>();
    holder->dialog = std::make_unique<CDlgAddFile>(&holder->record, nullptr);
    holder->dialog->FileEdit()->setText(QString::fromStdString(fixture.mediaFolder + "/holiday.mp4"));
    return Hold(std::move(holder));
}

// One state per page, named by its caption; the gallery sends no server verbs.
const std::vector<std::string>& OptionsStates() {
    static const std::vector<std::string> states = [] {
        std::vector<std::string> names;
        for (tsm::options::OptionsPage page : tsm::options::OptionsPagesOf(tsm::options::kAllOptionsPages)) {
            std::string name = tsm::options::OptionsPageCaption(page);
            for (char& c : name) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(name);
        }
        return names;
    }();
    return states;
}

Made Options(const std::string& state, const Fixture&) {
    const std::vector<std::string>& states = OptionsStates();
    const int page = static_cast<int>(std::find(states.begin(), states.end(), state) - states.begin());
    auto sheet = std::make_shared<CPSOptions>(nullptr, tsm::options::kAllOptionsPages, page,
                                              [](const std::string&) {});
    QWidget* dialog = sheet.get();
    return {std::move(sheet), dialog};
}

}  // namespace

const std::vector<Entry>& Entries() {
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
        {"CDlgDevice", {"general", "transcoding", "access", "advanced"}, Device},
        {"CPSOptions", OptionsStates(), Options},
    };
    return entries;
}

}  // namespace tsm::gallery
