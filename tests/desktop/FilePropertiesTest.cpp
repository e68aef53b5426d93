// The file properties dialog on a library of ffmpeg-made files added through the
// library's own API: the page set, the General page down to the Metadata,
// MetadataToFiles and Files rows, walking with scripted answers, the artwork, Add
// Metadata, the file operations in temporary folders and Get File Information.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "DesktopTestSupport.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRecords.h"
#include "desktop/Base/Profile.h"
#include "desktop/Dialogs/DynamicCriteriaAddPresenter.h"
#include "desktop/Library/MediaViewFileList.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgFilePPGeneral.h"
#include "desktop/Properties/DlgFilePPOnlineMetadata.h"
#include "desktop/Properties/DlgFilePPSubtitles.h"
#include "desktop/Properties/DlgFilePPTranscoding.h"
#include "desktop/Properties/FileDiskActions.h"
#include "desktop/Properties/FileInformationText.h"
#include "desktop/Properties/FilePresenter.h"
#include "desktop/Widgets/MyBrowseEdit.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Page = CFilePresenter::Page;
using Direction = CFilePresenter::Direction;
using tsm::test::ScriptedDialogService;

// Runs ffmpeg with the caller's input arguments placed between the global options and "-y path",
// so the output comes last, as ffmpeg expects. True needs both an exit code of 0 and the file on
// disk; "-y" lets a second run overwrite the first one's file.
bool MakeMedia(const std::string& path, const std::vector<std::string>& input) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), {"-y", path});
    return tsm::test::RunProcess(argv, 60000).exitCode == 0 && fs::exists(path);
}

// Encodes a 16x16 picture of one colour in memory. The buffer writes into bytes, so the returned
// string is a complete PNG, which may hold zero bytes and must not be treated as a C string.
std::string Png(Qt::GlobalColor colour) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Reads in binary mode, so that comparisons are byte for byte. A file that can't be opened gives
// an empty string and no error, so a missing file shows up as a failed comparison with the
// expected content.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The list the dialog walks: the library's records in a row, storing as the list does.
class RowList : public IFileList {
public:
    // The database is held by reference and must outlive the list; TearDown therefore drops the
    // list before it releases the library.
    explicit RowList(CDB& db) : m_DB(db) {}
    // Reads the record afresh from the library and appends it, so the order of the calls is the
    // order the dialog walks. An ID the library doesn't hold is skipped without an error, and the
    // list is then shorter than expected.
    void Add(long long id) {
        std::unique_ptr<CDBItemFile> file;
        if (m_DB.GetItemFile(id, file) && file) rows.push_back(std::move(file));
    }
    // The returned pointer belongs to rows and dies with rows.clear(). An ID that isn't listed
    // gives nullptr, which the tests don't check before they use the record.
    CDBItemFile* At(long long id) {
        for (auto& row : rows)
            if (row->ID == id) return row.get();
        return nullptr;
    }
    CDBItemFile* GetPreviousFile(long long id) override { return Step(id, -1); }
    CDBItemFile* GetNextFile(long long id) override { return Step(id, 1); }
    void SelectFile(long long id) override { selected.push_back(id); }
    // Stores at once and counts the call. The artwork test reads the count to tell a refresh of
    // one row from a repopulated list.
    void UpdateFile(CDBItemFile& file) override {
        ++updates;
        CMediaViewFileList::StoreFile(m_DB, file);
    }
    // Held through unique_ptr, so growing the vector doesn't move the records that presenters and
    // dialogs point to. Clearing it does destroy them, so the tests clear and refill first and
    // open a presenter afterwards.
    std::vector<std::unique_ptr<CDBItemFile>> rows;
    // The IDs in the order SelectFile received them; the walk test compares the whole sequence.
    std::vector<long long> selected;
    int updates = 0;

private:
    // Finds the row of the ID and looks one step to the side. The index is computed as a signed
    // number so that stepping back from row 0 gives -1 and not a huge unsigned value. With three
    // rows, row 0 and step -1 gives -1, row 2 and step 1 gives 3, and both return nullptr, as does
    // an ID that isn't listed.
    CDBItemFile* Step(long long id, int step) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->ID != id) continue;
            const long long next = static_cast<long long>(i) + step;
            return next < 0 || next >= static_cast<long long>(rows.size()) ? nullptr
                                                                           : rows[static_cast<size_t>(next)].get();
        }
        return nullptr;
    }
    CDB& m_DB;
};

