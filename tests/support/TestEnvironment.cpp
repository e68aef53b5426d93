// Every test program starts with logging that writes nowhere, in a fixed time zone
// and locale, with a data folder of its own (every case does); tests that look at
// log lines attach a tsm::log::Capture.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

// Whether the data folder is the program's own, or one it was started with (a test
// that runs a test program beside a server gives both the same folder).
bool s_OwnDataFolder = false;

class QuietEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("TZ")) ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        std::setlocale(LC_ALL, "C.UTF-8");
        if (!std::getenv("TSM_TEST_LOG")) tsm::log::LogManager::Instance().Reset();
        // Nothing a test does may land in the machine's own data folder.
        if (!std::getenv("TESMARIN_DATA_DIR")) {
            m_DataDir = std::make_unique<tsm::test::TempDir>();
            ::setenv("TESMARIN_DATA_DIR", m_DataDir->Path().c_str(), 1);
            s_OwnDataFolder = true;
        }
    }

private:
    std::unique_ptr<tsm::test::TempDir> m_DataDir;
};

// Each case starts as the program did, also when several run by hand in one
// process: with the quiet log (a program an earlier case started configured the log
// for the process, or switched it off) and, unless it was started with one, a data
// folder of its own (an earlier case's configuration, library and first run are in
// the one before).
class QuietCase : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        if (std::getenv("TSM_TEST_LOG"))
            tsm::log::LogManager::Instance().SetEnabled(true);
        else
            tsm::log::LogManager::Instance().Reset();
        if (s_OwnDataFolder) m_DataDir = std::make_unique<tsm::test::DataDirScope>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_DataDir.reset(); }

private:
    std::unique_ptr<tsm::test::DataDirScope> m_DataDir;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QuietEnvironment);
const bool kQuietCase = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new QuietCase);
    return true;
}();

}  // namespace
