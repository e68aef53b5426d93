// Every test program starts with logging that writes nowhere (every case does), in a
// fixed time zone and locale, with a data folder of its own; tests that look at log
// lines attach a tsm::log::Capture.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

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
        }
    }

private:
    std::unique_ptr<tsm::test::TempDir> m_DataDir;
};

// Each case starts with the log as the program did: a program an earlier case of
// this process started (several cases run by hand in one process) configured the
// log for the process, or switched it off.
class QuietLogPerCase : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        if (std::getenv("TSM_TEST_LOG"))
            tsm::log::LogManager::Instance().SetEnabled(true);
        else
            tsm::log::LogManager::Instance().Reset();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QuietEnvironment);
const bool kQuietLogPerCase = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new QuietLogPerCase);
    return true;
}();

}  // namespace