// The media files are made once for the suite, while the library lives in a folder of each test's
// own. A test may therefore change any row it likes, but must leave the shared files in place: the
// disk tests work on copies or move the library path alone.
class FileProperties : public ::testing::Test {
protected:
    // Makes one file for each kind the dialog treats differently: a one-second video, a
    // half-second tone and a single-frame picture.
    static void SetUpTestSuite() {
        media = new tsm::test::TempDir;
        const std::string folder = media->Path();
        ASSERT_TRUE(MakeMedia(folder + "/clip.mkv",
                              {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1", "-pix_fmt", "yuv420p"}));
        ASSERT_TRUE(MakeMedia(folder + "/song.mp3",
                              {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "libmp3lame"}));
        ASSERT_TRUE(
            MakeMedia(folder + "/photo.jpg", {"-f", "lavfi", "-i", "color=c=blue:size=64x48", "-frames:v", "1"}));
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }
    // The library folder is chosen before GetDB(), so that the library opens in this test's
    // folder. A failed assertion here keeps the test body from running, but TearDown still runs,
    // possibly with no list yet.
    void SetUp() override {
        tsm::test::EnsureApplication();
        dialogs = &ScriptedDialogService::Install();
        tsm::test::UseLibraryFolder(data.Path());
        db = CDB::GetDB(false);
        ASSERT_TRUE(db && db->GetConnection());
        folder = db->InsertFolder(32, 0, 0, 0, true, "Media", "", 4, 0, 0, media->Path());
        video = Add("clip.mkv");
        audio = Add("song.mp3");
        image = Add("photo.jpg");
        ASSERT_GT(video, 0);
        ASSERT_GT(audio, 0);
        ASSERT_GT(image, 0);
        list = std::make_unique<RowList>(*db);
        // Fixes the walking order as video, audio, image. The video thus has no previous file and
        // the image no next one, which the walk tests rely on.
        for (long long id : {video, audio, image}) list->Add(id);
    }
    // The list goes first because it refers to the library, and the library is released before the
    // member data is destroyed along with its folder. Taking out the scripted dialogs last leaves
    // none behind for the next test.
    void TearDown() override {
        list.reset();
        CDB::ReleaseDB(false);
        CDialogService::Install(nullptr);
    }
    // Adds a file of the shared media folder to the test's library folder and returns its ID.
    // AddFile needs variables for type and duration; their values aren't used here.
    long long Add(const std::string& name) {
        int type = 0;
        long long duration = 0;
        return db->AddFile(media->Path() + "/" + name, folder, nullptr, nullptr, type, duration,
                           CDBUpdateFolderSettings());
    }
    // Gives the first column of the first row. No row gives -1, which reads the same as a stored
    // -1, so a column that may hold -1 needs a row known to exist.
    long long Number(const std::string& sql) const {
        tsm::db::Statement statement(db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Int64(0) : -1;
    }
    // The marker for a missing row keeps it apart from a row whose text is empty.
    std::string Text(const std::string& sql) const {
        tsm::db::Statement statement(db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Text(0) : "<no row>";
    }
    // The assertion ends this helper alone, not the calling test, which carries on after the
    // recorded failure. The failing statement is printed with it.
    void Sql(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db->GetConnection(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // The values of a kind linked to a file, in text order.
    std::string Linked(long long file, int kind) const {
        // Joins the link table to the values, so a value that is stored but not linked to the file
        // doesn't appear. Two artists come out as "Ann,Bob", whatever the order in which they were
        // linked.
        tsm::db::Statement rows(db->GetConnection(),
                                "SELECT Data FROM Metadata JOIN MetadataToFiles ON DataID=Metadata.ID WHERE FileID=?1 "
                                "AND DataType=?2 ORDER BY Data");
        rows.BindInt64(1, file).BindInt(2, kind);
        std::string texts;
        while (rows.StepRow()) texts += (texts.empty() ? "" : ",") + rows.Text(0);
        return texts;
    }
    // The presenter works on the list's own record, not on a copy, so the row must stay in the
    // list for as long as the presenter is used. ShowFile() fills the pages, which the tests read
    // straight after this call.
    std::unique_ptr<CFilePresenter> Open(long long id) {
        auto presenter = std::make_unique<CFilePresenter>(list->At(id), *list, *db);
        presenter->ShowFile();
        return presenter;
    }
    // Turns a metadata kind into its index in the type combo. The 1 is added because entry 0 is
    // not one of the kinds: the kind at position 0 of the array is entry 1. A kind missing from
    // the array would give an index one past the last entry.
    static int KindIndex(int kind) {
        const auto& kinds = CFileGeneralPresenter::kTypeComboKinds;
        return static_cast<int>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin()) + 1;
    }

    // Shared by the tests of the suite and null outside it; created and deleted by the suite's
    // set-up and tear-down.
    static tsm::test::TempDir* media;
    tsm::test::TempDir data;
    ScriptedDialogService* dialogs = nullptr;
    CDB* db = nullptr;
    long long folder = 0, video = 0, audio = 0, image = 0;
    std::unique_ptr<RowList> list;
};
tsm::test::TempDir* FileProperties::media = nullptr;

TEST_F(FileProperties, PagesFollowTheFileTypeAndTheWalkButtonsTheList) {
    auto dialog = Open(video);
    EXPECT_EQ(dialog->Pages(),
              (std::vector<Page>{Page::General, Page::OnlineMetadata, Page::Subtitles, Page::Transcoding}));
    EXPECT_FALSE(dialog->PreviousEnabled());
    EXPECT_TRUE(dialog->NextEnabled());
    // Subtitles is a page the audio file lacks, so the walk below can't keep it and has to fall
    // back to General.
    dialog->SetActivePage(Page::Subtitles);
    // The asker answers 2, Cancel, which would hold the walk back. Arriving at the audio file
    // therefore also shows that nothing was asked.
    ASSERT_TRUE(dialog->Walk(Direction::Next, [](const TaskDialogContent&) { return 2; }).accepted);
    EXPECT_EQ(dialog->File()->ID, audio);
    EXPECT_EQ(dialog->Pages(), (std::vector<Page>{Page::General, Page::Transcoding}));
    EXPECT_EQ(dialog->ActivePage(), Page::General);
    // Transcoding belongs to both the audio file and the picture, so this time the active page
    // survives the walk.
    dialog->SetActivePage(Page::Transcoding);
    dialog->Walk(Direction::Next, {});
    EXPECT_EQ(dialog->File()->ID, image);
    EXPECT_EQ(dialog->Pages(), (std::vector<Page>{Page::General, Page::Transcoding}));
    EXPECT_EQ(dialog->ActivePage(), Page::Transcoding);
    EXPECT_TRUE(dialog->PreviousEnabled());
    EXPECT_FALSE(dialog->NextEnabled());
    // One selection per step, and none for the file the dialog was opened on.
    EXPECT_EQ(list->selected, (std::vector<long long>{audio, image}));
}

TEST_F(FileProperties, GeneralStoresTheListsInOneGoAndOnlyAtTheSave) {
    // The clip starts with two artists and an album.
    for (const char* artist : {"Ann", "Bob"}) db->AddMetadataToFile(video, db->SetMetadata(4, artist));
    // An album is recorded twice: as a link like the other metadata, and in the file's AlbumID.
    // Both have to be set up here, and the save has to change both.
    const long long first = db->SetMetadata(6, "First");
    db->AddMetadataToFile(video, first);
    db->SetFileAlbum(video, first);
    // The records were read in SetUp, before the links above were written. They are read again so
    // that the presenter starts from the artists and the album.
    list->rows.clear();
    for (long long id : {video, audio, image}) list->Add(id);
    auto dialog = Open(video);
    CFileGeneralPresenter& page = dialog->General();

    page.OnTypeSelected(KindIndex(3));
    page.OnAddMetadata("Jazz");
    page.OnTypeSelected(KindIndex(4));
    ASSERT_EQ(page.ShownValues(), (std::vector<std::string>{"Ann", "Bob"}));
    // Index 0 is "Ann" in the list just checked, which leaves "Bob".
    page.OnValueSelected(0);
    page.OnDeleteMetadata();
    page.OnTypeSelected(KindIndex(6));
    // Adding an album replaces the one before it, while other kinds collect values: the list shows
    // "Second" alone and not "First" beside it.
    page.OnAddMetadata("Second");
    EXPECT_EQ(page.ShownValues(), std::vector<std::string>{"Second"});
    // Slider position 0 is stored as a rating of -1, not 0, as the check after the save shows.
    page.sliderPos = 0;
    // Both kinds of quote must reach the row unchanged, so this text would expose a statement that
    // is put together without quoting or binding.
    page.description = "Don't \"quote\" me";
    // The year is taken from the leading digits: "1999x" is stored as 1999.
    page.yearText = "1999x";
    EXPECT_TRUE(dialog->HasChanges());
    // Counted after the edits and before the save, so a value inserted too early would already be
    // in this number and the later comparison would fail.
    const long long metadataRows = Number("SELECT COUNT(*) FROM Metadata");
    EXPECT_EQ(Linked(video, 4), "Ann,Bob");  // nothing stored before the save
    EXPECT_EQ(Number("SELECT Rating FROM Files WHERE ID=" + std::to_string(video)), 0);

    ASSERT_TRUE(dialog->ApplyChanges().accepted);
    const std::string id = std::to_string(video);
    EXPECT_EQ(Linked(video, 3), "Jazz");
    EXPECT_EQ(Linked(video, 4), "Bob");
    EXPECT_EQ(Linked(video, 6), "Second");
    // The two new rows are "Jazz" and "Second". "Ann" and "First" lose their links to the file,
    // but their own rows stay in Metadata.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata"), metadataRows + 2);
    EXPECT_EQ(Text("SELECT Data FROM Metadata WHERE ID=(SELECT AlbumID FROM Files WHERE ID=" + id + ")"), "Second");
    EXPECT_EQ(Number("SELECT Rating FROM Files WHERE ID=" + id), -1);
    EXPECT_EQ(Number("SELECT Year FROM Files WHERE ID=" + id), 1999);
    EXPECT_EQ(Text("SELECT Description FROM Files WHERE ID=" + id), "Don't \"quote\" me");
    EXPECT_TRUE(dialog->RepopulateList());
    EXPECT_TRUE(dialog->RefreshFolderCounts());
    // The record and the reloaded page hold what is stored.
    ASSERT_EQ(dialog->File()->Genres.size(), 1u);
    // The genre was typed as new text; after the save the record carries the ID of the row that
    // was created for it.
    EXPECT_GT(dialog->File()->Genres.front()->ID, 0);
    EXPECT_EQ(dialog->File()->Album, "Second");
    page.OnTypeSelected(KindIndex(4));
    EXPECT_EQ(page.ShownValues(), std::vector<std::string>{"Bob"});
    // The save makes the stored state the new base for comparison, so the same pages no longer
    // count as changed.
    EXPECT_FALSE(dialog->HasChanges());
}

TEST_F(FileProperties, NamesPlayCountAndLastPlayed) {
    // Written straight to the table to reach states the dialog wouldn't leave behind. The date
    // counts days, and the .5 is half a day, so noon.
    Sql("UPDATE Files SET Title='', PlayCount=0, DateLastPlayed=45000.5 WHERE ID=" + std::to_string(audio));
    Sql("UPDATE Files SET SortTitle='' WHERE ID=" + std::to_string(image));
    list->rows.clear();
    for (long long id : {video, audio, image}) list->Add(id);

    // An empty title shows as "<Untitled>", which counts as a change and is stored.
    auto dialog = Open(audio);
    EXPECT_EQ(dialog->General().title, "<Untitled>");
    EXPECT_TRUE(dialog->HasChanges());
    // Reset on a count of 0 with a date clears the date; nothing reaches the record before the save.
    dialog->General().OnReset();
    EXPECT_EQ(dialog->General().LastPlayedText(), "");
    // The page has already dropped the date while the record still holds it. The page's fields are
    // a working copy until ApplyChanges().
    EXPECT_DOUBLE_EQ(list->At(audio)->DateLastPlayed.Value(), 45000.5);
    ASSERT_TRUE(dialog->ApplyChanges().accepted);
    EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(audio)), "<Untitled>");
    EXPECT_EQ(Number("SELECT DateLastPlayed FROM Files WHERE ID=" + std::to_string(audio)), 0);

    // Set Today twice adds 2; the date is today's.
    dialog->General().OnSetToday(tsm::OleDateTime::GetCurrentTime());
    dialog->General().OnSetToday(tsm::OleDateTime::GetCurrentTime());
    EXPECT_EQ(dialog->General().playCountText, "2");
    // Both clicks have raised the count on the page, 0 to 1 to 2, and the record still says 0.
    EXPECT_EQ(list->At(audio)->PlayCount, 0);
    ASSERT_TRUE(dialog->ApplyChanges().accepted);
    EXPECT_EQ(Number("SELECT PlayCount FROM Files WHERE ID=" + std::to_string(audio)), 2);
    // The cast cuts off the time of day, so both sides compare as whole days.
    EXPECT_EQ(Number("SELECT CAST(DateLastPlayed AS INTEGER) FROM Files WHERE ID=" + std::to_string(audio)),
              static_cast<long long>(tsm::OleDateTime::GetCurrentTime().Value()));

    // An empty sort title refuses the save with 291 and leaves record and row alone.
    auto other = Open(image);
    other->General().title = "Changed";
    // The sort title is checked before anything is written, so the changed title reaches neither
    // the record nor the row.
    const tsm::dialogs::OkResult refused = other->ApplyChanges();
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.refusalId, 291u);
    EXPECT_EQ(list->At(image)->Title, "photo");
    EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(image)), "photo");
    other->General().sortTitle = "Sorted";
    // A refusal leaves the presenter usable: with the sort title filled in, the same call succeeds
    // and the title typed earlier goes with it.
    EXPECT_TRUE(other->ApplyChanges().accepted);
    EXPECT_EQ(Text("SELECT SortTitle FROM Files WHERE ID=" + std::to_string(image)), "Sorted");
}

TEST_F(FileProperties, WalkingWithChangesAsksAndActsOnTheAnswer) {
    // Each row gives the scripted answer, whether the sort title is emptied to make the save fail,
    // and the outcome: title stored, walk made, refusal ID. The last row shows that a refused save
    // also stops the walk.
    const struct {
        int answer;
        bool emptySortTitle;
        bool stored, moved;
        unsigned refusal;
    } cases[] = {
        {101, false, true, true, 0},     // Save and Proceed
        {102, false, false, true, 0},    // Discard and Proceed
        {2, false, false, false, 0},     // Cancel
        {101, true, false, false, 291},  // the save is refused
    };
    for (const auto& c : cases) {
        // Puts the title back, since the first case stores "Walked". Without this the next cases
        // would open on that title and typing it again would be no change.
        Sql("UPDATE Files SET Title='clip' WHERE ID=" + std::to_string(video));
        list->rows.clear();
        for (long long id : {video, audio, image}) list->Add(id);
        auto dialog = Open(video);
        dialog->General().title = "Walked";
        // Leads to refusal 291 in the last case, because ApplyChanges() rejects an empty sort
        // title.
        if (c.emptySortTitle) dialog->General().sortTitle.clear();
        std::vector<std::string> asked;
        const auto result = dialog->Walk(Direction::Next, [&](const TaskDialogContent& spec) {
            asked.push_back(spec.mainInstruction);
            EXPECT_EQ(spec.buttons.size(), 3u);
            return c.answer;
        });
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "The file properties have been changed. Would you like to save or discard the changes?");
        EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(video)), c.stored ? "Walked" : "clip")
            << c.answer;
        EXPECT_EQ(dialog->File()->ID, c.moved ? audio : video) << c.answer;
        EXPECT_EQ(result.refusalId, c.refusal);
        // Once stored, the caller repopulates even after a later Cancel.
        EXPECT_EQ(dialog->RepopulateList(), c.answer == 101) << c.answer;
        // Runs for the first case alone. The dialog now stands on the unchanged audio file, so
        // going back must not ask.
        if (c.stored) {
            // No change: the walk asks nothing.
            dialog->Walk(Direction::Previous, [&](const TaskDialogContent&) {
                ADD_FAILURE() << "asked without a change";
                return 2;
            });
            EXPECT_EQ(dialog->File()->ID, video);
        }
    }
}

