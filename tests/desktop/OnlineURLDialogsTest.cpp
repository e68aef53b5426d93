// Online URLs tested against a small HTTP server of the test's own, inside the
// test process's private network namespace: an ffmpeg-made MPEG-TS clip, the
// playlists that name it and a URL that accepts and never answers. The probes
// run on the real worker thread through the real FFmpeg libraries, into a
// library made through our own API.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "OnlineStreamServer.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Dialogs/DlgOnlineURL.h"
#include "desktop/Dialogs/DlgOnlineURLTest.h"
#include "desktop/Dialogs/OnlinePlaylistDownload.h"
#include "desktop/Dialogs/OnlineURLPresenter.h"
#include "desktop/Dialogs/OnlineURLTestPresenter.h"
#include "desktop/Dialogs/OnlineURLTester.h"
#include "desktop/Library/LibraryFolderCommands.h"
#include "platform/os/TempFolder.h"
#include "support/NetNamespace.h"

namespace {

// Before any test starts a thread, so that every thread lives in the new namespace.
const auto* const kOnlineURLDialogsNetwork =
    ::testing::AddGlobalTestEnvironment(new tsm::test::PrivateNetworkEnvironment(__FILE__));

std::string MakeClip(const std::string& folder) {
    const std::string path = folder + "/clip.ts";
    const tsm::test::ProcessResult made =
        tsm::test::RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error",
                               "-f",     "lavfi",    "-i",        "testsrc=size=160x120:rate=10",
                               "-f",     "lavfi",    "-i",        "sine=frequency=440:sample_rate=44100",
                               "-t",     "1",        "-c:v",      "mpeg2video",
                               "-c:a",   "mp2",      "-f",        "mpegts",
                               "-y",     path},
                              60000);
    if (made.exitCode != 0) return {};
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Shown {
    unsigned id;
    std::string content;
};

class OnlineURLDialogs : public tsm::test::FolderDialogsFixture {
protected:
    // The network check comes first, so nothing is installed or served when the test is skipped.
    // The ASSERTs stop a test early if the clip or the server is missing; otherwise an answer that
    // is meant to be unreadable could not be told from a broken setup.
    void SetUp() override {
        if (!tsm::test::InPrivateNetwork()) GTEST_SKIP() << "needs a private network namespace (root)";
        tsm::test::EnsureApplication();
        dialogs = &tsm::test::ScriptedDialogService::Install();
        tsm::test::FolderDialogsFixture::SetUp();
        clip = MakeClip(dir.Path());
        ASSERT_FALSE(clip.empty());
        ASSERT_TRUE(server.Ready());
        server.Serve("/clip.ts", {clip, "video/mp2t", ""});
        server.Serve("/clip2.ts", {clip, "video/mp2t", ""});
        // Three network entries and one local reference. The tests expect File1 and File2 to be
        // offered: one that probes and one the server does not have, so the test dialog shows both
        // a valid and an invalid row.
        server.Serve("/radio.pls", {"[playlist]\nNumberOfEntries=3\nFile1=" + server.Url("/clip.ts") +
                                        "\nFile2=" + server.Url("/missing.ts") + "\nFile3=" + server.Url("/clip2.ts") +
                                        "\n[reference]\nRef1=file:///etc/passwd\n",
                                    "audio/x-scpls", ""});
        // Body and type are empty because the third field is what matters here: it sends the
        // client on to a local file.
        server.Serve("/to-file", {"", "", "file:///etc/passwd"});
        // The first line is kMaxBytes + 1 characters long and is a playlist comment; a good URL
        // follows it. If the cap were not kept, that URL would be offered and the check that
        // nothing was offered would fail.
        server.Serve("/huge.m3u", {std::string(tsm::dialogs::COnlinePlaylistDownload::kMaxBytes + 1, '#') + "\n" +
                                       server.Url("/clip.ts") + "\n",
                                   "audio/x-mpegurl", ""});
    }

