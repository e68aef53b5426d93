#pragma once
// What the end-to-end transcodes from the real main window share: a video stored
// in a playlist of its own, a renderer of the authored definition "tv"
// (data/TranscodeDefinitions.tsmx) in the configuration, and Transcode... run on
// the video's row with that renderer chosen.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <memory>
#include <string>

#include "DesktopTestSupport.h"
#include "ModalScript.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Transcode/DlgTranscodeFileVideo.h"

namespace tsm::test {

struct StoredVideo {
    long long folder = 0;
    long long file = 0;  // 0 when it was not stored
    int type = 0;        // as the library found it
};

// The file stored in a new playlist under the root.
inline StoredVideo StoreInNewPlaylist(const std::string& path, const std::string& playlist) {
    StoredVideo stored;
    CDB* db = CDB::GetDB(false);
    std::unique_ptr<CDBItemFolder> root;
    if (!db->GetRootFolder(root) || !root) return stored;
    stored.folder = db->InsertFolder(30, root->ID, 0, 19, true, playlist, "", 0, 0, 0, "");
    long long duration = 0;
    stored.file = db->AddFile(path, stored.folder, nullptr, nullptr, stored.type, duration, CDBUpdateFolderSettings());
    return stored;
}

// The renderer "Den" of the definition "tv" at that address; its id.
inline long long AddTvRenderer(const std::string& address) {
    CDBDevice tv;
    tv.DeviceFriendlyName = "Den";
    tv.DeviceDefinition = "tv";
    tv.IPAddress = address;
    tv.MACAddress = "00:11:22:33:44:05";
    tv.DeviceUUID = "uuid:" + address;
    return CDBConfig::GetDB(false, false)->AddDevice(tv);
}

// The video's playlist selected in the tree, its row in the list, Transcode... with
// the renderer chosen, OK.
inline void TranscodeFromTheList(CMainFrame& frame, const StoredVideo& video) {
    CTesmarinMediaView* list = frame.MediaView();
    frame.TreeView()->SelectFolder(video.folder);
    ASSERT_TRUE(ProcessEventsUntil([&] { return list->Model()->FindFileRow(video.file) >= 0; }, 60000));
    list->selectionModel()->setCurrentIndex(list->Model()->index(list->Model()->FindFileRow(video.file), 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ModalScript script({[](QWidget* modal) {
        auto* dialog = qobject_cast<CDlgTranscodeFileVideo*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->DeviceList()->setCurrentIndex(1);  // the device's own proposal is selected
        PressOK(modal);
    }});
    frame.Router().Run(CommandId::kTranscode);
    EXPECT_TRUE(script.Done());
}

}  // namespace tsm::test
