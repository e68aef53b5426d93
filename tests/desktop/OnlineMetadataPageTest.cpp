// The Online Metadata page of File Properties against fake online services in the
// test's own network namespace: the default source, the cleaned title searched,
// the failure messages, stepping through matches, the sources' enabling, the
// movie database's languages, what Apply writes into the working copy, and
// "Apply All and Save" from the dialog down to the library rows, with service
// texts shown as plain text and the lookup run off the window's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <memory>
#include <thread>

#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Online/OnlineMetadataHelper.h"
#include "core/Library/Online/OnlineMetadataHelperData.h"
#include "core/Records/DBFuncsDownload.h"
#include "core/Records/DBFuncsRatingNames.h"
#include "core/Records/DBFuncsText.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Library/MediaViewFileList.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgFilePPOnlineMetadata.h"
#include "desktop/Properties/FileList.h"
#include "desktop/Properties/FilePresenter.h"
#include "desktop/Properties/OnlineHelperLookup.h"
#include "platform/os/DataFolder.h"
#include "platform/upnp/TaskManager.h"
#include "support/FakeOnlineService.h"
#include "support/LibraryFolder.h"

namespace {

// Registered while static objects are initialised, before the test runner starts, so the
// environment is set up ahead of the first test. GoogleTest takes ownership of the object; the
// constant exists only so that the call can run at namespace scope.
const auto* const kOnlineMetadataPageNetwork =
    ::testing::AddGlobalTestEnvironment(new tsm::test::PrivateNetworkEnvironment(__FILE__));

using OnlineMetadata = COnlineMetadataPresenter;
using tsm::test::FakeReply;
using tsm::test::ScriptedDialogService;

// The title the file starts with. Tests compare against it again later to show that the working
// copy was left alone.
const char* const kRawTitle = "The.Matrix.1999.1080p.BluRay.x264";

// Builds one movie reply. The title and overview are pasted in without JSON escaping, so a quote
// or a backslash in them would break the reply. The extra text goes in after the last member and
// must therefore begin with its own comma, as in ,"poster_path":"/p.png".
std::string Film(const std::string& title, const std::string& overview = "Neo wakes.", const std::string& extra = "") {
    return R"({"title":")" + title + R"(","release_date":"1999-03-31","vote_average":8.7,"overview":")" + overview +
           R"(",)"
           R"("genres":[{"name":"Action"},{"name":"Drama"}],"casts":{"cast":[{"name":"Keanu Reeves"}],"crew":[]},)"
           R"("production_companies":[{"name":"Warner"}],)"
           R"("releases":{"countries":[{"iso_3166_1":"US","certification":"R"}]})" +
           extra + "}";
}

// A file list with no neighbours, so stepping to another file gives null. Updates go through the
// media view's own StoreFile, which lets a test save from the sheet and then read the result back
// from the database. It keeps a reference, so the database must stay open while it is in use.
class FileRows : public IFileList {
public:
    explicit FileRows(CDB& db) : m_DB(db) {}
    CDBItemFile* GetPreviousFile(long long) override { return nullptr; }
    CDBItemFile* GetNextFile(long long) override { return nullptr; }
    void SelectFile(long long) override {}
    void UpdateFile(CDBItemFile& file) override { CMediaViewFileList::StoreFile(m_DB, file); }

private:
    CDB& m_DB;
};

