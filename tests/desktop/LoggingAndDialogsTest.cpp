// Which logging a desktop run chooses and the text it configures, the task
// dialog every question goes through, and registered messages posted to windows.
#include <gtest/gtest.h>

#include <QCommandLinkButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <thread>

#include "DesktopTestSupport.h"
#include "common/RegisteredMessages.h"
#include "desktop/App/SearchPortQuestion.h"
#include "desktop/Base/DesktopLogging.h"
#include "desktop/Base/MessageBus.h"
#include "desktop/Base/StringTable.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Options/FileLocationsChecks.h"
#include "desktop/Options/TranscodingOptionsPresenter.h"
#include "desktop/Remote/DBCtrlPoint.h"
#include "desktop/Widgets/DialogService.h"
#include "desktop/Widgets/TaskDialog.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

using tsm::server::RunLogging;

// Setting 0 leaves the choice to the configured switch, while 1 and 2 decide alone: {0, true}
// gives kNormal, but {2, false} still gives kExpanded. The value 7 stands for a setting out of
// range, which ends as off when the switch is off too.
TEST(DesktopLogging, LogSettingAgainstTheConfiguredSwitch) {
    struct Case {
        int logSetting;
        bool configured;
        RunLogging expected;
    };
    const Case cases[] = {
        {0, false, RunLogging::kOff},   {0, true, RunLogging::kNormal},    {1, false, RunLogging::kNormal},
        {1, true, RunLogging::kNormal}, {2, false, RunLogging::kExpanded}, {2, true, RunLogging::kExpanded},
        {7, false, RunLogging::kOff},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsm::desktop::ChooseRunLogging(c.logSetting, c.configured), c.expected)
            << c.logSetting << " " << c.configured;
}

TEST(DesktopLogging, TheTextsNameTheDesktopsFiles) {
    EXPECT_EQ(tsm::desktop::DesktopLogConfiguration(RunLogging::kOff, "/d/Logs/", 0),
              "plist:.level=OFF;.handlers=ConsoleHandler;.ConsoleHandler.filter=25;");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The file names carry the start time, here 86400 seconds after the epoch. That is exactly one
    // day, so with the zone fixed to UTC above the stamp reads 1970-01-02-00-00-00 on every
    // machine.
    const std::string normal = tsm::desktop::DesktopLogConfiguration(RunLogging::kNormal, "/d/Logs/", 86400);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(normal.rfind("plist:.level=WARNING;TSMM.level=FINE;", 0), 0u);
    EXPECT_NE(normal.find("TSMM.FileHandler.filename=/d/Logs/TesmarinMediaLog_1970-01-02-00-00-00.txt;"),
              std::string::npos);
    EXPECT_NE(normal.find("Transcoder.FileHandler.filename=/d/Logs/TesmarinMediaTranscoder_1970-01-02-00-00-00.txt;"),
              std::string::npos);
    // The desktop must not write into the server's log file, so that name may not turn up anywhere
    // in the text.
    EXPECT_EQ(normal.find("TesmarinMediaServer"), std::string::npos);
    const std::string expanded = tsm::desktop::DesktopLogConfiguration(RunLogging::kExpanded, "/d/Logs/", 86400);
    EXPECT_EQ(expanded.rfind("plist:.level=ALL;TSMM.level=ALL;", 0), 0u);
}

