#include "DesktopTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {

namespace {
// The initialiser runs before main, so the listener is in place before the first case. GoogleTest
// takes ownership of an appended listener, hence the bare new.
const bool kLibraryStatePerCase = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LibraryStatePerCase);
    return true;
}();
}  // namespace

void EnsureApplication() {
    static std::unique_ptr<TempDir> settings;
    // Never destroyed: Qt's own globals may go before it at the process's end.
    static QApplication* application = nullptr;
    if (application) return;
    // A test that shoots a real screen runs itself again under Xvfb with this set.
    const char* platform = ::getenv("TSM_TEST_PLATFORM");
    ::setenv("QT_QPA_PLATFORM", platform ? platform : "offscreen", 1);
    // The user's own settings are never read or written by a test.
    settings = std::make_unique<TempDir>();
    ::setenv("XDG_CONFIG_HOME", settings->Path().c_str(), 1);
    // QApplication keeps references to argc and argv for its whole life, so these must be static
    // and not locals of this call.
    static int argc = 1;
    static char name[] = "desktop-test";
    static char* argv[] = {name, nullptr};
    application = new QApplication(argc, argv);
}

void RunWithScreenshot(const char* variable, const std::function<void(const std::string&)>& scenario,
                       const std::string& picture, const std::string& filter, int firstDisplay, int timeoutMs) {
    // The inner run finds the variable set and stops here, so the program starts itself again only
    // once.
    if (const char* out = std::getenv(variable)) return scenario(out);
    if (std::system("command -v xvfb-run >/dev/null") != 0) return scenario("");
    TSM_REQUIRE_PRIVATE_NETWORK();
    const std::string shot = std::string(TSM_TEST_BUILD_DIR) + picture;
    // A picture left by an earlier run would otherwise satisfy the check at the end.
    std::remove(shot.c_str());
    const ProcessResult run =
        RunProcess({"/usr/bin/env", std::string(variable) + "=" + shot, "TSM_TEST_PLATFORM=xcb", "xvfb-run", "-a", "-n",
                    std::to_string(firstDisplay), "-s", "-screen 0 1280x800x24",
                    std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter},
                   timeoutMs);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // A filter that matches no test also exits with 0, so the count of passed tests is checked as
    // well.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull()) << run.output;
}

bool ShowsRedUnderline(QWidget* widget) {
    const QImage painted = widget->grab().toImage();
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (painted.pixel(x, y) == QColor(Qt::red).rgb()) return true;
    return false;
}

bool ProcessEventsFor(int ms) {
    // The condition never holds, so events are processed for the full time and the timeout is the
    // normal end.
    ProcessEventsUntil([] { return false; }, ms);
    return true;
}

ScriptedDialogService& ScriptedDialogService::Install() {
    auto service = std::make_unique<ScriptedDialogService>();
    // The reference is taken before the move, after which the local pointer is empty.
    ScriptedDialogService& installed = *service;
    CDialogService::Install(std::move(service));
    return installed;
}

int ScriptedDialogService::ShowTaskDialog(QWidget*, const TaskDialogContent& spec) {
    asked.push_back(spec.content.empty() ? spec.mainInstruction : spec.content);
    specs.push_back(spec);
    if (answers.empty()) return TaskDialogContent::kCancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedDialogService::ShowError(QWidget*, const std::string& text) { errors.push_back(text); }

void ScriptedDialogService::OpenUrl(const QUrl& url) { opened.push_back(url.toString().toStdString()); }

std::string ScriptedDialogService::NextChoice(const std::string& caption) {
    choosers.push_back(caption);
    if (chosen.empty()) return {};
    std::string choice = chosen.front();
    chosen.pop_front();
    return choice;
}

std::string ScriptedDialogService::ChooseFolder(QWidget*, const std::string& caption) {
    // The start folder counts for one chooser only: it is recorded, then cleared, so the next
    // chooser does not inherit it.
    starts.push_back(m_ChooserStart);
    m_ChooserStart.clear();
    return NextChoice(caption);
}

std::string ScriptedDialogService::ChooseOpenFile(QWidget*, const std::string& caption, const std::string& filter) {
    filters.push_back(filter);
    return NextChoice(caption);
}

std::string ScriptedDialogService::ChooseSaveFile(QWidget*, const std::string& caption, const std::string& proposedName,
                                                  const std::string& filter) {
    filters.push_back(filter);
    proposed.push_back(proposedName);
    return NextChoice(caption);
}

}  // namespace tsm::test
