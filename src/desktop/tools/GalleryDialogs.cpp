/*
 * Makes dialogs filled with fixed sample data, so that a gallery can show each one in named
 * states. Entries() is the table: a dialog's name, its states and the function that makes it. A
 * maker receives the state and returns a shared owner together with the widget to show; the owner
 * keeps the dialog, and any record it edits, alive. State names are plain strings, so those in the
 * table must match the ones the makers compare with.
 */
#include "GalleryDialogs.h"

#include <algorithm>
#include <cctype>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/dialogs/DlgDiskFolder.h"
#include "desktop/dialogs/DlgEdit.h"
#include "desktop/dialogs/DlgPlaylist.h"
#include "desktop/dialogs/DlgUpdateFolder.h"
#include "desktop/properties/DlgDevice.h"

#include <QTabWidget>
#include "desktop/options/PSOptions.h"
#include "desktop/welcome/DlgWelcome.h"
#include <QListWidget>

namespace tsm::gallery {

namespace {

// A dialog with the record it edits, kept together for the dialog's life.
template <typename Record, typename Dialog>
struct Holder {
    // Members are destroyed in reverse order, so the dialog goes before the record it points to.
    // Swapping these two would leave the dialog with a dangling pointer during its destruction.
    Record record{};
    std::unique_ptr<Dialog> dialog;
};

template <typename Record, typename Dialog>
Made Hold(std::shared_ptr<Holder<Record, Dialog>> holder) {
    // The pointer is read before the holder is moved into the result, because the moved-from
    // holder is empty.
    QWidget* dialog = holder->dialog.get();
    return {std::move(holder), dialog};
}

Made DiskFolder(const std::string& state, const Fixture&) {
    auto holder = std::make_shared<Holder<CDBItemFolder, CDlgDiskFolder>>();
    // Any state other than "edit" leaves the record as constructed, which is how "new" is shown.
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
    // As with the disk folder, only "edit" fills the record; ID, subtype and sort attribute stay
    // at their defaults for "new".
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
    // This dialog is given a text instead of a record, so the int merely fills the holder's record
    // place.
    auto holder = std::make_shared<Holder<int, CDlgEdit>>();
    holder->dialog = std::make_unique<CDlgEdit>(nullptr, "Holiday 2026 - Beach");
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
    // Both moments carry the same date, so the end at 06:30 lies before the start at 23:00.
    d.BlockStart = tsm::OleDateTime(2026, 12, 15, 23, 0, 0);
    d.BlockEnd = tsm::OleDateTime(2026, 12, 15, 6, 30, 0);
    d.Advanced = 1;
    // The interface list and the time passed below are constants, so they do not vary with the
    // machine or the day. The last callback returns true without storing the device.
    const std::vector<CDeviceGeneralPresenter::Interface> interfaces = {{"198.18.0.1", "eth0"}};
    holder->dialog = std::make_unique<CDlgDevice>(&d, nullptr, interfaces, tsm::OleDateTime(2026, 12, 15, 12, 0, 0),
                                                  nullptr, [](const CDBDevice&) { return true; });
    // The position in this list is used as the tab index, so the order has to follow the sheet's
    // tabs: "access" selects index 2. A state not listed leaves the current tab as it is.
    const std::vector<std::string> tabs = {"general", "transcoding", "access", "advanced"};
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == state) holder->dialog->Sheet()->setCurrentIndex(static_cast<int>(i));
    return Hold(std::move(holder));
}

// One state per page, named by its caption; the gallery sends no server verbs.
const std::vector<std::string>& OptionsStates() {
    // Built once, on the first call; the table and Options() then share one list, so a state's
    // position means the same page in both.
    static const std::vector<std::string> states = [] {
        std::vector<std::string> names;
        for (tsm::options::OptionsPage page : tsm::options::OptionsPagesOf(tsm::options::kAllOptionsPages)) {
            std::string name = tsm::options::OptionsPageCaption(page);
            // A caption such as "File Locations" becomes "file-locations". The cast to unsigned
            // char is needed because tolower is undefined for negative char values.
            for (char& c : name) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(name);
        }
        return names;
    }();
    return states;
}

Made Options(const std::string& state, const Fixture&) {
    const std::vector<std::string>& states = OptionsStates();
    // The state's position is the page to open, so it must be one of OptionsStates(); for another
    // string the search would end at the list's size, one past the last page.
    const int page = static_cast<int>(std::find(states.begin(), states.end(), state) - states.begin());
    auto sheet = std::make_shared<CPSOptions>(nullptr, tsm::options::kAllOptionsPages, page,
                                              [](const std::string&) {});
    QWidget* dialog = sheet.get();
    return {std::move(sheet), dialog};
}

// The welcome dialog with the folders a typical home proposes, whatever this machine has.
Made Welcome(const std::string&, const Fixture&) {
    auto dialog = std::make_shared<CDlgWelcome>(nullptr);
    // Cleared first so that only the three sample folders remain, without lines the dialog may
    // have added itself.
    dialog->FolderList()->clear();
    dialog->AddLine(CWelcomeFolders::kVideo, "/home/ann/Videos");
    dialog->AddLine(CWelcomeFolders::kMusic, "/home/ann/Music");
    dialog->AddLine(CWelcomeFolders::kPictures, "/home/ann/Pictures");
    QWidget* shown = dialog.get();
    return {std::move(dialog), shown};
}

}  // namespace

const std::vector<Entry>& Entries() {
    // Filled on the first call, which also builds the options states; later calls return the same
    // table.
    static const std::vector<Entry> entries = {
        {"CDlgDiskFolder", {"new", "edit"}, DiskFolder},
        {"CDlgUpdateFolder", {"default"}, UpdateFolder},
        {"CDlgPlaylist", {"new", "edit"}, Playlist},
        {"CDlgEdit", {"default"}, Edit},
        {"CDlgDevice", {"general", "transcoding", "access", "advanced"}, Device},
        {"CPSOptions", OptionsStates(), Options},
        {"CDlgWelcome", {"default"}, Welcome},
    };
    return entries;
}

}  // namespace tsm::gallery