TEST_F(FileProperties, ArtworkIsStoredOnceAndRemovedWithItsRow) {
    auto dialog = Open(image);
    const std::string red = Png(Qt::red);
    // The picture is handed over as its hash together with the encoded bytes.
    dialog->OnPictureChanged({tsm::dialogs::PictureHash(red), false, red});
    ASSERT_TRUE(dialog->ApplyChanges().accepted);
    const long long thumb = Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(image));
    EXPECT_GT(thumb, 0);
    EXPECT_EQ(Number("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(thumb)), 1);
    EXPECT_EQ(list->updates, 1);             // the row is refreshed ...
    EXPECT_FALSE(dialog->RepopulateList());  // ... but the list not repopulated
    EXPECT_FALSE(dialog->RefreshFolderCounts());
    // A second apply (OK after an apply-and-save) stores nothing more.
    const long long pictures = Number("SELECT COUNT(*) FROM Thumbnails");
    // The picture is no longer a change once it is stored. A second store would raise the number
    // of Thumbnails rows or the update count, and both are compared.
    ASSERT_TRUE(dialog->ApplyChanges().accepted);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), pictures);
    EXPECT_EQ(list->updates, 1);

    // A hash of 0 without bytes stands for no picture. The save then sets the file's ThumbnailID
    // to 0 and also deletes the Thumbnails row.
    dialog->OnPictureChanged({0, false, {}});
    ASSERT_TRUE(dialog->ApplyChanges().accepted);
    EXPECT_EQ(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(image)), 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(thumb)), 0);
}