    // The real test, with messages recorded and a short limit where given.
    std::string Test(const std::string& url, CDBItemFile& record, int waits = 300) {
        // Runs the program's own TestURL with two hooks. The limit is a number of waits of a tenth
        // of a second: 300 give the usual 30 s, and the silent URL's 10 give 1 s.
        tsm::dialogs::URLTestHooks hooks;
        hooks.showError = [this](unsigned id, const std::string& content) { shown.push_back({id, content}); };
        hooks.waits = waits;
        return tsm::dialogs::TestURL(url, record, hooks);
    }
    // Gives the presenter the real probe and the real download, and replaces just the two parts
    // that need a user: the choice from a playlist and the error message. The lambdas read the
    // fixture's members when they are called, so a test may set choice after it has built the
    // presenter.
    COnlineURLPresenter::Services Services() {
        COnlineURLPresenter::Services services;
        services.testURL = [this](const std::string& url, CDBItemFile& record) { return Test(url, record); };
        services.downloadPlaylist = [this](const std::string& url) {
            ++downloads;
            return tsm::dialogs::COnlinePlaylistDownload(nullptr)(url);
        };
        // Hands back choice without checking that it is among the URLs offered, so a test can pick
        // an entry outside the list. An empty choice stands for Cancel.
        services.chooseURL = [this](const std::vector<std::string>& urls) -> std::optional<std::string> {
            offered = urls;
            if (choice.empty()) return std::nullopt;
            return choice;
        };
        services.showError = [this](unsigned id, const std::string& content) { shown.push_back({id, content}); };
        return services;
    }
    std::vector<unsigned> ShownIds() const {
        std::vector<unsigned> ids;
        for (const Shown& s : shown) ids.push_back(s.id);
        return ids;
    }

