// What the folder commands leave behind when run from the window as a user runs
// them, down to the library rows, the tree and the list: Update Folder... on an
// external playlist opens the update tasks and re-reads the file with them; Add >
// External Playlist keeps the dialog's picture; a dynamic list whose rows alone
// changed is shown again; a title a sibling bears is refused, told and not shown;
// and a new rating from Properties goes below only when the user says so, from
// the tree as from the list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "LibraryCommandsFixture.h"
#include "LibraryRows.h"
#include "ModalScript.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/DlgDynamicList.h"
#include "desktop/Dialogs/DlgPlaylist.h"
#include "desktop/Dialogs/DlgUpdateFolder.h"

namespace {

using tsm::test::LibraryCommandsFixture;
using tsm::test::ModalScript;

class FolderCommandOutcomes : public LibraryCommandsFixture {
protected:
    // The walks the commands start, recorded instead of run.
    void RecordWalks() {
        TreeCommands().startWalk = [this](const CFolderTreeCommands::Walk& walk, const CDBItemFolder&,
                                          const CDBUpdateFolderSettings& settings) {
            walks.push_back(walk);
            walkSettings.push_back(settings);
            return true;
        };
    }
    // Properties... as the user reaches it in the tree (the tree has the focus).
    void TreeProperties(long long folder) {
        Select(folder);
        QApplication::setActiveWindow(frame.get());
        Tree()->setFocus();
        Run(CommandId::kProperties);
    }
    std::vector<CFolderTreeCommands::Walk> walks;
    std::vector<CDBUpdateFolderSettings> walkSettings;
};

TEST_F(FolderCommandOutcomes, UpdateFolderOnAnExternalPlaylistReadsItAgainWithTheChosenTasks) {
    const long long external = Folder(33, root, "Mix", 0, 0, 15);
    CDBUpdateFolderSettings stored;
    stored.Setting3 = stored.Setting4 = true;  // update existing files, reloading their thumbnails
    CDBConfig::GetDB(false, false)->SetUpdateFolderSettings(stored);
    Open(external);
    RecordWalks();
    ModalScript script({[](QWidget* modal) {
        auto* tasks = qobject_cast<CDlgUpdateFolder*>(modal);
        ASSERT_TRUE(tasks) << modal->metaObject()->className();
        EXPECT_TRUE(tasks->Box(CUpdateFolderPresenter::kReloadThumbnails)->isChecked()) << "the stored tasks";
        tasks->Box(CUpdateFolderPresenter::kSubtitles)->click();
        tsm::test::PressOK(modal);
    }});
    Run(CommandId::kUpdateFolder);
    ASSERT_TRUE(script.Done()) << "the update tasks were shown";
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_EQ(walks[0].kind, CFolderTreeCommands::Walk::kPlaylistUpdate);
    EXPECT_EQ(walks[0].folderID, external);
    EXPECT_TRUE(walkSettings[0].Setting4);
    EXPECT_FALSE(walkSettings[0].Setting8) << "the box the user cleared";

    // Cancel there starts nothing.
    ModalScript cancelled({[](QWidget* modal) { modal->close(); }});
    Run(CommandId::kUpdateFolder);
    EXPECT_TRUE(cancelled.Done());
    EXPECT_EQ(walks.size(), 1u);
}

TEST_F(FolderCommandOutcomes, AddExternalPlaylistKeepsThePictureChosenInItsDialog) {
    const std::string list = data.Path() + "/Road Trip.m3u";
    Open(root);
    RecordWalks();
    long long picture = 0;
    libraryDialogs->fillFolder = [&](CDBItemFolder& folder) {
        // The dialog stores the picture it shows, then names it in the record.
        const std::string bytes = "not really a picture, but a row of its own";
        picture = db->AddThumbnailImage(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()), 0);
        folder.ThumbnailID = picture;
        folder.Title = folder.SortTitle = "Road Trip";
        folder.Path = list;
    };
    libraryDialogs->results = {{true, true, false, list}};
    Run(CommandId::kAddExternalPlaylist);
    const long long id = Number("SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Type=33");
    ASSERT_GT(id, 0);
    ASSERT_GT(picture, 0);
    EXPECT_EQ(Number("SELECT ThumbnailID FROM Folders WHERE ID=" + std::to_string(id)), picture);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 1) << "no row nothing names";
    ASSERT_NE(Tree()->FindItem(id), nullptr);
    EXPECT_EQ(Tree()->FindItem(id)->folder->ThumbnailID, picture);
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_EQ(walks[0].kind, CFolderTreeCommands::Walk::kPlaylist);
}