TEST_F(FileProperties, AddMetadataChoosesTypesValuesAndChecksOK) {
    // One genre is lower case on purpose, as the prefix search further down has to find entries in
    // either case.
    for (const char* genre : {"Blues", "Jazz", "jive"}) db->SetMetadata(3, genre);
    db->SetMetadata(4, "Ann");
    CDynamicCriteriaAddPresenter add(*db, 3);
    EXPECT_EQ(add.Types()[static_cast<size_t>(add.TypeIndex())].first, "Genre");
    // The entry for a new value takes index 0, so the stored values start at 1.
    EXPECT_EQ(add.Values(), (std::vector<std::string>{"<add new metadata>", "Blues", "Jazz", "jive"}));
    EXPECT_EQ(add.SelectedValue(), 0);

    // Typing selects the first value that begins with the text: "J" gives "Jazz" at 2, and "ji"
    // rules that out and gives "jive" at 3.
    add.OnChangeTitle("J");
    EXPECT_EQ(add.SelectedValue(), 2);
    add.OnChangeTitle("ji");
    EXPECT_EQ(add.SelectedValue(), 3);
    EXPECT_TRUE(add.TitleEnabled());
    // No value begins with "Rock", so nothing is selected and OK accepts the text as a new value.
    add.OnChangeTitle("Rock");
    EXPECT_EQ(add.SelectedValue(), -1);
    ASSERT_TRUE(add.OnOK().accepted);
    EXPECT_EQ(add.ResultType(), 3);
    EXPECT_EQ(add.ResultData(), "Rock");

    // "<add new metadata>" chosen with an empty text: 291.
    add.OnSelchangeValue(0);
    EXPECT_EQ(add.Title(), "");
    EXPECT_EQ(add.OnOK().refusalId, 291u);
    // Typing the start of a value selects it, and OK returns the typed text unchecked.
    add.OnChangeTitle("jazz");
    // The match ignores case, so "jazz" selects "Jazz" at index 2, yet the result below keeps the
    // spelling that was typed.
    EXPECT_EQ(add.SelectedValue(), 2);
    ASSERT_TRUE(add.OnOK().accepted);
    EXPECT_EQ(add.ResultData(), "jazz");

    // Choosing an existing value fills the disabled edit with its text.
    CDynamicCriteriaAddPresenter pick(*db, 3);
    pick.OnSelchangeValue(1);
    EXPECT_FALSE(pick.TitleEnabled());
    ASSERT_TRUE(pick.OnOK().accepted);
    EXPECT_EQ(pick.ResultData(), "Blues");

    // Another type replaces the values; "<select type>" empties the list and gives 322.
    pick.OnSelchangeType(3);
    // The argument of OnSelchangeType is a position in the type list and not a kind: position 3
    // brings up "Ann", which was stored under kind 4.
    EXPECT_EQ(pick.Values(), (std::vector<std::string>{"<add new metadata>", "Ann"}));
    pick.OnSelchangeType(0);
    EXPECT_TRUE(pick.Values().empty());
    EXPECT_FALSE(pick.ListEnabled());
    EXPECT_EQ(pick.OnOK().refusalId, 322u);
}

