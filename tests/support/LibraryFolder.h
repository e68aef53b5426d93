#pragma once
// The process-wide state the library's connections keep from the first open of
// a process to its end (the databases folder, the table a new library's tree is
// made from), set up for a case as a new process would find it: the cases of a
// test program run one after another in one process when it is run by hand, and
// an earlier case's folder is gone and its release of every connection emptied
// the table.

#include <gtest/gtest.h>

#include <string>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBFuncsDefaultFolders.h"

namespace tsm::test {

// The library's files in `folder`; empty: the folder the configuration names, as
// a program's first open reads it.
inline void UseLibraryFolder(const std::string& folder) {
    CDBBase::s_PathToDBs = folder;
    CDBFuncsDefaultFolders::InitDefaultFolders();
}

// Registered by a test program whose cases open the library without saying where
// (the programs they start read it from the data folder): each case begins with
// no connection of the test's thread and the first open's state a new process has.
class LibraryStatePerCase : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        CDBHelper::ForgetFirstOpenForTests();
        UseLibraryFolder("");
    }
};

}  // namespace tsm::test
