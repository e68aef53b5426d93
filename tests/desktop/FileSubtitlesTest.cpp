// The Subtitles page of a video's properties on ffmpeg-made files: an MKV with a
// subtitle stream and a CP1251 .srt beside it, another video without either. The
// stream and track rows are checked in the library; the preview's code page and
// scroll position in the real page.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Companions/ThreadProcessSubtitlesExternal.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRecords.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgFilePPSubtitles.h"
#include "desktop/Properties/FileList.h"
#include "desktop/Properties/FilePresenter.h"
#include "desktop/Properties/SubtitleItemText.h"
#include "desktop/Widgets/MyComboBox.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringConverter.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using tsm::test::ScriptedDialogService;
// Button ids a dialog answer can carry. Yes and No are queued in dialogs->answers for the delete
// questions; kDiscard is returned straight from the asker given to Walk.
constexpr int kFileSubtitlesYes = 6, kNo = 7, kDiscard = 102;
const std::string kHello = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"

// Builds one cue per second, each half a second long, with its number after the text so that a
// test can look for one certain cue. Cue 7 of "Hi" is "7", "00:00:07,000 --> 00:00:07,500", "Hi 7"
// and a blank line: four lines a cue.
std::string Srt(const std::string& text, int cues) {
    std::string srt;
    for (int i = 1; i <= cues; ++i)
        srt += std::to_string(i) + "\n00:00:" + (i < 10 ? "0" : "") + std::to_string(i) +
               ",000 --> 00:00:" + (i < 10 ? "0" : "") + std::to_string(i) + ",500\n" + text + " " + std::to_string(i) +
               "\n\n";
    return srt;
}

// The length handed back counts the closing zero, hence length - 1. The bytes are copied into the
// string while the converter is still alive.
std::string Cp1251(const std::string& utf8) {
    CStringConverter converter;
    int length = 0;
    const char* bytes = converter.ToMultiByte(utf8, 1251, &length);
    return std::string(bytes, static_cast<size_t>(length - 1));
}

// Binary mode keeps line ends and CP1251 bytes as given. The temporary stream closes at the end of
// the statement, so the file is complete before ffmpeg or the library opens it.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The list the dialog walks: the library's records in a row.
class WalkList : public IFileList {
public:
    // The pointer stays owned by rows; an unknown id gives null.
    CDBItemFile* At(long long id) {
        for (auto& row : rows)
            if (row->ID == id) return row.get();
        return nullptr;
    }
    CDBItemFile* GetPreviousFile(long long id) override { return Step(id, -1); }
    CDBItemFile* GetNextFile(long long id) override { return Step(id, 1); }
    // Selection and updates are ignored, since the tests read results from the dialog and the
    // database instead.
    void SelectFile(long long) override {}
    void UpdateFile(CDBItemFile&) override {}
    // Owns the records in walking order: movie first, then clip. The dialog works on these very
    // objects, so they must outlive it.
    std::vector<std::unique_ptr<CDBItemFile>> rows;

private:
    CDBItemFile* Step(long long id, int step) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->ID == id) {
                // A step of -1 becomes the largest size_t. From row 1 the sum wraps round to 0;
                // from row 0 it stays huge and fails the size check, so one comparison covers both
                // ends of the list.
                const size_t next = i + static_cast<size_t>(step);
                return next < rows.size() ? rows[next].get() : nullptr;
            }
        return nullptr;
    }
};