TEST_F(FileProperties, AddMetadataRefusesANewValueThatExists) {
    // Only a text that "<add new metadata>" itself begins keeps that entry chosen
    // while typing; a stored value of that text (in any case) is then refused.
    db->SetMetadata(3, "<ADD");
    CDynamicCriteriaAddPresenter add(*db, 3);
    add.OnChangeTitle("<add");
    // "<add" is a prefix of both "<add new metadata>" and the stored "<ADD". The first match wins,
    // so entry 0 stays chosen and OK checks the text against the stored values.
    EXPECT_EQ(add.SelectedValue(), 0);
    EXPECT_EQ(add.OnOK().refusalId, 326u);
    // "<" keeps entry 0 chosen as well, but no stored value is equal to it. The check compares
    // whole texts, not prefixes.
    add.OnChangeTitle("<");
    ASSERT_TRUE(add.OnOK().accepted);
    EXPECT_EQ(add.ResultData(), "<");
}

TEST_F(FileProperties, FileActionsOnDisk) {
    tsm::test::TempDir disk;
    const std::string source = disk.Path() + "/src";
    const std::string target = disk.Path() + "/target";
    fs::create_directories(source);
    fs::create_directories(target);
    std::vector<std::string> shown;
    // Messages are collected through the callback instead of being shown, so that the test can
    // count the refusals.
    CFileDiskActions actions(*db, folder,
                             [&](const TaskDialogContent& spec) { shown.push_back(spec.mainInstruction); });
    CDBItemFile& file = *list->At(video);
    // Path and content are kept as copies, because file.Path is reassigned several times below.
    const std::string original = file.Path;
    const std::string content = ReadAll(original);
    const std::string id = std::to_string(video);

    // Path only: the file stays; the library path changes and the file leaves the selected folder.
    ASSERT_TRUE(actions.FileMove(file, target, false));
    EXPECT_TRUE(fs::exists(original));
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + id), target + "/clip.mkv");
    // The link to the selected folder is removed although the file itself is still in the library.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + id), 0);

    // On disk, from a copy in the source folder.
    fs::copy_file(original, source + "/clip.mkv");
    // The record is pointed at the copy by hand, so that the move on disk takes the copy and
    // leaves the shared media file alone.
    file.Path = source + "/clip.mkv";
    ASSERT_TRUE(actions.FileMove(file, target, true));
    EXPECT_FALSE(fs::exists(source + "/clip.mkv"));
    EXPECT_EQ(ReadAll(target + "/clip.mkv"), content);

    // A same-named file at the target is kept byte for byte, and the library too.
    std::ofstream(source + "/clip.mkv") << "other";
    file.Path = source + "/clip.mkv";
    // Brings the row into line with the record. The check after the refused move then shows that
    // the path was left as it was, and not merely that it equals an older value.
    Sql("UPDATE Files SET Path='" + file.Path + "' WHERE ID=" + id);
    EXPECT_FALSE(actions.FileMove(file, target, true));
    EXPECT_FALSE(actions.FileCopy(file, target));
    EXPECT_EQ(ReadAll(target + "/clip.mkv"), content);
    EXPECT_EQ(ReadAll(source + "/clip.mkv"), "other");
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + id), source + "/clip.mkv");
    // One message from the move and one from the copy; both use the same text.
    EXPECT_EQ(shown, (std::vector<std::string>(2, "Could not move the files to the new folder!")));

    // Copy leaves the library alone.
    const std::string copies = disk.Path() + "/copies";
    // The folder "copies" hasn't been created by the test, so the copy has to make it.
    ASSERT_TRUE(actions.FileCopy(file, copies));
    EXPECT_EQ(ReadAll(copies + "/clip.mkv"), "other");
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + id), source + "/clip.mkv");

    // Rename keeps folder and extension; names that would leave the folder are refused.
    shown.clear();
    ASSERT_TRUE(actions.FileRename(file, "b"));
    EXPECT_TRUE(fs::exists(source + "/b.mkv"));
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + id), source + "/b.mkv");
    // The explicit length of 3 keeps the zero byte inside the name. Without it the string would
    // end at that byte and be "a", an ordinary name that would be accepted.
    for (const std::string& name : std::vector<std::string>{"a/b", "..", ".", "", std::string("a\0b", 3)}) {
        EXPECT_FALSE(actions.FileRename(file, name)) << name;
    }
    // One message for each of the five names.
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_TRUE(fs::exists(source + "/b.mkv"));
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + id), source + "/b.mkv");
}