    void TearDown() override {
        CDialogService::Install(nullptr);
        tsm::test::FolderDialogsFixture::TearDown();
    }
    // First column of the first row. A missing row gives a text of its own, so that it cannot pass
    // for an empty column.
    std::string Text(const std::string& sql) const {
        tsm::db::Statement statement(db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Text(0) : "<no row>";
    }

    tsm::test::ScriptedDialogService* dialogs = nullptr;
    tsm::test::OnlineStreamServer server;
    std::string clip;
    // Both the probe's hook and the presenter's showError append here, so the order of messages
    // across the two is kept.
    std::vector<Shown> shown;
    int downloads = 0;
    // The list from the latest choice. No test clears it, so an empty list means that nothing was
    // offered since the test began.
    std::vector<std::string> offered;
    std::string choice;
};

TEST_F(OnlineURLDialogs, AClipEnablesTheFieldsAndTwoTestsStoreOneSetOfStreams) {
    CDBItemFile record;
    COnlineURLPresenter presenter(&record, db, Services());
    EXPECT_FALSE(presenter.GetView().fieldsEnabled);
    const std::string url = server.Url("/clip.ts");
    presenter.OnChangeURL(url.substr(7));  // typed without the scheme
    EXPECT_EQ(presenter.GetView().url, url);
    presenter.OnTestURL();
    EXPECT_TRUE(presenter.GetView().fieldsEnabled);
    EXPECT_EQ(record.Type, 11);
    EXPECT_EQ(downloads, 0) << "a stream that probes needs no download";
    // The second test runs on the same record, so its streams must replace the first test's.
    // Appended, they would give two video and two audio streams here and four rows in FileStreams
    // below.
    presenter.OnTestURL();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(record.VideoStreams.size(), 1u);
    EXPECT_EQ(record.AudioStreams.size(), 1u);

    presenter.OnTitleEdited("Test Card");
    ASSERT_TRUE(presenter.OnOK().accepted);
    const long long id = db->AddFile(&record, 0);
    ASSERT_GT(id, 0);
    const std::string row = " FROM Files WHERE ID=" + std::to_string(id);
    // The probe left type 11 in the record, yet the row holds 50 with subtype 18: the stored type
    // is set on the way through OnOK and AddFile, not by the test of the URL.
    EXPECT_EQ(Number("SELECT Type" + row), 50);
    EXPECT_EQ(Number("SELECT Subtype" + row), 18);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FileStreams WHERE FileID=" + std::to_string(id)), 2)
        << "two tests, one set of streams";
}

TEST_F(OnlineURLDialogs, APlaylistOffersItsNetworkEntriesAndTheChosenOneIsTestedAgain) {
    CDBItemFile record;
    COnlineURLPresenter presenter(&record, db, Services());
    presenter.OnChangeURL(server.Url("/radio.pls"));
    choice = server.Url("/clip2.ts");
    presenter.OnTestURL();
    EXPECT_EQ(offered, (std::vector<std::string>{server.Url("/clip.ts"), server.Url("/missing.ts")}))
        << "file1 and file2; the file: reference is never offered";
    EXPECT_EQ(record.Type, 11);
    EXPECT_EQ(presenter.GetView().url, choice);
    EXPECT_TRUE(presenter.GetView().fieldsEnabled);
    EXPECT_TRUE(shown.empty());
    // The playlist is downloaded into the temp folder under a name that starts with td_.
    // rfind(..., 0) looks at position 0 only, so it returns 0 exactly for such names. Any td_ file
    // in that folder fails the check, whoever made it.
    for (const auto& entry : std::filesystem::directory_iterator(tsm::os::TempFolder::Path()))
        EXPECT_NE(entry.path().filename().string().rfind("td_", 0), 0u) << entry.path() << " was left behind";

    // Cancel in the test dialog: nothing enabled, no message, the record as it was.
    CDBItemFile other;
    // A second record and presenter, so that the type and the enabled fields left by the
    // successful test cannot hide a change made by the cancelled one.
    COnlineURLPresenter cancelled(&other, db, Services());
    cancelled.OnChangeURL(server.Url("/radio.pls"));
    choice.clear();
    shown.clear();
    cancelled.OnTestURL();
    EXPECT_FALSE(cancelled.GetView().fieldsEnabled);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(other.Type, 0);
    EXPECT_EQ(cancelled.GetView().url, server.Url("/radio.pls"));
}

TEST_F(OnlineURLDialogs, ShortAndHostileAnswersEndAsUnreadable) {
    struct Case {
        std::string typed;
        std::vector<unsigned> messages;
    };
    const Case cases[] = {
        {"abc", {423, 424}},               // too short, then nothing to download
        {server.Url("/to-file"), {424}},   // a redirect to a local file is not followed
        {server.Url("/huge.m3u"), {424}},  // an answer above the cap is refused
        {server.Url("/missing.ts"), {424}},
        {"file://" + dir.Path() + "/clip.ts", {424}},  // a probe opens network protocols only
    };
    for (const Case& c : cases) {
        CDBItemFile record;
        record.Type = 0;
        COnlineURLPresenter presenter(&record, db, Services());
        presenter.OnChangeURL(c.typed);
        // Cleared after the URL is set, so just the messages of the test itself count. The offered
        // list is left as it is: an offer in one case would also fail the cases after it.
        shown.clear();
        presenter.OnTestURL();
        EXPECT_EQ(ShownIds(), c.messages) << c.typed;
        EXPECT_FALSE(presenter.GetView().fieldsEnabled) << c.typed;
        EXPECT_TRUE(offered.empty()) << c.typed;
        EXPECT_EQ(record.Type, 0) << c.typed;
    }
}

TEST_F(OnlineURLDialogs, ASilentURLIsGivenUpAtTheDeadlineAndThePassGoesOn) {
    const std::string silent = server.Url("/silent");
    // The clip listed without its scheme comes back as listed.
    const std::string listed = server.Url("/clip.ts").substr(7);
    // Four strings, three rows. The silent URL stands between two good ones, so the last row shows
    // that the pass goes on after a probe was given up.
    COnlineURLTestPresenter presenter({listed, "", silent, server.Url("/clip2.ts")});
    ASSERT_EQ(presenter.Rows().size(), 3u) << "an empty string gives no row";

    std::vector<std::string> seen;  // the silent row's texts as they were shown
    std::vector<std::string> order;
    const auto started = std::chrono::steady_clock::now();
    // The first callback tests one URL and the second is told which row has changed. Row 1 must be
    // reported twice, once when its test starts and once when it ends; the text is copied at each
    // call because the row itself is overwritten.
    presenter.TestURLs(
        [&](const std::string& url, CDBItemFile& record) {
            order.push_back(url);
            // A deadline of 1 s instead of 30 for the silent one.
            return Test(url, record, url == silent ? 10 : 300);
        },
        [&](int row) {
            if (row == 1) seen.push_back(presenter.Rows()[1].statusText);
        });
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(order, (std::vector<std::string>{listed, silent, server.Url("/clip2.ts")}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Testing...", "Invalid"}));
    ASSERT_EQ(shown.size(), 1u) << shown.back().id << " " << shown.back().content;
    // A probe that runs out of time has its own message, 723 with the URL, unlike the 424 of an
    // answer that cannot be read.
    EXPECT_EQ(shown[0].id, 723u);
    EXPECT_EQ(shown[0].content, silent);
    // Its deadline, not the usual 30 s: a bound that leaves a loaded machine room.
    EXPECT_LT(took, std::chrono::seconds(20)) << "the silent probe ended at its deadline";
    // Giving up does not mean that the probe's connection is closed at that moment, so this waits
    // for the server to see it go.
    EXPECT_TRUE(tsm::test::ProcessEventsUntil([&] { return server.SilentOpen() == 0; }, 60000))
        << "the given-up probe left its connection open";

    const auto& rows = presenter.Rows();
    EXPECT_EQ(rows[0].status, COnlineURLTestPresenter::kValid);
    EXPECT_EQ(rows[1].status, COnlineURLTestPresenter::kInvalid);
    EXPECT_EQ(rows[2].status, COnlineURLTestPresenter::kValid);
    // Selecting an invalid row, or no row (-1), leaves OK disabled, and OnOK refuses by itself as
    // well, without relying on the button.
    presenter.OnSelectionChanged(1);
    EXPECT_FALSE(presenter.OkEnabled());
    EXPECT_FALSE(presenter.OnOK());
    presenter.OnSelectionChanged(-1);
    EXPECT_FALSE(presenter.OkEnabled());
    presenter.OnSelectionChanged(0);
    EXPECT_TRUE(presenter.OkEnabled());
    EXPECT_TRUE(presenter.OnOK());
    // The choice is the text as it was listed, without the scheme, although the probe needed the
    // full URL.
    EXPECT_EQ(presenter.ChosenURL(), listed);
}

TEST_F(OnlineURLDialogs, OkRefusesAURLAnotherFileHasAndAChangedURLIsStored) {
    CDBItemFile stored;
    stored.Type = 50;
    stored.Subtype = 18;
    stored.Path = server.Url("/clip.ts");
    stored.Title = "Stored";
    const long long storedID = db->AddFile(&stored, 0);
    ASSERT_GT(storedID, 0);

    // A new URL that a file has: 422 with the URL; the record untouched.
    CDBItemFile record;
    COnlineURLPresenter presenter(&record, db, Services());
    presenter.OnChangeURL(server.Url("/clip.ts"));
    presenter.OnTestURL();
    const tsm::dialogs::OkResult refused = presenter.OnOK();
    EXPECT_EQ(refused.refusalId, 422u);
    EXPECT_EQ(refused.content, server.Url("/clip.ts"));
    // OnOK looks for another file with the same URL before it writes to the record, so a refusal
    // leaves the path empty.
    EXPECT_TRUE(record.Path.empty());

    // The stored stream moved to another URL in its dialog, tested and confirmed:
    // the row holds the new URL.
    CDBItemFile other;
    other.Type = 50;
    other.Path = server.Url("/clip2.ts");
    other.Title = "Other";
    ASSERT_GT(db->AddFile(&other, 0), 0);
    std::unique_ptr<CDBItemFile> edited;
    ASSERT_TRUE(db->GetItemFile(server.Url("/clip.ts"), edited) && edited);
    CLibraryFolderCommands commands(nullptr, CLibraryThreads{});
    // The query makes this a URL that no row holds, while the content is the same clip. It has to
    // be served separately under its full path with the query.
    const std::string moved = server.Url("/clip.ts") + "?moved";
    server.Serve("/clip.ts?moved", {clip, "video/mp2t", ""});
    // Both steps act on one dialog: the refusal at the end of the first leaves it open, and the
    // second goes on from there with a free URL.
    tsm::test::ModalScript script({
        [&](QWidget* dialog) {
            auto* online = static_cast<CDlgOnlineURL*>(dialog);
            EXPECT_TRUE(online->TitleEdit()->isEnabled()) << "an existing stream starts enabled";
            online->URLEdit()->setText(QString::fromStdString(other.Path));
            // In Qt, setText emits textChanged but not textEdited, which stands for typing. The
            // tests emit it by hand so that the dialog reacts as it would to a user.
            emit online->URLEdit()->textEdited(online->URLEdit()->text());
            // A changed URL takes OK away until it has been tested, even for a stream that started
            // with its fields enabled.
            EXPECT_FALSE(online->Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
            online->TestButton()->click();
            tsm::test::PressOK(dialog);  // another file's URL: refused, the dialog stays
        },
        [&](QWidget* dialog) {
            auto* online = static_cast<CDlgOnlineURL*>(dialog);
            online->URLEdit()->setText(QString::fromStdString(moved));
            emit online->URLEdit()->textEdited(online->URLEdit()->text());
            online->TestButton()->click();
            tsm::test::PressOK(dialog);
        },
    });
    EXPECT_TRUE(commands.OnFileProperties(*edited));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{other.Path})) << "422 with the other file's URL, once";
    // Read by the old ID, so the edit must have changed the existing row and not added a new one.
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(storedID)), moved);
}