TEST_F(FolderCommandOutcomes, ADynamicListWhoseRowsAloneChangedIsShownAgain) {
    const long long video = File(11, root, "harbour");
    const long long audio = File(10, root, "gulls");
    const long long list = tsm::test::MakeKindList(*db, root, "Videos", 11);
    ASSERT_GT(list, 0);
    CLibraryDialogs::Install(nullptr);  // the real dialog
    Open(list);
    CMediaListModel* shown = List()->Model();
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return shown->FindFileRow(video) >= 0; }, 60000));
    ModalScript script({[](QWidget* modal) {
        auto* dialog = qobject_cast<CDlgDynamicList*>(modal);
        ASSERT_TRUE(dialog);
        QComboBox* values = dialog->Rows()[0].values;
        const int audioKind = values->findData(10);
        ASSERT_GE(audioKind, 0);
        values->setCurrentIndex(audioKind);
        emit values->activated(audioKind);
        tsm::test::PressOK(modal);
    }});
    TreeProperties(list);
    ASSERT_TRUE(script.Done());
    EXPECT_TRUE(tsm::test::ProcessEventsUntil([&] { return shown->FindFileRow(audio) >= 0; }, 60000))
        << "the list shows what the edited row selects";
    EXPECT_LT(shown->FindFileRow(video), 0);
}

TEST_F(FolderCommandOutcomes, ATitleASiblingBearsIsRefusedToldAndNotShown) {
    // A playlist's own dialog, and a dialog a script stands in for (the external playlist's).
    struct Case {
        int type;
        int subtype;
    } cases[] = {{30, 0}, {33, 15}};
    for (const Case& c : cases) {
        const std::string kind = std::to_string(c.type);
        Folder(c.type, root, "Alpha " + kind, 0, 0, c.subtype);
        const long long beta = Folder(c.type, root, "Beta " + kind, 0, 0, c.subtype);
        Open(beta);
        dialogs->asked.clear();
        const std::string taken = "Alpha " + kind;
        libraryDialogs->fillFolder = [taken](CDBItemFolder& folder) { folder.Title = folder.SortTitle = taken; };
        libraryDialogs->results = {{true, true, false, {}}};
        ModalScript script({[taken](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgPlaylist*>(modal);
            ASSERT_TRUE(dialog);
            dialog->TitleEdit()->setText(QString::fromStdString(taken));
            emit dialog->TitleEdit()->textEdited(dialog->TitleEdit()->text());
            tsm::test::PressOK(modal);
        }});
        TreeProperties(beta);
        EXPECT_EQ(script.Done(), c.type == 30) << kind;
        EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(beta)), "Beta " + kind);
        EXPECT_EQ(Tree()->FindItem(beta)->folder->Title, "Beta " + kind) << kind << ": the tree keeps the stored title";
        EXPECT_EQ(dialogs->asked, std::vector<std::string>{CMsg(336).Text()}) << kind << ": the user is told";
    }
}

TEST_F(FolderCommandOutcomes, ANewRatingGoesBelowWhenTheUserSaysSoFromTheTreeAsFromTheList) {
    struct Case {
        bool fromList;
        int answer;  // 101 everything below, 102 the folder alone
        int below;   // the level found below afterwards
    } cases[] = {{false, 101, 4}, {false, 102, 0}, {true, 101, 4}, {true, 102, 0}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.fromList ? "list " : "tree ") + std::to_string(c.answer);
        const long long outer = Folder(30, root, "Outer " + name);
        const long long inner = Folder(30, outer, "Inner " + name);
        const long long top = File(11, outer, "top " + name);
        const long long deep = File(11, inner, "deep " + name);
        Open(c.fromList ? root : outer);
        dialogs->asked.clear();
        dialogs->answers = {c.answer};
        ModalScript script({[](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgPlaylist*>(modal);
            ASSERT_TRUE(dialog);
            dialog->RatingCombo()->setCurrentIndex(4);
            emit dialog->RatingCombo()->activated(4);
            tsm::test::PressOK(modal);
        }});
        if (c.fromList) {
            SelectRows({outer}, {});
            Run(CommandId::kProperties);
        } else {
            TreeProperties(outer);
        }
        ASSERT_TRUE(script.Done()) << name;
        EXPECT_EQ(dialogs->asked, std::vector<std::string>{CMsg(603).Text()}) << name << ": asked once";
        EXPECT_EQ(Number("SELECT Parental FROM Folders WHERE ID=" + std::to_string(outer)), 4) << name;
        EXPECT_EQ(Number("SELECT Parental FROM Folders WHERE ID=" + std::to_string(inner)), c.below) << name;
        for (long long file : {top, deep})
            EXPECT_EQ(Number("SELECT Parental FROM Files WHERE ID=" + std::to_string(file)), c.below) << name;
    }
}

}  // namespace
