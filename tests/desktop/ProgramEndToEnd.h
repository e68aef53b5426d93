#pragma once
// The end-to-end tests of the running program: inside the test's own network (the
// program's pieces reach it), with the user settings cleared, the dialogs it asks
// answered from a script, and a folder for the media the test makes.
#include <gtest/gtest.h>

#include <QSettings>

#include "DesktopTestSupport.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {

class ProgramEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        TSM_REQUIRE_PRIVATE_NETWORK();
        EnsureApplication();
        QSettings("Quendral", "Tesmarin Media").clear();
        dialogs = &ScriptedDialogService::Install();
    }
    void TearDown() override { CDialogService::Install(nullptr); }

    ScriptedDialogService* dialogs = nullptr;
    TempDir media;
};

}  // namespace tsm::test