class OnlinePage : public ::testing::Test {
protected:
    // The order matters. The service must be running before its address goes into the
    // configuration file, the file is written before a lookup exists, and the database row is made
    // before the presenter that shows it.
    void SetUp() override {
        TSM_REQUIRE_FAKE_SERVICE();
        ASSERT_TRUE(service.Started());
        // The download helper gives a task up after six idle readings 20 ms apart; on a
        // loaded machine the task manager may take longer than that to start one, and the
        // search would pass for a service that cannot be reached.
        CDBFuncsDownload::s_IdlePauseMs = 1000;
        tsm::test::EnsureApplication();
        dialogs = &ScriptedDialogService::Install();
        // Each test has its own service, so a base URL kept from an earlier test would name one
        // that has already ended.
        COnlineMetadataHelper::ResetBaseUrlForTests();
        // The expected rating numbers are keys of this list: a certification of "R" becomes 4 and
        // "pg" becomes 2. A name that fits no entry, such as "XYZ", gives -1.
        CDBFuncsRatingNames::SetParentalRatingNames(
            {{0, "Unrated"}, {1, "G"}, {2, "PG"}, {3, "PG-13"}, {4, "R"}, {5, "NC-17"}, {6, "Adult"}, {7, "Banned"}});
        std::ofstream conf(tsm::os::GetDataFolder() + "TesmarinMedia.conf");
        for (const char* group : {"MovieDatabase", "ProductSearch", "FilmReview", "MovieDataProxy"})
            conf << "[" << group << "]\nEnabled=1\nAddress=" << service.Address() << "\n";
        // Only the product search gets a key. Its group is named again because the loop has
        // already moved on to other groups.
        conf << "[ProductSearch]\nSecretKey=secret\n";
        // Closing flushes the buffered text, so whoever reads the file next sees all of it.
        conf.close();
        tsm::test::UseLibraryFolder(data.Path());
        db = CDB::GetDB(false);
        ASSERT_TRUE(db && db->GetConnection());
        config = CDBConfig::GetDB(false, false);
        ASSERT_NE(config, nullptr);
        // Engine 2 is the movie database, the source whose search and movie paths are answered at
        // the end of this method.
        config->SetDefaultOnlineVideoEngine(2);
        config->SetTheMovieDBLanguage("");

        // These starting values differ from those in Film: rating 3 against 8.7, and 1998-02
        // against 1999-03. A field that Apply wrote can thus be told from one it left alone.
        file.Type = 11;
        file.Title = file.SortTitle = kRawTitle;
        file.Path = data.Path() + "matrix.mkv";
        file.Rating = 3;
        file.Year = 1998;
        file.Month = 2;
        const long long folder = db->InsertFolder(30, 0, 0, 19, true, "Films", "", 0, 0, 0, "");
        // The new row's ID goes back into the file object, so that a later save and the tests'
        // queries address the same row.
        file.ID = db->AddFile(&file, folder);
        ASSERT_GT(file.ID, 0);
        // The presenter receives the list and the database by reference, so both are created first
        // and must outlast it.
        rows = std::make_unique<FileRows>(*db);
        sheet = std::make_unique<CFilePresenter>(&file, *rows, *db);
        sheet->Online().SetLookup(std::make_unique<COnlineHelperLookup>(&tasks));
        sheet->ShowFile();

        // Picture addresses are built on this base: with "/t/" here, the poster "/p.png" is
        // fetched from "/t/original/p.png" of the same service.
        service.ReplyJson("/3/configuration", R"({"images":{"base_url":")" + service.Address() + R"(/t/"}})");
        service.ReplyJson("/3/search/movie", R"({"results":[{"id":11},{"id":12},{"id":13}],"total_results":3})");
        // Each movie's title is its own ID, so a test can tell from the title alone which of the
        // three matches is on show.
        for (const char* id : {"11", "12", "13"}) service.ReplyJson(std::string("/3/movie/") + id, Film(id));
    }
    // The sheet goes first because it works on the database released next. The dialog service and
    // the idle pause are shared by the whole process, so they are put back for the tests that
    // follow.
    void TearDown() override {
        sheet.reset();
        CDB::ReleaseDB(false);
        CDialogService::Install(nullptr);
        CDBFuncsDownload::s_IdlePauseMs = 20;
    }
    OnlineMetadata& Page() { return sheet->Online(); }
    OnlineMetadata::View& View() { return sheet->Online().GetView(); }
    long long Number(const std::string& sql) const { return tsm::test::Number(db->GetConnection(), sql); }
    std::string Text(const std::string& sql) const { return tsm::test::Text(db->GetConnection(), sql); }
    // Joins the names of one kind linked to the file, sorted by the query. Expected texts must
    // therefore be in sorted order with commas and no spaces; a file with no links gives an empty
    // string.
    std::string Linked(int kind) const {
        tsm::db::Statement rows(db->GetConnection(),
                                "SELECT Data FROM Metadata JOIN MetadataToFiles ON DataID=Metadata.ID WHERE FileID=?1 "
                                "AND DataType=?2 ORDER BY Data");
        rows.BindInt64(1, file.ID).BindInt(2, kind);
        std::string texts;
        while (rows.StepRow()) texts += (texts.empty() ? "" : ",") + rows.Text(0);
        return texts;
    }

