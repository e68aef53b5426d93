#pragma once
// What the desktop tests share: one QApplication on the offscreen platform with
// settings in a folder of the test's own, and a dialog service that answers from
// a script and records every question and error box.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "desktop/Widgets/DialogService.h"

namespace tsm::test {

// Makes the application (offscreen, private settings folder) once per process.
void EnsureApplication();
// Runs pending events until the condition holds or the time is up.
template <typename Condition>
bool ProcessEventsUntil(Condition condition, int timeoutMs);
bool ProcessEventsFor(int ms);
// Whether the widget, as painted, shows the red wavy line of a text its pattern refuses.
bool ShowsRedUnderline(QWidget* widget);

// A scenario of the real program that saves the screen at its moment: run here
// when this is already the run under Xvfb (`variable` names the picture's path)
// or when there is no Xvfb (no picture); else run again, filtered to `filter`,
// under a virtual X server on Qt's X platform, the picture saved in the build
// folder as `picture` and checked to be there. Displays are taken from
// `firstDisplay` on, apart from those of other screenshot tests run side by side.
void RunWithScreenshot(const char* variable, const std::function<void(const std::string&)>& scenario,
                       const std::string& picture, const std::string& filter, int firstDisplay, int timeoutMs);

class ScriptedDialogService : public CDialogService {
public:
    // Installs a new scripted service and returns it (owned by the service slot).
    static ScriptedDialogService& Install();

    std::deque<int> answers;  // ids for task dialogs; Cancel when empty
    std::vector<std::string> errors;
    std::vector<std::string> asked;
    std::vector<TaskDialogContent> specs;  // every task dialog shown, whole
    std::vector<std::string> opened;       // addresses handed to the desktop
    std::deque<std::string> chosen;        // answers of the folder and file choosers; "" (cancelled) when empty
    std::vector<std::string> choosers;     // the captions of the choosers opened
    std::vector<std::string> starts;       // the folders the folder choosers opened at
    std::vector<std::string> filters;      // the filters the file choosers offered
    std::vector<std::string> proposed;     // the names the save choosers proposed

    int ShowTaskDialog(QWidget* parent, const TaskDialogContent& spec) override;
    void ShowError(QWidget* parent, const std::string& text) override;
    void OpenUrl(const QUrl& url) override;
    std::string ChooseFolder(QWidget* parent, const std::string& caption) override;
    std::string ChooseOpenFile(QWidget* parent, const std::string& caption, const std::string& filter) override;
    std::string ChooseSaveFile(QWidget* parent, const std::string& caption, const std::string& proposedName,
                               const std::string& filter) override;

private:
    std::string NextChoice(const std::string& caption);
};

}  // namespace tsm::test

#include <QCoreApplication>
#include <chrono>

namespace tsm::test {
template <typename Condition>
bool ProcessEventsUntil(Condition condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
}  // namespace tsm::test