TEST_F(FileProperties, FileInformationJoinsTheLibraryAndTheProgramsReport) {
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
    const CDBItemFile& clip = *list->At(video);
    const std::string text = tsm::properties::FileInformationText(*db, clip);
    const std::string head = "Video, DB: " + std::to_string(video) + ", Thumb: " + std::to_string(clip.ThumbnailID);
    // rfind with position 0 can match at the start only, so this tests that the text begins with
    // the head.
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    const size_t dashes = text.find(tsm::properties::kInformationSeparator);
    ASSERT_NE(dashes, std::string::npos);
    // The search starts at the dashed line, so the match has to come from the program's report and
    // not from the library part above it.
    EXPECT_NE(text.find("Input #0, matroska", dashes), std::string::npos) << text;

    // A file gone from disk: the library part, then whatever the program wrote.
    CDBItemFile& song = *list->At(audio);
    // Changed in the record alone; neither the file nor its row is touched.
    song.Path = media->Path() + "/gone.mp3";
    const std::string missing = tsm::properties::FileInformationText(*db, song);
    EXPECT_EQ(missing.rfind("Audio, DB: " + std::to_string(audio), 0), 0u);
    // The inner find gives the place where the report starts. Were the dashes missing, it would
    // give npos and the outer search would fail too.
    EXPECT_NE(missing.find("No such file", missing.find("------")), std::string::npos) << missing;

    // An online address: only the dashed line and the report. The program would
    // open the address itself, so none runs here: its start failure is the report.
    CFFmpegHelper::SetPathToTranscoders(media->Path() + "/no-programs/");
    CDBItemFile url;
    url.Type = 50;
    url.Path = "http://192.168.0.1/stream";
    const std::string online = tsm::properties::FileInformationText(*db, url);
    EXPECT_EQ(online.rfind(tsm::properties::kInformationSeparator, 0), 0u) << online;
    EXPECT_NE(online.find("Redirect console error"), std::string::npos) << online;
    // The path is a static setting that outlives this test, so it is put back for whatever runs
    // next in the same process.
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
}