    tsm::test::FakeOnlineService service;
    // The sheet's lookup holds a pointer to this manager. Being declared before the sheet, it is
    // destroyed after it.
    tsm::upnp::TaskManager tasks{4};
    tsm::test::TempDir data;
    ScriptedDialogService* dialogs = nullptr;
    CDB* db = nullptr;
    CDBConfig* config = nullptr;
    // The sheet is given the address of this object, so it has to live as long as the sheet does.
    CDBItemFile file;
    std::unique_ptr<FileRows> rows;
    std::unique_ptr<CFilePresenter> sheet;
};

TEST_F(OnlinePage, DefaultSourceAndTheCleanedTitleSearched) {
    // The Defaults page stores 0 IMDB, 1 Rotten Tomatoes, 2 TheMovieDB: engine e is list index e + 1.
    const std::pair<int, int> engines[] = {{0, OnlineMetadata::kIMDB},
                                           {1, OnlineMetadata::kRottenTomatoes},
                                           {2, OnlineMetadata::kTheMovieDB},
                                           {3, OnlineMetadata::kIMDB},
                                           {-1, OnlineMetadata::kIMDB}};
    // Engines 3 and -1 lie outside the stored range and fall back to the first source instead of
    // giving an index that is not in the list.
    for (const auto& [engine, index] : engines) {
        SCOPED_TRACE(engine);
        config->SetDefaultOnlineVideoEngine(engine);
        Page().Populate();
        EXPECT_EQ(View().source, index);
    }
    config->SetDefaultOnlineVideoEngine(2);
    Page().Populate();
    const std::string clean = CDBFuncsText::GetCleanTitle(kRawTitle);
    EXPECT_EQ(View().searchTitle, clean);
    EXPECT_EQ(clean.find("1080p"), std::string::npos);
    // The slider stands one above the rating: the file's rating of 3 gives position 4.
    EXPECT_EQ(View().sliderPos, 4);
    EXPECT_EQ(View().status, "Press the Search button to start.");

    // The box is edited by hand here, to show that typed text is cleaned as well as the file's own
    // title. The cleaned form is written back into the box.
    View().searchTitle = "Matrix [1999] 720p";
    ASSERT_TRUE(Page().OnSearch().accepted);
    EXPECT_EQ(View().searchTitle, CDBFuncsText::GetCleanTitle("Matrix [1999] 720p"));
    bool searched = false;
    for (const auto& request : service.Requests())
        if (request.path == "/3/search/movie") {
            searched = true;
            // The view's title is read after the search, so this compares the query with the
            // cleaned text and not with what was typed.
            EXPECT_NE(request.query.find("query=" + CDBFuncsText::URLEncode(View().searchTitle)), std::string::npos);
        }
    EXPECT_TRUE(searched);
    EXPECT_EQ(View().status, "Viewing movie 1 out of 3");
    EXPECT_EQ(View().title, "11");
    EXPECT_EQ(View().date, "1999-03-31");
    // The vote of 8.7 counts as rating 8, which is slider position 9. The save test finds the same
    // 8 in the database.
    EXPECT_EQ(View().sliderPos, 9);
    EXPECT_EQ(View().mpaa, 4);  // "R"
}

