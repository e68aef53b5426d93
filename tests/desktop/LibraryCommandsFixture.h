#pragma once
// A library of the test's own under the real main window (offscreen): the tree and
// the list are the window's, the commands go through its router, the library
// dialogs other work builds answer from a script, and rows are read back with SQL.

#include <QApplication>
#include <QSettings>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "LibraryFixture.h"
#include "core/Database/Sql/DBStatement.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/LibraryDialogs.h"
#include "desktop/Library/MediaListCommands.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/MainFrame/MainFrame.h"

namespace tsm::test {

// The library dialogs as a script: each records what it was opened on and answers
// with the next prepared result (Cancel when none).
class ScriptedLibraryDialogs : public CLibraryDialogs {
public:
    std::vector<std::string> opened;  // dialog kind and the record's id
    std::deque<LibraryDialogResult> results;
    std::function<void(CDBItemFolder&)> fillFolder;  // runs on the folder before the answer
    PredefinedPlaylistChoice predefined;
    std::vector<long long> transcodeIDs;
    std::deque<std::string> lines;  // Edit dialog answers; Cancel when empty

    LibraryDialogResult DynamicTree(QWidget*, CDBItemFolder& f) override { return Folder("DynamicTree", f); }
    LibraryDialogResult DynamicList(QWidget*, CDBItemFolder& f) override { return Folder("DynamicList", f); }
    LibraryDialogResult ExternalPlaylist(QWidget*, CDBItemFolder& f) override { return Folder("ExternalPlaylist", f); }
    PredefinedPlaylistChoice PredefinedPlaylist(QWidget*, long long parentID) override {
        opened.push_back("Predefined " + std::to_string(parentID));
        return predefined;
    }
    bool TranscodeFiles(QWidget*, const std::vector<long long>& ids) override {
        transcodeIDs = ids;
        return false;
    }
    bool EditLine(QWidget*, std::string& text) override {
        opened.push_back("Edit " + text);
        if (lines.empty()) return false;
        text = lines.front();
        lines.pop_front();
        return true;
    }

private:
    LibraryDialogResult Folder(const std::string& kind, CDBItemFolder& folder) {
        opened.push_back(kind + " " + std::to_string(folder.ID));
        if (fillFolder) fillFolder(folder);
        if (results.empty()) return {};
        LibraryDialogResult result = results.front();
        results.pop_front();
        return result;
    }
};

class LibraryCommandsFixture : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        QSettings("Quendral", "Tesmarin Media").clear();
        environment.serviceQuery = [] { return 1; };
        auto scripted = std::make_unique<ScriptedLibraryDialogs>();
        libraryDialogs = scripted.get();
        CLibraryDialogs::Install(std::move(scripted));
    }
    void TearDown() override {
        frame.reset();
        CLibraryDialogs::Install(nullptr);
        LibraryFixture::TearDown();
    }
    // The main window over the library as it is now, with `folder` selected.
    void Open(long long folder = 0) {
        frame = std::make_unique<CMainFrame>(environment);
        CheckViewModels(*frame);
        ASSERT_TRUE(frame->TreeView()->InitialPopulate());
        // Shown and active: the tree's commands go by which view has the focus.
        frame->show();
        QApplication::setActiveWindow(frame.get());
        if (folder > 0) Select(folder);
    }
    void Select(long long folder) { frame->TreeView()->SelectFolder(folder); }
    CTesmarinMediaTreeView* Tree() const { return frame->TreeView(); }
    CTesmarinMediaView* List() const { return frame->MediaView(); }
    CFolderTreeCommands& TreeCommands() const { return *frame->TreeCommands(); }
    CMediaListCommands& ListCommands() const { return *frame->ListCommands(); }
    bool Enabled(unsigned id) const { return frame->Router().Update(id).enabled; }
    void Run(unsigned id) { frame->Router().Run(id); }
    // Selects the list's rows of these folders and files.
    void SelectRows(std::initializer_list<long long> folders, std::initializer_list<long long> files) {
        List()->setFocus();
        List()->selectionModel()->clearSelection();
        auto select = [&](int row) {
            ASSERT_GE(row, 0);
            List()->selectionModel()->select(List()->Model()->index(row, 1),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        for (long long id : folders) select(List()->Model()->FindFolderRow(id));
        for (long long id : files) select(List()->Model()->FindFileRow(id));
    }
    long long Number(const std::string& sql, sqlite3* connection = nullptr) {
        tsm::db::Statement statement(connection ? connection : db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Int64(0) : -1;
    }
    std::string Text(const std::string& sql, sqlite3* connection = nullptr) {
        tsm::db::Statement statement(connection ? connection : db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Text(0) : "<no row>";
    }

    // What the window is made with (a stopped service unless a test says otherwise).
    CMainFrame::Environment environment;
    std::unique_ptr<CMainFrame> frame;
    ScriptedLibraryDialogs* libraryDialogs = nullptr;
};

}  // namespace tsm::test