// Each kind of file shows exactly its own pages, on every tab: a page the file
// lacks stays hidden whether the dialog opened on the file or walked to it.
TEST_F(FileProperties, EveryKindOfFileShowsExactlyItsOwnPages) {
    tsm::test::TempDir more;
    ASSERT_TRUE(MakeMedia(more.Path() + "/tune.flac", {"-f", "lavfi", "-i", "sine=frequency=330:duration=0.5"}));
    int type = 0;
    long long duration = 0;
    const long long flac =
        db->AddFile(more.Path() + "/tune.flac", folder, nullptr, nullptr, type, duration, CDBUpdateFolderSettings());
    ASSERT_GT(flac, 0);
    // Appended behind the picture, so the film and the mp3 remain neighbours for the walk at the
    // end.
    list->Add(flac);

    // Goes through the tabs one by one and compares the visibility of all four pages, so a page
    // the file lacks is caught wherever it shows. The dialog must be shown first, because Qt
    // reports the children of a hidden window as not visible.
    const auto check = [](CDlgFile& dialog, bool video, const char* kind) {
        SCOPED_TRACE(kind);
        const std::vector<QWidget*> all{dialog.GeneralPage(), dialog.OnlinePage(), dialog.SubtitlesPage(),
                                        dialog.TranscodingPage()};
        const std::vector<QWidget*> own =
            video ? all : std::vector<QWidget*>{dialog.GeneralPage(), dialog.TranscodingPage()};
        // Ends the lambda if the number of tabs is wrong, so that own isn't indexed past its end
        // below.
        ASSERT_EQ(dialog.Sheet()->count(), static_cast<int>(own.size()));
        EXPECT_TRUE(dialog.Sheet()->tabBar()->isVisible());
        for (int tab = 0; tab < dialog.Sheet()->count(); ++tab) {
            EXPECT_EQ(dialog.Sheet()->widget(tab), own[static_cast<size_t>(tab)]);
            dialog.Sheet()->setCurrentIndex(tab);
            for (size_t page = 0; page < all.size(); ++page)
                EXPECT_EQ(all[page]->isVisible(), all[page] == own[static_cast<size_t>(tab)])
                    << "page " << page << " with tab " << tab << " active";
        }
    };
    struct Kind {
        const char* name;
        long long id;
        bool video;
    };
    for (const Kind& kind :
         {Kind{"film", video, true}, Kind{"mp3", audio, false}, Kind{"jpg", image, false}, Kind{"flac", flac, false}}) {
        // A new dialog for each kind, so that nothing hidden or shown for one file carries over to
        // the next.
        CDlgFile dialog(list->At(kind.id), *list, nullptr, folder);
        dialog.show();
        check(dialog, kind.video, kind.name);
    }
    // Walked from the film's last page to the mp3 and back.
    CDlgFile dialog(list->At(video), *list, nullptr, folder);
    dialog.show();
    // Tab 2 of the film is Subtitles, after General and Online Metadata. The mp3 has no such page,
    // so the walk must leave it and hide it.
    dialog.Sheet()->setCurrentIndex(2);
    dialog.OnNextFile();
    check(dialog, false, "mp3 after the film");
    dialog.OnPreviousFile();
    check(dialog, true, "film after the mp3");
}

