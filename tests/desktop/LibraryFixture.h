/*
 * Gives each test a library of its own in a temporary folder, opened through the database
 * singletons, with a scripted service answering the dialogs. SetUp opens the databases and reads
 * the root folder's id, tests add rows with Folder, File and Sql, and Show then builds the tree
 * and the list over them. The raw pointers are borrowed from the singletons, so they are of no use
 * after TearDown has released those.
 */
#pragma once
// A library of the test's own, made through the database API, with the folder
// tree and the media list wired as the main window wires them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "DesktopTestSupport.h"
#include "ModelTester.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"

namespace tsm::test {

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        dialogs = &ScriptedDialogService::Install();
        // Must come before the GetDB calls below, which open the databases in this folder.
        tsm::test::UseLibraryFolder(data.Path());
        CDBHelper::ForgetFirstOpenForTests();
        db = CDB::GetDB(false);
        helper = CDBHelper::GetDB(false);
        ASSERT_TRUE(db && helper);
        std::unique_ptr<CDBItemFolder> rootFolder;
        ASSERT_TRUE(db->GetRootFolder(rootFolder) && rootFolder);
        root = rootFolder->ID;
    }
    void TearDown() override {
        // The views go first, while the databases they were filled from are still open.
        list.reset();
        tree.reset();
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
    }
    void Sql(const std::string& sql, sqlite3* connection = nullptr) {
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_EQ(sqlite3_exec(connection ? connection : db->GetConnection(), sql.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sql;
    }
    long long Folder(int type, long long parent, const std::string& title, int order = 0, int sort = 0,
                     int subtype = 0) {
        return db->InsertFolder(type, parent, order, sort, true, title, "", subtype, 0, 0, "/m/" + title);
    }
    long long File(int type, long long folder, const std::string& title) {
        CDBItemFile file;
        file.Type = type;
        file.Title = file.SortTitle = file.FileName = title;
        file.Path = "/m/" + title + ".mkv";
        return db->AddFile(&file, folder);
    }
    // The tree and the list over the library as it is now.
    bool Show() {
        tree = std::make_unique<CTesmarinMediaTreeView>();
        list = std::make_unique<CTesmarinMediaView>();
        tree->SetMediaView(list.get());
        list->SetTreeView(tree.get());
        list->resize(1200, 600);
        tree->resize(300, 600);
        CheckModel(tree->Model());
        CheckModel(list->Model());
        return tree->InitialPopulate();
    }
    // The row is counted among the children of the tree's current item, so the answer depends on
    // the selection.
    std::string Shown(int row) const {
        const CFolderTreeItem* node = tree->Model()->Node(tree->Model()->index(row, 0, tree->currentIndex()));
        return node ? node->folder->Title : "";
    }

    TempDir data;
    CDB* db = nullptr;
    CDBHelper* helper = nullptr;
    ScriptedDialogService* dialogs = nullptr;
    long long root = 0;
    std::unique_ptr<CTesmarinMediaTreeView> tree;
    std::unique_ptr<CTesmarinMediaView> list;
};

}  // namespace tsm::test