// A page nothing on this desktop can open (no browser, no opener on the path) is
// logged as the failed launch it is, whether a web page or a local file.
TEST(DialogService, APageThatCannotBeOpenedIsLogged) {
    tsm::test::EnsureApplication();
    tsm::test::TempDir empty;
    // The flag is kept beside the value because qgetenv returns an empty array both for an unset
    // variable and for an empty one, and the two are restored differently.
    struct SavedVariable {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<SavedVariable> saved;
    for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER"})
        saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    // With an empty folder as the whole search path and a browser that does not exist, no opener
    // can be found and the launch has to fail.
    qputenv("PATH", QByteArray::fromStdString(empty.Path()));
    qputenv("BROWSER", QByteArray::fromStdString(empty.Path() + "no-browser"));
    qunsetenv("DEFAULT_BROWSER");
    // Takes the scripted service away, which would otherwise only record the address and never try
    // to open it.
    CDialogService::Install(nullptr);
    tsm::log::Capture log;
    for (const QUrl& url : {QUrl("http://192.168.0.1/?rsn=hm"),
                            QUrl::fromLocalFile(QString::fromStdString(empty.Path() + "page.html"))}) {
        // Cleared for each address, so that the count of 1 below belongs to this launch alone.
        log.Clear();
        CDialogService::Instance().OpenUrl(url);
        EXPECT_EQ(log.Count(tsm::log::SEVERE, "Execution error: "), 1) << url.toString().toStdString();
    }
    // The environment belongs to the whole process, so later tests would inherit the crippled
    // PATH. The check in the loop above is an EXPECT, which lets a failure still reach this point.
    for (const SavedVariable& variable : saved) {
        if (variable.set)
            qputenv(variable.name, variable.value);
        else
            qunsetenv(variable.name);
    }
}

// A line break in a button's text makes it a command link: the part before it becomes the caption,
// the rest the description. Text without a break gives an ordinary push button. The tags in the
// texts must show as typed, since titles from the library can hold such characters.
TEST(TaskDialog, CommandLinksPlainTextsAndTheChosenId) {
    tsm::test::EnsureApplication();
    TaskDialogContent spec;
    spec.mainInstruction = "<b>Remove</b> the folder?";
    spec.content = "Library title <i>x</i>";
    spec.footer = "Nothing is deleted on disk.";
    spec.buttons = {{101, "Remove\nOnly from the library"}, {102, "Keep"}};
    spec.defaultId = 102;
    CTaskDialog dialog(spec);
    auto* link = qobject_cast<QCommandLinkButton*>(dialog.Button(101));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), "Remove");
    EXPECT_EQ(link->description(), "Only from the library");
    auto* keep = qobject_cast<QPushButton*>(dialog.Button(102));
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->isDefault());
    // The content lists only 101 and 102, so this Cancel was added by the dialog itself.
    ASSERT_NE(dialog.Button(2), nullptr);
    EXPECT_EQ(dialog.Button(2)->text(), "Cancel");
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // Run does not return until the dialog ends, so the click is queued beforehand and fires once
    // the dialog's event loop is running.
    QTimer::singleShot(0, link, &QAbstractButton::click);
    EXPECT_EQ(dialog.Run(), 101);
    // The same dialog is run a second time, so the earlier answer 101 must not linger: a rejected
    // dialog reports kCancel.
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.Run(), TaskDialogContent::kCancel);
}

// When the content brings a button with the cancel id, the dialog must not add its own. The two
// captions matter: the first has different words, so an extra Cancel would stand beside it, and
// the second has the same word, so an extra one would be a twin.
TEST(TaskDialog, AButtonOfItsOwnThatCancelsIsTheOnlyCancel) {
    tsm::test::EnsureApplication();
    for (const std::string& own :
         {std::string("Don't update now\nProceed to use the current version"), std::string("Cancel")}) {
        TaskDialogContent spec;
        spec.buttons = {{101, "Download"}, {TaskDialogContent::kCancel, own}};
        CTaskDialog dialog(spec);
        int cancels = 0;
        // Counts a button once if it reads Cancel or holds the cancel id. With the own caption
        // "Cancel" both are true of the same button, which still adds only 1.
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
            cancels += button->text() == "Cancel" || button == dialog.Button(TaskDialogContent::kCancel);
        EXPECT_EQ(cancels, 1) << own;
        QTimer::singleShot(0, dialog.Button(TaskDialogContent::kCancel), &QAbstractButton::click);
        EXPECT_EQ(dialog.Run(), TaskDialogContent::kCancel) << own;
    }
}