// Encodes the two videos once for the suite, then gives each test its own library folder and its
// own copies, so that deleting and reloading in one test cannot show in another. Tests open a
// presenter or the real dialog on a record from the list, act on the page, and compare the page,
// the loaded record and the database rows.
class FileSubtitles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        made = new tsm::test::TempDir;
        const std::string srt = made->Path() + "/embedded.srt";
        // This text ends up inside movie.mkv. It stays in the suite's folder and is not copied
        // beside the videos, so a search for external tracks meets movie.srt alone.
        Write(srt, Srt("Embedded line", 40));
        for (const auto& [name, input] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"movie.mkv",
                  {"-i", srt, "-map", "0:v", "-map", "1", "-c:s", "srt", "-metadata:s:s:0", "language=ger"}},
                 {"clip.mkv", {"-map", "0:v"}}}) {
            // The generated picture is input 0, which makes the .srt added for movie.mkv input 1;
            // that is why its maps are "0:v" and "1". At 5 frames a second for 2 seconds there are
            // just 10 small frames to encode.
            std::vector<std::string> argv{"ffmpeg", "-nostdin", "-loglevel", "error",
                                          "-f",     "lavfi",    "-i",        "testsrc=size=64x48:rate=5:duration=2"};
            argv.insert(argv.end(), input.begin(), input.end());
            // Output options follow all inputs and the file name comes last, because ffmpeg
            // applies options to the next file named.
            argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-y", made->Path() + "/" + name});
            ASSERT_EQ(tsm::test::RunProcess(argv, 60000).exitCode, 0) << name;
        }
    }
    static void TearDownTestSuite() {
        delete made;
        made = nullptr;
    }
    // Order matters: the application, the scripted dialogs and the test's library folder are in
    // place before the first GetDB. A failed ASSERT here skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        tsm::test::EnsureApplication();
        dialogs = &ScriptedDialogService::Install();
        tsm::test::UseLibraryFolder(data.Path());
        db = CDB::GetDB(false);
        ASSERT_TRUE(db && db->GetConnection());
        // Lets the library read the CP1251 movie.srt. Tests that want the preview to start out
        // unreadable set this back to 0 before they open the page.
        CDBConfig::GetDB(false, false)->SetDefaultCodepage(1251);
        CThreadProcessSubtitlesExternal::Register();
        // A conversion that hangs fails the test in CI time, not after two minutes.
        CDBFuncs::s_WaitLimitMs = 20000;
        for (const char* name : {"movie.mkv", "clip.mkv"}) fs::copy_file(made->Path() + "/" + name, Media(name));
        // Shares its stem with movie.mkv, which makes it that video's companion; clip.mkv gets
        // none.
        Write(Media("movie.srt"), Cp1251(Srt(kHello, 40)));
        const long long folder = db->InsertFolder(32, 0, 0, 0, true, "Media", "", 4, 0, 0, media.Path());
        for (const char* name : {"movie.mkv", "clip.mkv"}) {
            int type = 0;
            long long duration = 0;
            // Adding a file already fills its stream rows, as the first test sees, but does not
            // yet list movie.srt: that takes a reload of the external tracks.
            const long long id =
                db->AddFile(Media(name), folder, nullptr, nullptr, type, duration, CDBUpdateFolderSettings());
            ASSERT_GT(id, 0) << name;
            std::unique_ptr<CDBItemFile> file;
            ASSERT_TRUE(db->GetItemFile(id, file) && file);
            list.rows.push_back(std::move(file));
        }
        movie = list.rows[0]->ID;
        clip = list.rows[1]->ID;
    }
    void TearDown() override {
        CDBFuncs::s_WaitLimitMs = 120000;
        // The records go before the databases are released, and the wait limit is put back because
        // it is static and would carry over into other tests.
        list.rows.clear();
        CDB::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        CDialogService::Install(nullptr);
    }
    // Normalized because the tests compare this string character by character with the path stored
    // in the database.
    std::string Media(const std::string& name) const { return (fs::path(media.Path()) / name).lexically_normal(); }
    std::string Text(const std::string& sql) const {
        tsm::db::Statement statement(db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Text(0) : "<no row>";
    }
    // A table's rows of the movie, columns joined by "|", rows by ",".
    std::string Rows(const std::string& columns, const std::string& table, const std::string& where = "1") const {
        // The default condition "1" is true for each row, so the "AND" can stay in place. Ordering
        // by ID gives the order of insertion.
        tsm::db::Statement rows(db->GetConnection(), ("SELECT " + columns + " FROM " + table + " WHERE FileID=" +
                                                      std::to_string(movie) + " AND " + where + " ORDER BY ID")
                                                         .c_str());
        std::string text;
        while (rows.StepRow()) {
            text += text.empty() ? "" : ",";
            // An empty column still gets its separator: a stream without a description reads
            // "subrip|ger|". Two one-column rows read "rus,eng", and no rows give an empty string.
            for (int i = 0; i < rows.ColumnCount(); ++i) text += (i ? "|" : "") + rows.Text(i);
        }
        return text;
    }
    // Rows of this type are the ones the page lists as embedded subtitles; the video stream is
    // left out.
    std::string Streams() const { return Rows("Codec, StreamLanguage, Description", "FileStreams", "Type=14"); }
    // Copies by the stored length, not up to a zero byte, so the comparison is exact. A deleted
    // track gives an empty string.
    std::string TrackBytes(long long id) const {
        std::unique_ptr<CDBSubtitle> track;
        db->GetSubtitle(id, track);
        return track ? std::string(track->SubtitleData.get(), static_cast<size_t>(track->SubtitleDataLength)) : "";
    }
    // Sends the presenter's questions to the scripted dialogs, which record each one in specs and
    // take the next entry of answers.
    tsm::dialogs::Ask Ask() {
        return [this](const TaskDialogContent& spec) { return dialogs->ShowTaskDialog(nullptr, spec); };
    }
    // The presenter keeps working with the fixture's list and database, so it must be gone before
    // TearDown; the tests hold it in a local variable. The id has to be one of the list's.
    std::unique_ptr<CFilePresenter> Open(long long id) {
        auto presenter = std::make_unique<CFilePresenter>(list.At(id), list, *db);
        presenter->ShowFile();
        return presenter;
    }
    static std::vector<std::string> Texts(const std::vector<CFileSubtitlesPresenter::Item>& items) {
        std::vector<std::string> texts;
        for (const auto& item : items) texts.push_back(item.text);
        return texts;
    }

    static tsm::test::TempDir* made;
    tsm::test::TempDir data, media;
    ScriptedDialogService* dialogs = nullptr;
    CDB* db = nullptr;
    WalkList list;
    long long movie = 0, clip = 0;
};
tsm::test::TempDir* FileSubtitles::made = nullptr;