TEST_F(OnlineURLDialogs, AddOnlineURLStoresTheStreamAndSaysTheLibraryChanged) {
    // Atomic because the watcher's callback may count on another thread while this one polls the
    // value.
    std::atomic<int> libraryChanged{0};
    // Declared after the counter that its callback holds by reference, so the watcher is destroyed
    // first even when a failed ASSERT returns early.
    auto watcher = std::make_unique<CThreadWatchMutex>(
        false,
        [&](uint32_t index) {
            if (index == 7) ++libraryChanged;
            return 0;
        },
        nullptr, nullptr, nullptr);
    ASSERT_EQ(watcher->Start(), 0);
    const long long folder = db->InsertFolder(30, 0, 0, 0, true, "Radio", "", 0, 0, 0, "");
    CLibraryFolderCommands commands(nullptr, CLibraryThreads{});
    tsm::test::ModalScript script({[&](QWidget* dialog) {
        auto* online = static_cast<CDlgOnlineURL*>(dialog);
        online->URLEdit()->setText(QString::fromStdString(server.Url("/clip.ts")));
        emit online->URLEdit()->textEdited(online->URLEdit()->text());
        online->TestButton()->click();
        tsm::test::PressOK(dialog);
    }});
    const long long id = commands.OnAddOnlineURL(folder);
    ASSERT_GT(id, 0);
    // The change is signalled through the watcher and may arrive after OnAddOnlineURL has
    // returned, so the test waits for it and does not read the counter once.
    EXPECT_TRUE(tsm::test::ProcessEventsUntil([&] { return libraryChanged > 0; }, 60000));
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(id) +
                     " AND FolderID=" + std::to_string(folder)),
              1);
    // The script typed no title, and the row still gets a placeholder instead of an empty text.
    EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(id)), "<Untitled>");
    CThreadWatchMutex::TriggerMutex(0);
    watcher.reset();
}