// Yes and No are the system's words in the interface language, both from the string table.
TEST(TaskDialog, TheQuestionsYesAndNoSpeakTheInterfaceLanguage) {
    tsm::test::EnsureApplication();
    CStringTable::Instance().UsePack({{495, "Ja"}, {61930, "Nein"}});
    // The questions come from two different makers, so both have to take their captions from the
    // string table and not from fixed text.
    const TaskDialogContent questions[] = {
        tsm::dialogs::YesNoQuestion(650, 651),
        CTranscodingOptionsPresenter::DeleteQuestion(CTranscodingOptionsPresenter::kThumbnails),
    };
    for (const TaskDialogContent& question : questions) {
        CTaskDialog dialog(question);
        ASSERT_NE(dialog.Button(tsm::dialogs::kYes), nullptr) << question.mainInstruction;
        ASSERT_NE(dialog.Button(tsm::dialogs::kNo), nullptr) << question.mainInstruction;
        EXPECT_EQ(dialog.Button(tsm::dialogs::kYes)->text(), "Ja");
        EXPECT_EQ(dialog.Button(tsm::dialogs::kNo)->text(), "Nein");
    }
    // The string table is shared by the whole process; without this the tests after it would read
    // Ja and Nein.
    CStringTable::Instance().UsePack({});
}

// The program's own dialog as the user meets it: the buttons it shows, its footer,
// and whether Escape or the close box ends it. A notice with an OK of its own shows
// that OK alone and Escape closes it; a dialog that may not be cancelled stays until
// one of its buttons is pressed.
TEST(TaskDialog, EscapeAndTheCloseBoxEndOnlyADialogThatMayBeCancelled) {
    tsm::test::EnsureApplication();
    CDialogService::Install(nullptr);  // the program's own dialogs
    // What one opened dialog showed and which way of leaving ended it. Both flags stay false when
    // only pressing a button ended it.
    struct Seen {
        QStringList buttons, labels;
        bool endedByEscape = false, endedByCloseBox = false;
    };
    // Opens the dialog, presses Escape, then closes its window; one still open gets `press` clicked.
    const auto run = [](const std::function<int()>& open, int press, Seen& seen) {
        // The step goes with this call, also when no dialog shows.
        QObject step;
        // Queued before open is called, because open blocks until the dialog is gone. The step
        // then finds the dialog as the active modal widget and works on it from inside its event
        // loop.
        QTimer::singleShot(0, &step, [&seen, press] {
            QPointer<CTaskDialog> dialog = qobject_cast<CTaskDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) seen.buttons << button->text();
            for (QLabel* label : dialog->findChildren<QLabel*>()) seen.labels << label->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
            // A dialog that has ended is hidden, so visibility tells whether the key was accepted.
            seen.endedByEscape = !dialog->isVisible();
            if (!seen.endedByEscape) {
                dialog->close();
                seen.endedByCloseBox = !dialog->isVisible();
            }
            // The way out for a dialog that withstood both attempts: without this click its event
            // loop would go on and open would never return.
            if (dialog->isVisible() && dialog->Button(press)) dialog->Button(press)->click();
        });
        return open();
    };
    // Scripted service answers with which the stop procedure ends in a refusal, without touching a
    // real service. The second case and the footer check at the end both use it.
    tsm::options::StopServices unsent{[] {}, [] { return 0; }, [] { return 4; }, [] { return 2; }, [](int) {}};
    struct Case {
        const char* name;
        std::function<int()> open;
        QStringList buttons;
        bool cancellable;
        int press, answer;
    };
    const auto show = [](const TaskDialogContent& spec) {
        return CDialogService::Instance().ShowTaskDialog(nullptr, spec);
    };
    // The answer follows from how each dialog ends. The first may be cancelled, so Escape closes
    // it with kCancel and its press value is never used. The others ignore Escape and the close
    // box and return the id of the button pressed.
    const Case cases[] = {
        {"a page's refusal",
         [&] { return show(tsm::dialogs::RefusalSpec(tsm::dialogs::OkResult::Refused(386))); },
         {"OK"},
         true,
         1,
         TaskDialogContent::kCancel},
        {"the server could not be stopped",
         [&] { return show(tsm::dialogs::RefusalSpec(tsm::options::RunStopProcedure(unsent))); },
         {"OK"},
         false,
         1,
         1},
        {"the port the search cannot bind",
         [] { return tsm::desktop::AskAboutSearchPort(nullptr, 2000); },
         {"Retry the same port", "Try another port"},
         false,
         CDBCtrlPoint::kRetrySamePort,
         CDBCtrlPoint::kRetrySamePort},
        {"a question that must be answered",
         [&] { return show(tsm::dialogs::YesNoQuestion(650, 651)); },
         {"Yes", "No"},
         false,
         tsm::dialogs::kNo,
         tsm::dialogs::kNo},
    };
    for (const Case& c : cases) {
        Seen seen;
        EXPECT_EQ(run(c.open, c.press, seen), c.answer) << c.name;
        // Joined into one string, so the order of the buttons counts as well and a mismatch prints
        // the whole row.
        EXPECT_EQ(seen.buttons.join("|").toStdString(), c.buttons.join("|").toStdString()) << c.name;
        EXPECT_EQ(seen.endedByEscape, c.cancellable) << c.name;
        // Checked only for these, as the close box is not tried once Escape has ended the dialog.
        if (!c.cancellable) EXPECT_FALSE(seen.endedByCloseBox) << c.name;
    }
    // The failed stop names where to turn in its footer.
    Seen seen;
    run([&] { return show(tsm::dialogs::RefusalSpec(tsm::options::RunStopProcedure(unsent))); }, 1, seen);
    EXPECT_TRUE(seen.labels.contains("Please contact support about this with the error code."))
        << seen.labels.join("|").toStdString();
}

}  // namespace