TEST(FileSubtitleTexts, ItemTextsAndTheLanguageRule) {
    // An empty language drops its brackets. The two entries with a bare name show no file, while
    // those with a full path show its last part.
    const struct {
        int type;
        const char* path;
        const char* language;
        const char* text;
    } tracks[] = {
        {1, "/films/subs/movie.srt", "eng", "SRT (eng) - movie.srt"},
        {64, "movie.ass", "", "ASS"},
        {64, "12_3", "ger", "ASS (ger)"},
        {512, "/films/movie.idx", "", "IDX - movie.idx"},
    };
    for (const auto& c : tracks) {
        CDBSubtitle track;
        track.SubtitleType = c.type;
        track.SubtitleFile = c.path;
        track.SubtitleLanguage = c.language;
        EXPECT_EQ(CSubtitleItemText::External(track), c.text) << c.path;
    }
    CDBStream stream;
    stream.Codec = "subrip";
    // The space after the codec stays even when neither language nor description follows.
    EXPECT_EQ(CSubtitleItemText::Embedded(stream), "subrip ");
    stream.StreamLanguage = "ger";
    stream.Description = "Forced";
    EXPECT_EQ(CSubtitleItemText::Embedded(stream), "subrip (ger) - Forced");

    // Accepted is an empty code or exactly three lowercase letters. The refused ones each break
    // one part of that: length, case, a digit, or a leading space that is not trimmed.
    for (const char* accepted : {"eng", ""})
        EXPECT_TRUE(CFileSubtitlesPresenter::LanguageAccepted(accepted)) << accepted;
    for (const char* refused : {"en", "ENG", "engl", "e1g", " eng"})
        EXPECT_FALSE(CFileSubtitlesPresenter::LanguageAccepted(refused)) << refused;
}