// Pictures of File Properties for an mp3, a jpg and a film on a real X screen
// (Xvfb), left in the build folder for review, never compared: the test runs itself
// again under xvfb-run, where the inner run shoots.
TEST_F(FileProperties, PicturesOfTheDialogForAnMp3AJpgAndAFilm) {
    const std::vector<std::pair<std::string, long long*>> kinds{{"mp3", &audio}, {"jpg", &image}, {"film", &video}};
    const auto shot = [](const std::string& kind) {
        return std::string(TSM_TEST_BUILD_DIR) + "desktop-file-properties-" + kind + ".png";
    };
    // The variable marks the inner run. Without it this is the outer run, which starts the same
    // program again for this one test, checks the pictures and returns without drawing anything.
    if (::getenv("TSM_TEST_PLATFORM") == nullptr) {
        if (std::system("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "xvfb-run missing";
        // Removes pictures left by an earlier run, so the check afterwards proves that this inner
        // run made them.
        for (const auto& [kind, id] : kinds) fs::remove(shot(kind));
        // The link /proc/self/exe is resolved here, in the test's own process; read by xvfb-run or
        // env it would name that program instead. env sets the variable that sends the inner run
        // down the other branch.
        const tsm::test::ProcessResult run =
            tsm::test::RunProcess({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "/usr/bin/env",
                                   "TSM_TEST_PLATFORM=xcb", fs::read_symlink("/proc/self/exe").string(),
                                   "--gtest_filter=FileProperties.PicturesOfTheDialogForAnMp3AJpgAndAFilm"},
                                  120000);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (const auto& [kind, id] : kinds) EXPECT_TRUE(fs::exists(shot(kind))) << shot(kind);
        return;
    }
    for (const auto& [kind, id] : kinds) {
        CDlgFile dialog(list->At(*id), *list, nullptr, folder);
        // Placed in the corner so that the window has the most room on the 1280x800 screen, as the
        // grab below is cut from the screen.
        dialog.move(0, 0);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
        // Being exposed doesn't mean that everything has been painted, so events are handled for
        // another half second before the grab.
        tsm::test::ProcessEventsFor(500);
        // Takes in the window frame, if there is one. The grab uses window 0, the whole screen,
        // and therefore these screen coordinates.
        const QRect area = dialog.frameGeometry();
        ASSERT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .save(QString::fromStdString(shot(kind))));
    }
}

// Reset clears the play count and the last-played date and nothing else: what the
// user typed before the click is stored by OK.
TEST_F(FileProperties, ResetKeepsWhatWasTyped) {
    // Set in the record before the dialog is built, since the page takes its values from there.
    list->At(audio)->PlayCount = 7;
    list->At(audio)->DateLastPlayed = tsm::OleDateTime(45000.5);
    CDlgFile dialog(list->At(audio), *list, nullptr, folder);
    CDlgFilePPGeneral* page = dialog.GeneralPage();
    EXPECT_EQ(page->PlayCount()->text(), "7");
    page->TitleEdit()->Edit()->setText("Typed title");
    page->Description()->setPlainText("Typed words");
    // A reset that reloaded the page from the record would pass the count and date checks but lose
    // the typed title, so both are compared.
    page->ResetButton()->click();
    EXPECT_EQ(page->TitleEdit()->Edit()->text(), "Typed title");
    EXPECT_EQ(page->PlayCount()->text(), "0");
    EXPECT_EQ(page->LastPlayed()->text(), "");
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    const std::string row = " FROM Files WHERE ID=" + std::to_string(audio);
    EXPECT_EQ(Text("SELECT Title" + row), "Typed title");
    EXPECT_EQ(Text("SELECT Description" + row), "Typed words");
    EXPECT_EQ(Number("SELECT PlayCount" + row), 0);
    EXPECT_EQ(Number("SELECT DateLastPlayed" + row), 0);
}

// The real dialog: pages as tabs, the title typed, ">" with Save and Proceed, and
// the Actions menu's Move through the scripted dialogs.
TEST_F(FileProperties, TheDialogsWidgetsDriveThePresenter) {
    CDlgFile dialog(list->At(video), *list, nullptr, folder);
    EXPECT_EQ(dialog.Sheet()->count(), 4);
    // The General page names its fields in the program's own words.
    std::vector<std::string> labels;
    // Collects the texts of all labels on the page; other labels among them do no harm, since each
    // expected text is merely searched for.
    for (const QLabel* label : dialog.GeneralPage()->findChildren<QLabel*>())
        labels.push_back(label->text().toStdString());
    for (const char* text : {"Title:", "Ranking:", "MPAA Rating:", "Play Count:", "Last Played:", "Description:"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    EXPECT_FALSE(dialog.PreviousButton()->isEnabled());
    dialog.GeneralPage()->TitleEdit()->Edit()->setText("Typed");
    // Answers the question that the typed title raises on the walk: save and proceed. The next
    // file is the mp3, hence two tabs and the title "song".
    dialogs->answers = {101};
    dialog.OnNextFile();
    EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(video)), "Typed");
    EXPECT_EQ(dialog.Sheet()->count(), 2);
    EXPECT_EQ(dialog.GeneralPage()->TitleEdit()->Edit()->text(), "song");

    // Through the Actions button's entries: Open Containing Folder, Move, Copy, Rename.
    enum { kMove = 1, kCopy = 2, kRename = 3 };
    // Triggers a menu entry by position, where 0 is Open Containing Folder. The size check comes
    // first, so that a changed menu fails the test before a wrong entry is run.
    const auto actions = [&](int entry) {
        const QList<QAction*> entries = dialog.ActionsButton()->menu()->actions();
        ASSERT_EQ(entries.size(), 4);
        entries[entry]->trigger();
    };
    tsm::test::TempDir target;
    dialogs->answers = {101};
    const std::string moved = target.Path() + "moved";
    dialogs->chosen = {moved};
    actions(kMove);
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(audio)), moved + "/song.mp3");
    // With this answer the move changes the library path and leaves the file in place, so later
    // tests still find the shared mp3.
    EXPECT_TRUE(fs::exists(media->Path() + "/song.mp3"));

    // Each chooser opens where it chose last time (Move and Copy remember apart).
    const std::string copies = target.Path() + "copies";
    // The remembered folder lives in the settings and could stem from an earlier run, which would
    // change where the first Copy chooser starts.
    tsm::desktop::profile::WriteString("Settings", "lastCopyFolder", {});
    // Drops the start folder recorded by the Move above, so that the list below begins with the
    // first Copy.
    dialogs->starts.clear();
    dialogs->chosen = {copies, ""};
    actions(kCopy);
    dialogs->answers = {101};
    actions(kMove);
    actions(kCopy);
    // Copy, Move and Copy in turn: Move starts in the folder the earlier Move chose, and the
    // second Copy in the one the first Copy chose.
    EXPECT_EQ(dialogs->starts, (std::vector<std::string>{"", moved, copies}));

    // Takes the place of the rename prompt. It is offered the name without its extension and
    // returns one that holds a "/", which the rename must refuse with a message.
    dialog.SetNameAsker([](std::string& name) {
        EXPECT_EQ(name, "song");
        name = "../escape";
        return true;
    });
    // The questions of the earlier moves are dropped, so the comparison sees the rename's message
    // alone.
    dialogs->asked.clear();
    actions(kRename);
    EXPECT_EQ(dialogs->asked,
              std::vector<std::string>{"A file name may not be empty, \".\" or \"..\", nor hold \"/\"."});
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(audio)), moved + "/song.mp3");
}

}  // namespace