namespace {

// Counts the folders-updated posts it receives.
class Receiver : public QObject {
public:
    int received = 0;
    bool event(QEvent* event) override {
        // The event type is handed out by the bus at run time, so it is compared here and cannot
        // be a case label.
        if (event->type() == CMessageBus::Instance().EventType(msgUpdateFolders)) {
            ++received;
            return true;
        }
        return QObject::event(event);
    }
};

// A worker thread knows a window only by the handle the bus gave out. Posting therefore stays
// possible after the window is gone: the bus no longer finds a receiver and drops the message.
TEST(RegisteredMessages, PostsFromAWorkerReachALiveWindowAndAGoneOneDropsThem) {
    tsm::test::EnsureApplication();
    CMessageBus::Instance().Install();
    auto window = std::make_unique<Receiver>();
    void* handle = CMessageBus::Instance().Register(window.get());
    std::thread worker([handle] {
        tsm::msg::PostToWindow(handle, msgUpdateFolders);
        tsm::msg::PostToWindow(handle, msgUpdateFolders);
    });
    worker.join();
    // The worker has already ended, but its posts are delivered only when this thread handles its
    // events.
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return window->received == 2; }, 60000));
    // Unregistered before it is destroyed, so that at no moment the bus holds a handle to a
    // deleted window.
    CMessageBus::Instance().Unregister(window.get());
    window.reset();
    std::thread late([handle] { tsm::msg::PostToWindow(handle, msgUpdateFolders); });
    late.join();
    // Gives a post that was wrongly kept the time to be delivered, which would touch the deleted
    // window.
    tsm::test::ProcessEventsFor(50);
    EXPECT_NE(CMessageBus::Instance().EventType(msgUpdateFolders), CMessageBus::Instance().EventType(msgWelcomeDialog));
}

}  // namespace