TEST_F(FileSubtitles, EmbeddedStreamsAreUpdatedDeletedAndReloadedInTheLibrary) {
    ASSERT_EQ(Streams(), "subrip|ger|");
    auto dialog = Open(movie);
    CFileSubtitlesPresenter& page = dialog->Subtitles();
    ASSERT_EQ(Texts(page.Embedded()), std::vector<std::string>{"subrip (ger)"});
    EXPECT_TRUE(page.EmbeddedButtonsEnabled());
    EXPECT_EQ(page.streamLanguage, "ger");

    // A refused language stores nothing and changes nothing.
    for (const char* refused : {"en", "ENG", "engl"}) {
        // Setting the field stands in for typing; the update reads it from there.
        page.streamLanguage = refused;
        const auto result = page.OnUpdateEmbedded();
        EXPECT_EQ(result.refusalId, 298u) << refused;
        EXPECT_NE(result.content.find("three-letter language codes"), std::string::npos);
    }
    EXPECT_EQ(Streams(), "subrip|ger|");
    EXPECT_FALSE(dialog->HasChanges());

    // Both kinds of quote must come back unchanged, which a value pasted into quoted SQL text
    // would not survive.
    page.description = "Director's \"cut\"";
    page.streamLanguage = "eng";
    ASSERT_TRUE(page.OnUpdateEmbedded().accepted);
    // An accepted update has to reach three places: the table, the item's text in the list and the
    // record the dialog holds.
    EXPECT_EQ(Streams(), "subrip|eng|Director's \"cut\"");
    EXPECT_EQ(Texts(page.Embedded()), std::vector<std::string>{"subrip (eng) - Director's \"cut\""});
    EXPECT_EQ(dialog->File()->SubtitleStreams.front()->StreamLanguage, "eng");
    EXPECT_TRUE(dialog->HasChanges());

    // Delete asks with the item's text; No keeps the stream.
    dialogs->answers = {kNo, kFileSubtitlesYes};
    page.OnDeleteEmbedded(Ask());
    ASSERT_EQ(dialogs->specs.size(), 1u);
    EXPECT_EQ(dialogs->specs[0].mainInstruction, "Are you sure you wish to delete selected subtitle:");
    EXPECT_EQ(dialogs->specs[0].content, "subrip (eng) - Director's \"cut\"");
    EXPECT_EQ(Streams(), "subrip|eng|Director's \"cut\"");
    page.OnDeleteEmbedded(Ask());
    EXPECT_EQ(Streams(), "");
    EXPECT_TRUE(page.Embedded().empty());
    EXPECT_TRUE(dialog->File()->SubtitleStreams.empty());
    EXPECT_FALSE(page.EmbeddedEnabled());
    EXPECT_FALSE(page.EmbeddedButtonsEnabled());

    // Reload reads the stream from the file again, with its converted track.
    page.OnReloadEmbedded();
    // The language is "ger" again and the description is empty: the earlier edits went to the
    // library and not into the video, so a reload loses them.
    EXPECT_EQ(Streams(), "subrip|ger|");
    EXPECT_EQ(Texts(page.Embedded()), std::vector<std::string>{"subrip (ger)"});
    EXPECT_EQ(dialog->File()->SubtitleStreams.size(), 1u);
    // The converted track is named by the file's ID and "_1" and is stored as ASS although the
    // stream is SubRip. As a row of Subtitles it also turns up in the external list.
    EXPECT_EQ(Rows("SubtitleFile, SubtitleType", "Subtitles"), std::to_string(movie) + "_1|64");
    EXPECT_EQ(Texts(page.External()), std::vector<std::string>{"ASS (ger)"});
}

TEST_F(FileSubtitles, TheChangedFlagBelongsToTheFileItWasSetOn) {
    auto dialog = Open(movie);
    // A reload alone counts as a change, even when it finds the same stream.
    dialog->Subtitles().OnReloadEmbedded();
    EXPECT_TRUE(dialog->HasChanges());
    // Discard and go on to the other video, whose page is the same page object.
    ASSERT_TRUE(
        dialog->Walk(CFilePresenter::Direction::Next, [](const TaskDialogContent&) { return kDiscard; }).accepted);
    ASSERT_EQ(dialog->File()->ID, clip);
    EXPECT_FALSE(dialog->HasChanges());
    // An empty asker will do, since an unchanged file raises no question. Back on the movie the
    // flag must still be off, as its changes were discarded.
    ASSERT_TRUE(dialog->Walk(CFilePresenter::Direction::Previous, {}).accepted);
    EXPECT_EQ(dialog->File()->ID, movie);
    EXPECT_FALSE(dialog->HasChanges());
}

