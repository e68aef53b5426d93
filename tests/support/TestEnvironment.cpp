// Every test program starts with logging that writes nowhere, in a fixed time zone
// and locale; tests that look at log lines attach a tsm::log::Capture.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "platform/runtime/Log.h"

namespace {

class QuietEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("TZ")) ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        std::setlocale(LC_ALL, "C.UTF-8");
        if (!std::getenv("TSM_TEST_LOG")) tsm::log::LogManager::Instance().Reset();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QuietEnvironment);

}  // namespace