TEST_F(OnlinePage, FailuresAndNothingFoundKeepWhatIsShown) {
    Page().Populate();
    ASSERT_TRUE(Page().OnSearch().accepted);
    // Steps to the second match first. If a failed search fell back to the first match or cleared
    // the page, the title "12" and the status would change and the comparisons below would notice.
    Page().OnNext();
    // A copy, not a reference, because the searches below work on the live view.
    const OnlineMetadata::View shown = View();

    struct Case {
        FakeReply reply;
        unsigned id;
        const char* content;
    };
    // An answer with no results and a failing server are told apart: the first blames the title
    // (401), the second the connection (403).
    const Case cases[] = {
        {FakeReply{200, R"({"results":[],"total_results":0})"}, 401,
         "The movie title you have specified is not found in the selected online source. Try editing the title to "
         "remove any extra characters."},
        {FakeReply{500, "busy"}, 403,
         "Could not connect to the selected online source. It's possible that the site is busy, so please try again "
         "later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        service.Reply("/3/search/movie", c.reply);
        const tsm::dialogs::OkResult refused = Page().OnSearch();
        EXPECT_EQ(refused.refusalId, c.id);
        EXPECT_EQ(refused.content, c.content);
        EXPECT_EQ(View().status, shown.status);
        EXPECT_EQ(View().title, shown.title);
        EXPECT_EQ(View().nextEnabled, shown.nextEnabled);
        EXPECT_EQ(View().applyEnabled, shown.applyEnabled);
    }
}

TEST_F(OnlinePage, SteppingThroughMatchesAndTheSourcesEnabling) {
    Page().Populate();
    EXPECT_FALSE(View().applyEnabled);
    EXPECT_FALSE(View().artworkEnabled);
    ASSERT_TRUE(Page().OnSearch().accepted);
    struct Step {
        const char* status;
        bool previous, next;
    };
    // Previous is off at the first match and Next at the last; in the middle both are on.
    const Step steps[] = {{"Viewing movie 1 out of 3", false, true},
                          {"Viewing movie 2 out of 3", true, true},
                          {"Viewing movie 3 out of 3", true, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.status);
        EXPECT_EQ(View().status, step.status);
        EXPECT_EQ(View().previousEnabled, step.previous);
        EXPECT_EQ(View().nextEnabled, step.next);
        EXPECT_TRUE(View().fieldsEnabled);
        // Runs after the checks, so each pass leaves the page ready for the next row. The third
        // call happens at match 3 and must leave it there, which the status check after the loop
        // confirms.
        Page().OnNext();  // at the last match: nowhere to go
    }
    EXPECT_EQ(View().status, "Viewing movie 3 out of 3");
    Page().OnPrevious();
    EXPECT_EQ(View().title, "12");

    // Another source chosen: no search, the enabling by that source's rule.
    const size_t requests = service.Requests().size();
    Page().OnSourceChanged(OnlineMetadata::kAmazon);
    EXPECT_EQ(service.Requests().size(), requests);
    EXPECT_FALSE(View().fieldsEnabled);

    // The product search gives artwork only.
    service.ReplyXml("/onca/xml", "<R><Items><Item><ASIN>A1</ASIN><LargeImage><URL>" + service.Address() +
                                      "/cover.png</URL></LargeImage></Item></Items></R>");
    service.ReplyBytes("/cover.png", tsm::test::MakePng(4, 6));
    Page().OnSourceChanged(OnlineMetadata::kAmazon);
    ASSERT_TRUE(Page().OnSearch().accepted);
    EXPECT_EQ(View().status, "Viewing movie 1 out of 1");
    EXPECT_FALSE(View().fieldsEnabled);
    EXPECT_TRUE(View().artworkEnabled);
    EXPECT_TRUE(View().applyEnabled);
    EXPECT_FALSE(View().artwork.empty());
    EXPECT_EQ(View().title, "12");  // only the picture comes from this source
    // Every box is ticked beforehand, so CheckAllFields has to untick those this source cannot
    // fill, not merely tick the one it can.
    View().checked.fill(true);
    Page().CheckAllFields();
    std::array<bool, OnlineMetadata::kFieldCount> artworkOnly{};
    artworkOnly[OnlineMetadata::kArtwork] = true;
    EXPECT_EQ(View().checked, artworkOnly);
    Page().OnApply();
    EXPECT_EQ(sheet->Picture().bytes, tsm::test::MakePng(4, 6));
    // The page still shows "12" as the title, but since its box is not ticked the working copy
    // keeps its own.
    EXPECT_EQ(sheet->General().title, kRawTitle);

    // A rebuild keeps the source searched last, so its matches still show.
    sheet->RebuildPages(false);
    // The configured default is still the movie database, so a rebuild that went back to the
    // default would fail here.
    EXPECT_EQ(View().source, OnlineMetadata::kAmazon);
    EXPECT_TRUE(View().applyEnabled);
}

TEST_F(OnlinePage, MovieDatabaseLanguagesInOrder) {
    // The reply depends on the query. The closing "&" makes the code match as a whole, so
    // "language=de&" does not also catch a longer one such as "de-AT". German fails here, which
    // forces the step to the next language in the setting.
    service.ReplyWhenQueryHas("/3/movie/11", "language=de&", FakeReply{500, "no"});
    service.ReplyWhenQueryHas("/3/movie/11", "language=fr&", FakeReply{200, Film("Matrice")});
    service.ReplyWhenQueryHas("/3/movie/11", "language=en&", FakeReply{200, Film("Matrix")});
    struct Case {
        const char* setting;
        const char* title;
        std::vector<std::string> asked;
    };
    // With "de,fr" the failed German request is followed by a French one, whose title is shown. An
    // empty setting asks for English alone.
    const Case cases[] = {{"de,fr", "Matrice", {"de", "fr"}}, {"", "Matrix", {"en"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A fresh lookup for each setting, so that nothing fetched under the previous one can
        // answer for this one.
        sheet->Online().SetLookup(std::make_unique<COnlineHelperLookup>(&tasks));
        config->SetTheMovieDBLanguage(c.setting);
        // Without this, the languages asked for in the previous case would be counted again.
        service.ClearRequests();
        Page().Populate();
        ASSERT_TRUE(Page().OnSearch().accepted);
        EXPECT_EQ(View().title, c.title);
        std::vector<std::string> asked;
        for (const auto& request : service.Requests()) {
            // "language=" is nine characters long, so the two letters from at + 9 are the code.
            // Only requests for movie 11, the match shown first, are collected.
            const size_t at = request.query.find("language=");
            if (request.path == "/3/movie/11" && at != std::string::npos)
                asked.push_back(request.query.substr(at + 9, 2));
        }
        EXPECT_EQ(asked, c.asked);
    }
}

// A lookup with one canned match, for what Apply does with each field.
class CannedLookup : public IOnlineLookup {
public:
    // The assignment sets the flag and returns it, so the search both got an answer and found
    // something.
    bool Search(int, const std::string&, bool& answered) override { return answered = true; }
    int Count(int) override { return 1; }
    // Hands out a pointer to the member, valid only while this lookup lives. An index other than 0
    // has no match.
    COnlineMetadataHelperData* Fetch(int, int n, bool, const std::vector<std::string>&) override {
        return n == 0 ? &match : nullptr;
    }
    COnlineMetadataHelperData match;
};

// Keeps the list's own order, so comparing the result checks the order as well as the names.
std::vector<std::string> Names(const CFileGeneralPresenter::ValueList& list) {
    std::vector<std::string> names;
    for (const auto& value : list) names.push_back(value->Data);
    return names;
}

TEST_F(OnlinePage, ApplyWritesTheCheckedFieldsIntoTheWorkingCopy) {
    struct Case {
        const char* name;
        const char* date;
        bool replace;
        bool album;
        const char* year;
        const char* month;
        std::vector<std::string> genres;
        std::vector<std::string> albums;
    };
    // A date with only a year changes nothing: year 1998 and month 2 stay. When merging, "Drama"
    // is taken as the "drama" already there, whose spelling is kept, and only "Sci-Fi" is added
    // after "Noir". Replacing leaves just the match's genres. An album from the match takes the
    // old one's place in both modes, while a match without albums leaves "Old Album" even when
    // replacing.
    const Case cases[] = {
        {"full date, replace", "2010-07-16", true, false, "2010", "7", {"Drama", "Sci-Fi"}, {"Old Album"}},
        {"year only, merge", "2010", false, false, "1998", "2", {"drama", "Noir", "Sci-Fi"}, {"Old Album"}},
        {"album, merge", "", false, true, "1998", "2", {"drama", "Noir", "Sci-Fi"}, {"Soundtrack"}},
        {"album, replace", "", true, true, "1998", "2", {"Drama", "Sci-Fi"}, {"Soundtrack"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lookup = std::make_unique<CannedLookup>();
        // Stays valid after the lookup is moved into the presenter, because the move passes on the
        // pointer and leaves the object where it is.
        COnlineMetadataHelperData& match = lookup->match;
        match.Title = "The Matrix";
        match.Date = c.date;
        match.Rating = 9;
        match.Certification = "pg";
        match.Description = "Neo wakes.";
        // The empty name is there on purpose: it must not turn up in any of the expected lists.
        for (const char* genre : {"Drama", "Sci-Fi", ""}) COnlineMetadataHelperData::AddName(match.Genres, genre);
        if (c.album) COnlineMetadataHelperData::AddName(match.Albums, "Soundtrack");
        sheet->Online().SetLookup(std::move(lookup));
        // Loads the working copy from the file again, so the 2010 applied in the first case does
        // not remain when the second expects 1998.
        sheet->ShowFile();
        CFileGeneralPresenter& general = sheet->General();
        // Lists 3 and 6 hold genres and albums. The type selector numbers the same two
        // differently, 5 and 1, so the values must not be swapped.
        general.List(3).clear();
        for (const char* genre : {"drama", "Noir"}) {
            general.OnTypeSelected(5);
            general.OnAddMetadata(genre);
        }
        general.List(6).clear();
        general.OnTypeSelected(1);
        general.OnAddMetadata("Old Album");
        general.OnTypeSelected(0);

        ASSERT_TRUE(Page().OnSearch().accepted);
        EXPECT_EQ(View().mpaa, 2);  // the first name that begins with "pg", ignoring case
        Page().CheckAllFields();
        View().replace = c.replace;
        Page().OnApply();
        EXPECT_EQ(general.title, "The Matrix");
        EXPECT_EQ(general.yearText, c.year);
        EXPECT_EQ(general.monthText, c.month);
        // Rating 9 again stands one higher on the slider.
        EXPECT_EQ(general.sliderPos, 10);
        EXPECT_EQ(general.parental, 2);
        EXPECT_EQ(general.description, "Neo wakes.");
        EXPECT_EQ(Names(general.List(3)), c.genres);
        EXPECT_EQ(Names(general.List(6)), c.albums);
        // The page starts again as after a rebuild and shows the same match.
        EXPECT_EQ(View().checked, (std::array<bool, OnlineMetadata::kFieldCount>{}));
        EXPECT_EQ(View().title, "The Matrix");
        // The search box is filled anew from the title just applied, no longer from the file's raw
        // one.
        EXPECT_EQ(View().searchTitle, "The Matrix");
    }

    // Nothing checked changes nothing; an unknown rating name gives no selection.
    auto lookup = std::make_unique<CannedLookup>();
    lookup->match.Certification = "XYZ";
    sheet->Online().SetLookup(std::move(lookup));
    sheet->ShowFile();
    ASSERT_TRUE(Page().OnSearch().accepted);
    EXPECT_EQ(View().mpaa, -1);
    Page().OnApply();
    EXPECT_EQ(sheet->General().title, kRawTitle);
    // A ticked field is written even when nothing is selected in it, so the -1 reaches the working
    // copy.
    View().checked[OnlineMetadata::kMPAA] = true;
    Page().OnApply();
    EXPECT_EQ(sheet->General().parental, -1);
}

TEST_F(OnlinePage, ApplyAllAndSaveFromTheDialogShowsServiceTextsPlainly) {
    // Both texts hold markup and the title an entity too. Comparing them unchanged further down
    // shows that they were neither rendered nor decoded on the way.
    const std::string title = "<b>Red</b> &amp; <i>Blue</i>";
    const std::string description = "<script>x</script><br>line";
    service.ReplyJson("/3/movie/11", Film(title, description, R"(,"poster_path":"/p.png")"));
    service.ReplyBytes("/t/original/p.png", tsm::test::MakePng(8, 12));
    // Slow enough that the window's own timers run while the lookup waits.
    service.Reply("/3/search/movie",
                  FakeReply{200, R"({"results":[{"id":11}],"total_results":1})", "application/json", "", 400});

    FileRows list(*db);
    CDBItemFile* shownFile = &file;
    CDlgFile dialog(shownFile, list, nullptr);
    dialog.Presenter().Online().SetLookup(std::make_unique<COnlineHelperLookup>(&tasks));
    CDlgFilePPOnlineMetadata* page = dialog.OnlinePage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Source()->currentIndex(), OnlineMetadata::kTheMovieDB);
    EXPECT_FALSE(page->ApplyButton()->isEnabled());

    bool ticked = false;
    bool waitCursor = false;
    // The click returns only when the search is over. The search reply is held back for 400 ms, so
    // this timer, due after 100 ms, can fire before then only if the window keeps handling events.
    // The cursor is read inside it because the wait cursor is gone once the click returns.
    QTimer::singleShot(100, page, [&] {
        ticked = true;
        waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    page->SearchButton()->click();
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(dialogs->asked.empty());

    EXPECT_EQ(page->TitleEdit()->text().toStdString(), title);
    // Had the text been taken as HTML, the "<br>" would have become a line break and the tags
    // would be missing.
    EXPECT_EQ(page->Description()->toPlainText().toStdString(), description);
    EXPECT_EQ(page->Status()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(page->ApplyButton()->isEnabled());
    EXPECT_FALSE(page->Artwork()->pixmap().isNull());

    // One menu choice does the whole chain: the fields are ticked, written into the working copy
    // and saved through the list into the database, where the queries below look for them.
    page->OnApplyMenu(CDlgFilePPOnlineMetadata::kApplyAllAndSave);
    const std::string id = std::to_string(file.ID);
    EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + id), title);
    EXPECT_EQ(Text("SELECT Description FROM Files WHERE ID=" + id), description);
    EXPECT_EQ(Number("SELECT Year FROM Files WHERE ID=" + id), 1999);
    EXPECT_EQ(Number("SELECT Month FROM Files WHERE ID=" + id), 3);
    EXPECT_EQ(Number("SELECT Rating FROM Files WHERE ID=" + id), 8);
    EXPECT_EQ(Number("SELECT Parental FROM Files WHERE ID=" + id), 4);
    // Kinds 3, 4 and 16 are the genres, the cast and the production companies of the reply, each
    // stored as linked names and not in the file's own row.
    EXPECT_EQ(Linked(3), "Action,Drama");
    EXPECT_EQ(Linked(4), "Keanu Reeves");
    EXPECT_EQ(Linked(16), "Warner");
    EXPECT_GT(Number("SELECT ThumbnailID FROM Files WHERE ID=" + id), 0);
    EXPECT_TRUE(dialog.Presenter().RepopulateList());
    // The page shows the match again after the save.
    EXPECT_EQ(page->Status()->text().toStdString(), "Viewing movie 1 out of 1");
    // The ticks are cleared after the save, so a second Apply would not write the same fields
    // again unasked.
    EXPECT_FALSE(page->Check(OnlineMetadata::kTitle)->isChecked());
}

}  // namespace