TEST_F(OnlineURLDialogs, TheTestDialogListsAPlaylistAndGivesBackTheChoice) {
    CDBItemFile record;
    CDlgOnlineURL dialog(&record, nullptr);
    // The script must exist before the Test button is clicked further down: that click opens the
    // modal dialog and returns when the script has closed it.
    tsm::test::ModalScript script({[&](QWidget* modal) {
        auto* test = static_cast<CDlgOnlineURLTest*>(modal);
        ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return test->Tested(); }, 60000));
        ASSERT_EQ(test->Report()->topLevelItemCount(), 2);
        EXPECT_EQ(test->Report()->topLevelItem(0)->text(1), "Valid");
        EXPECT_EQ(test->Report()->topLevelItem(1)->text(1), "Invalid");
        // A click on the Status header sorts by it, a second the other way round; the URL's does not.
        QHeaderView* header = test->Report()->header();
        const auto click = [&](int column) {
            // Sent to the header's viewport, which is the widget that receives a header's mouse
            // events, at the middle of the section and so away from the edges that resize it.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                     header->height() / 2));
        };
        const auto statuses = [&] {
            return std::vector<QString>{test->Report()->topLevelItem(0)->text(1),
                                        test->Report()->topLevelItem(1)->text(1)};
        };
        // The rows start as Valid, Invalid. The first click on Status sorts upwards, which puts
        // Invalid first, the click on the URL header changes nothing, and the next one on Status
        // turns the order round. A third, below, puts Invalid back on top for the selection
        // checks.
        click(1);
        EXPECT_EQ(statuses(), (std::vector<QString>{"Invalid", "Valid"}));
        click(0);
        EXPECT_EQ(statuses(), (std::vector<QString>{"Invalid", "Valid"}));
        click(1);
        EXPECT_EQ(statuses(), (std::vector<QString>{"Valid", "Invalid"}));
        click(1);
        // Sorted, each row still answers for its own URL.
        test->Report()->setCurrentItem(test->Report()->topLevelItem(0));
        EXPECT_FALSE(test->OkButton()->isEnabled());
        test->Report()->setCurrentItem(test->Report()->topLevelItem(1));
        // Kept in a variable because a click on a disabled button does nothing: the modal dialog
        // would stay open and the test would hang. If the row is not valid, the dialog is rejected
        // instead.
        const bool valid = test->OkButton()->isEnabled();
        EXPECT_TRUE(valid);
        if (valid)
            test->OkButton()->click();
        else
            test->reject();
    }});
    dialog.URLEdit()->setText(QString::fromStdString(server.Url("/radio.pls")));
    emit dialog.URLEdit()->textEdited(dialog.URLEdit()->text());
    dialog.TestButton()->click();
    EXPECT_TRUE(script.Done());
    // The field now holds the entry chosen in the test dialog, not the playlist's URL that was
    // typed.
    EXPECT_EQ(dialog.URLEdit()->text().toStdString(), server.Url("/clip.ts"));
    EXPECT_TRUE(dialog.TitleEdit()->isEnabled());
    EXPECT_EQ(record.Type, 11);
}

}  // namespace