TEST_F(FileSubtitles, ExternalTracksAreFoundDeletedWithoutTheirFileAndFoundAgain) {
    auto dialog = Open(movie);
    CFileSubtitlesPresenter& page = dialog->Subtitles();
    // movie.srt already lies beside the video, but nothing has looked for it yet.
    EXPECT_TRUE(page.External().empty());
    EXPECT_FALSE(page.ExternalButtonsEnabled());
    EXPECT_EQ(page.Preview(), "");

    page.OnReloadExternal();
    ASSERT_EQ(Texts(page.External()), std::vector<std::string>{"SRT - movie.srt"});
    EXPECT_EQ(Rows("SubtitleFile, SubtitleType", "Subtitles"), Media("movie.srt") + "|1");
    // The library converted the CP1251 file with the default code page into UTF-8.
    EXPECT_NE(page.Preview().find(kHello + " 12"), std::string::npos);

    page.subtitleLanguage = "ENG";
    EXPECT_EQ(page.OnUpdateExternal().refusalId, 298u);
    page.subtitleLanguage = "rus";
    // An item's data is the track's ID in Subtitles. The bytes are kept for comparison because an
    // update may write the text back along with the language.
    const long long track = page.External()[0].data;
    const std::string before = TrackBytes(track);
    ASSERT_TRUE(page.OnUpdateExternal().accepted);
    EXPECT_EQ(Rows("SubtitleLanguage", "Subtitles"), "rus");
    EXPECT_EQ(TrackBytes(track), before);
    EXPECT_EQ(Texts(page.External()), std::vector<std::string>{"SRT (rus) - movie.srt"});

    dialogs->answers = {kFileSubtitlesYes};
    page.OnDeleteExternal(Ask());
    ASSERT_EQ(dialogs->specs.size(), 1u);
    EXPECT_EQ(dialogs->specs[0].content, "SRT (rus) - movie.srt");
    EXPECT_EQ(Rows("SubtitleFile", "Subtitles"), "");
    EXPECT_TRUE(page.External().empty());
    // Deleting removes the library's row and leaves the file on disk, which is why the next reload
    // can find it again.
    EXPECT_TRUE(fs::exists(Media("movie.srt")));

    page.OnReloadExternal();
    EXPECT_EQ(Rows("SubtitleFile", "Subtitles"), Media("movie.srt"));
    // The track found again is a new row, so the "rus" given to the old one is gone.
    EXPECT_EQ(Texts(page.External()), std::vector<std::string>{"SRT - movie.srt"});
}

// A track stored in CP1251 bytes (as conversions that kept the file's bytes left
// them) reads right only in that code page; writing it back in a code page keeps
// the bytes unless the code page would change them.
TEST_F(FileSubtitles, TheCodePageReadsTheTrackAndOnlyALosslessRoundTripIsStored) {
    CDBConfig::GetDB(false, false)->SetDefaultCodepage(0);
    const std::string cp1251 = Cp1251(Srt(kHello, 40));
    // Goes straight to the database, so the bytes are stored unconverted. The second track's path
    // need not exist, as the page reads the stored bytes.
    db->AddSubtitle(movie, 1, "", Media("movie.srt"), cp1251.data(), static_cast<int>(cp1251.size()));
    const std::string utf8 = Srt("\xD0\x98\xD0\xBC\xD1\x8F", 5);  // "Имя": its UTF-8 holds 0x98, which CP1251 lacks
    db->AddSubtitle(movie, 1, "", "/elsewhere/name.srt", utf8.data(), static_cast<int>(utf8.size()));
    const long long first = db->GetSubtitleID(movie, Media("movie.srt"));
    const long long second = db->GetSubtitleID(movie, "/elsewhere/name.srt");
    auto dialog = Open(movie);
    CFileSubtitlesPresenter& page = dialog->Subtitles();
    ASSERT_EQ(page.External().size(), 2u);

    EXPECT_EQ(page.Preview().find(kHello), std::string::npos);  // the default (ANSI) reading
    page.OnSelchangeCodePage(1251);
    EXPECT_NE(page.Preview().find(kHello + " 40"), std::string::npos);

    // Starts before both updates and counts across them: no warning after the first, one after the
    // second.
    tsm::log::Capture capture;
    page.subtitleLanguage = "rus";
    ASSERT_TRUE(page.OnUpdateExternal().accepted);
    // Read as 1251 and written as 1251, the text gives back the same bytes.
    EXPECT_EQ(TrackBytes(first), cp1251);
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "not stored again"), 0);

    // The code page chosen for the first track stays chosen when the selection moves to the
    // second.
    page.OnSelchangeExternal(1);
    page.subtitleLanguage = "eng";
    ASSERT_TRUE(page.OnUpdateExternal().accepted);
    // The first letter is D0 98 in UTF-8. Since 1251 has no character for 98, the round trip would
    // alter the track, so its old bytes stay and a warning is logged.
    EXPECT_EQ(TrackBytes(second), utf8);
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "code page 1251 does not hold it unchanged"), 1);
    // The language is stored even when the text is not written back.
    EXPECT_EQ(Rows("SubtitleLanguage", "Subtitles"), "rus,eng");
}

