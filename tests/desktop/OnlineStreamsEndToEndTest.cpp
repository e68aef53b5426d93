// Online streams and captured streams through the running program, down to the
// library rows: Add > Online URL with a served clip's URL, tested and confirmed,
// listed in its playlist; and the Properties of a captured stream. Everything,
// the small HTTP server included, runs inside the test's own network namespace.
// The library tree and media list call the same entry points from their commands;
// the test calls them with the main window as parent.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "OnlineStreamServer.h"
#include "ProgramEndToEnd.h"
#include "WelcomeDecliner.h"
#include "core/Records/DBItemFile.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Dialogs/DlgOnlineURL.h"
#include "desktop/Dialogs/DlgVideoStream.h"
#include "desktop/Library/LibraryFolderCommands.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "support/NetNamespace.h"

namespace {

using OnlineStreamsEndToEnd = tsm::test::ProgramEndToEnd;

TEST_F(OnlineStreamsEndToEnd, AnOnlineURLAddedAndACapturedStreamEdited) {
    const std::string clipPath = media.Path() + "/clip.ts";
    ASSERT_EQ(tsm::test::RunProcess(
                  {"ffmpeg", "-nostdin", "-loglevel", "error",  "-f", "lavfi", "-i",   "testsrc=size=160x120:rate=10",
                   "-f",     "lavfi",    "-i",        "sine",   "-t", "1",     "-c:v", "mpeg2video",
                   "-c:a",   "mp2",      "-f",        "mpegts", "-y", clipPath},
                  60000)
                  .exitCode,
              0);
    std::ifstream file(clipPath, std::ios::binary);
    tsm::test::OnlineStreamServer server;
    ASSERT_TRUE(server.Ready());
    server.Serve("/live.ts", {std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
                              "video/mp2t", ""});

    // A fresh data folder is a first run: its welcome dialog is declined.

    tsm::test::WelcomeDecliner welcome;

    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CDB* db = CDB::GetDB(false);
    sqlite3* main = db->GetConnection();
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root) && root);
    const long long radio = db->InsertFolder(30, root->ID, 0, 0, true, "Radio", "", 0, 0, 0, "");
    ASSERT_GT(radio, 0);
    CLibraryFolderCommands commands(CMainFrame::Of(app), CLibraryThreads::OfApp());

    // Add > Online URL: typed, tested, titled, confirmed.
    const std::string url = server.Url("/live.ts");
    long long id = 0;
    {
        tsm::test::ModalScript script({[&](QWidget* dialog) {
            auto* online = static_cast<CDlgOnlineURL*>(dialog);
            EXPECT_EQ(online->windowTitle(), "Add Online URL");
            online->URLEdit()->setText(QString::fromStdString(url));
            emit online->URLEdit()->textEdited(online->URLEdit()->text());
            online->TestButton()->click();
            EXPECT_TRUE(online->TitleEdit()->isEnabled()) << "the clip probed";
            online->TitleEdit()->setText("Live Test Card");
            emit online->TitleEdit()->textEdited(online->TitleEdit()->text());
            tsm::test::PressOK(dialog);
        }});
        id = commands.OnAddOnlineURL(radio);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_GT(id, 0);
    const std::string row = " FROM Files WHERE ID=" + std::to_string(id);
    EXPECT_EQ(tsm::test::NumberIn(main, "SELECT Type" + row), 50);
    EXPECT_EQ(tsm::test::NumberIn(main, "SELECT Subtype" + row), 18);
    EXPECT_EQ(tsm::test::TextIn(main, "SELECT Path" + row), url);
    EXPECT_EQ(tsm::test::TextIn(main, "SELECT Title" + row), "Live Test Card");
    EXPECT_EQ(tsm::test::NumberIn(main, "SELECT COUNT(*) FROM FileStreams WHERE FileID=" + std::to_string(id)), 2);
    EXPECT_EQ(tsm::test::NumberIn(main, "SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(id) +
                                            " AND FolderID=" + std::to_string(radio)),
              1);
    CMainFrame* frame = CMainFrame::Of(app);
    std::unique_ptr<CDBItemFolder> radioFolder;
    ASSERT_TRUE(db->GetItemFolder(radio, radioFolder, false, nullptr) && radioFolder);
    frame->MediaView()->PopulateView(radioFolder.get());
    CMediaListModel& model = *frame->MediaView()->Model();
    ASSERT_EQ(model.rowCount(), 1) << "the stream is listed in its playlist";
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "Live Test Card");

    // Properties of a captured stream: a new title. This computer has no capture device:
    // the stream's own are shown ticked, nothing is probed and the row keeps its endpoint and devices.
    CDBItemFile captured;
    captured.Type = 60;
    captured.Path = "192.168.0.1:7000";
    captured.FileName = "/dev/video7*hw:7,0";
    captured.Title = "Garden";
    const long long streamID = db->AddFile(&captured, radio);
    ASSERT_GT(streamID, 0);
    std::unique_ptr<CDBItemFile> stored;
    ASSERT_TRUE(db->GetItemFile(captured.Path, stored) && stored);
    {
        tsm::test::ModalScript script({[&](QWidget* dialog) {
            auto* stream = static_cast<CDlgVideoStream*>(dialog);
            stream->TitleEdit()->setText("Garden Camera");
            emit stream->TitleEdit()->textEdited(stream->TitleEdit()->text());
            EXPECT_TRUE(stream->VideoBox()->isChecked());
            EXPECT_TRUE(stream->AudioBox()->isChecked());
            tsm::test::PressOK(dialog);
        }});
        EXPECT_TRUE(commands.OnFileProperties(*stored));
        EXPECT_TRUE(script.Done());
    }
    const std::string streamRow = " FROM Files WHERE ID=" + std::to_string(streamID);
    EXPECT_EQ(tsm::test::TextIn(main, "SELECT Title" + streamRow), "Garden Camera");
    EXPECT_EQ(tsm::test::TextIn(main, "SELECT Path" + streamRow), "192.168.0.1:7000");
    EXPECT_EQ(tsm::test::TextIn(main, "SELECT FileName" + streamRow), "/dev/video7*hw:7,0");
    EXPECT_TRUE(dialogs->asked.empty());
}

}  // namespace
