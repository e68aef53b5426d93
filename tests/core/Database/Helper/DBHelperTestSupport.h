#pragma once
// A fresh helper file per test, opened as by a new process, with a clock the test
// moves. Connections of the other program are plain objects opened on the same
// folder (the per-thread map holds one side per thread).

#include <gtest/gtest.h>

#include <memory>

#include "core/Database/Config/DBConfigTestSupport.h"
#include "core/Database/Helper/DBHelper.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"

namespace tsm::test {

class HelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::UseLibraryFolder(data.Path());
        CDBHelper::ForgetFirstOpenForTests();
        CDBHelper::SetClockForTests([this] { return now; });
    }
    void TearDown() override {
        CDBHelper::ReleaseDB(true);
        CDBHelper::SetClockForTests(nullptr);
    }

    std::string File() const { return data.Path() + "TesmarinMediaHelper.tsm"; }
    // This thread's connection, of the server program.
    CDBHelper* Server() { return CDBHelper::GetDB(true); }
    // A connection of the desktop program.
    std::unique_ptr<CDBHelper> Desktop() {
        auto desktop = std::make_unique<CDBHelper>(false);
        EXPECT_TRUE(desktop->OpenDatabase(data.Path()));
        return desktop;
    }
    // Moves the clock on by whole and fractional seconds.
    void Advance(double seconds) { now = tsm::OleDateTime(now.Value() + seconds / 86400.0); }

    DataDirScope data;  // anything that reaches for the configuration stays in here
    tsm::OleDateTime now{45678.5};
};

}  // namespace tsm::test