TEST_F(FileSubtitles, ThePageKeepsTheFirstVisibleLineAndDisablesWhatAFileLacks) {
    CDBConfig::GetDB(false, false)->SetDefaultCodepage(0);
    const std::string cp1251 = Cp1251(Srt(kHello, 60));
    db->AddSubtitle(movie, 1, "eng", Media("movie.srt"), cp1251.data(), static_cast<int>(cp1251.size()));
    CDlgFile dialog(list.At(movie), list, nullptr);
    auto* page = qobject_cast<CDlgFilePPSubtitles*>(dialog.PageWidget(CFilePresenter::Page::Subtitles));
    ASSERT_NE(page, nullptr);
    // The page's tab has to be in front, or the page would not become visible and the wait below
    // would run out.
    dialog.Sheet()->setCurrentWidget(page);
    dialog.show();
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return page->isVisible(); }, 60000));
    EXPECT_EQ(page->ExternalList()->currentText(), QString("SRT (eng) - movie.srt"));
    EXPECT_EQ(page->SubtitleLanguage()->text(), "eng");
    EXPECT_EQ(page->EmbeddedList()->currentText(), QString("subrip (ger)"));

    page->Preview()->verticalScrollBar()->setValue(100);
    ASSERT_EQ(page->FirstVisibleLine(), 100);
    EXPECT_FALSE(page->Preview()->toPlainText().contains(QString::fromStdString(kHello)));
    // Choosing a code page replaces the whole text, which by itself would send the view back to
    // the top; the page has to restore the line.
    page->CodePages()->setCurrentIndex(page->CodePages()->findData(1251));
    EXPECT_TRUE(page->Preview()->toPlainText().contains(QString::fromStdString(kHello + " 60")));
    EXPECT_EQ(page->FirstVisibleLine(), 100);

    // The other video has neither: its lists and their buttons are off, Reload is not.
    dialog.OnNextFile();
    EXPECT_FALSE(page->EmbeddedList()->isEnabled());
    EXPECT_FALSE(page->Description()->isEnabled());
    EXPECT_FALSE(page->StreamLanguage()->isEnabled());
    EXPECT_FALSE(page->EmbeddedDelete()->isEnabled());
    EXPECT_FALSE(page->EmbeddedUpdate()->isEnabled());
    EXPECT_FALSE(page->ExternalList()->isEnabled());
    EXPECT_FALSE(page->SubtitleLanguage()->isEnabled());
    EXPECT_FALSE(page->ExternalDelete()->isEnabled());
    EXPECT_FALSE(page->ExternalUpdate()->isEnabled());
    EXPECT_TRUE(page->Preview()->toPlainText().isEmpty());
    EXPECT_TRUE(page->EmbeddedReload()->isEnabled());
    EXPECT_TRUE(page->ExternalReload()->isEnabled());
    // Unlike a change of track, a change of file puts the code page back to the default, here 0.
    EXPECT_EQ(page->CodePages()->currentData().toInt(), 0);

    // Back to the movie, whose stream enables the Update button clicked below; a click on a
    // disabled button does nothing.
    dialog.OnPreviousFile();
    // Both language fields underline a code their pattern refuses.
    for (QLineEdit* language : {page->StreamLanguage(), page->SubtitleLanguage()}) {
        language->setText("en");
        EXPECT_TRUE(tsm::test::ShowsRedUnderline(language));
        language->setText("eng");
        EXPECT_FALSE(tsm::test::ShowsRedUnderline(language));
    }
    // A refused language through the page shows the message.
    page->StreamLanguage()->setText("engl");
    // setText does not emit textEdited, which Qt keeps for edits by the user, so the signal is
    // sent by hand for the page to take over the text.
    emit page->StreamLanguage()->textEdited("engl");
    page->EmbeddedUpdate()->click();
    ASSERT_EQ(dialogs->specs.size(), 1u);
    EXPECT_EQ(dialogs->specs[0].mainInstruction, "The language priority is not set correctly!");
    EXPECT_EQ(dialogs->specs[0].icon, TaskDialogContent::kError);
}

}  // namespace
