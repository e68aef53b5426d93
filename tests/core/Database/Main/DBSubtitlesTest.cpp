// Subtitle tracks of library files and the track chosen per file and renderer.
#include <list>
#include <memory>
#include <string>

#include "core/Database/Main/DBMainTestSupport.h"
#include "core/Records/DBRecords.h"

using namespace tsm::test;

namespace {

// Stores subtitle tracks for one library file and checks how they are looked up, changed and
// deleted, then does the same for the track chosen per renderer. SetUp adds the file that Add and
// Keys work on, so the base fixture must have opened the database first. Keys joins the track keys
// in the order GetSubtitles returns them, which lets one string show what a delete left behind.
class DBSubtitlesTest : public MainDBTest {
protected:
    void SetUp() override {
        MainDBTest::SetUp();
        file = AddFile("/srv/video/Film.mkv", 11);
    }
    // The text goes in as pointer and length, so an empty text still passes a pointer that is not
    // null, with length 0.
    void Add(const std::string& key, const std::string& text = "[Script Info]", int type = 1) {
        db->AddSubtitle(file, type, "en", key, text.data(), static_cast<int>(text.size()));
    }
    std::string Keys() {
        std::list<std::unique_ptr<CDBSubtitle>> tracks;
        db->GetSubtitles(file, tracks);
        std::string keys;
        for (const auto& track : tracks) keys += track->SubtitleFile + ";";
        return keys;
    }
    long long file = 0;
};

TEST_F(DBSubtitlesTest, ATrackReadsBackWithItsBytesAndATrailingZero) {
    // With a zero byte at index 10, code that measured the data as a C string would keep 10 bytes
    // of the 2000.
    std::string text(2000, 'x');
    text[10] = '\0';  // the data is bytes, not a C string
    db->AddSubtitle(file, 64, "de", std::to_string(file) + "_3", text.data(), 2000);
    const long long id = db->GetSubtitleID(file, std::to_string(file) + "_3");
    ASSERT_GT(id, 0);
    EXPECT_EQ(Text("SELECT typeof(SubtitleData) FROM Subtitles"), "blob");

    std::unique_ptr<CDBSubtitle> track;
    ASSERT_TRUE(db->GetSubtitle(id, track));
    EXPECT_EQ(track->ID, id);
    EXPECT_EQ(track->FileID, file);
    EXPECT_EQ(track->SubtitleType, 64);
    EXPECT_EQ(track->SubtitleLanguage, "de");
    ASSERT_EQ(track->SubtitleDataLength, 2000);
    EXPECT_EQ(std::string(track->SubtitleData.get(), 2000), text);
    // Index 2000 is one past the data, so the buffer holds 2001 bytes while SubtitleDataLength
    // still says 2000.
    EXPECT_EQ(track->SubtitleData[2000], '\0');

    std::unique_ptr<CDBSubtitle> missing;
    // Only one track has been added so far, so the next ID belongs to no row.
    EXPECT_FALSE(db->GetSubtitle(id + 1, missing));
    EXPECT_EQ(missing, nullptr);

    // A track without data reads without a buffer.
    db->AddSubtitle(file, 1, "fr", "/srv/video/Film.fr.srt", nullptr, 0);
    std::list<std::unique_ptr<CDBSubtitle>> tracks;
    EXPECT_EQ(db->GetSubtitles(file, tracks), 2);
    // The French track was added last and is expected at the end of the list.
    EXPECT_EQ(tracks.back()->SubtitleDataLength, 0);
    EXPECT_EQ(tracks.back()->SubtitleData, nullptr);
}

TEST_F(DBSubtitlesTest, KeysAreFoundExactly) {
    Add("/srv/video/Film.srt");
    // One key is the start of the other, so a lookup or delete of "12_3" that matched by prefix
    // would also hit "12_30".
    Add("12_3", "", 64);
    Add("12_30", "", 64);
    EXPECT_EQ(db->GetSubtitleID(file, "12_3"), Number("SELECT ID FROM Subtitles WHERE SubtitleFile='12_3'"));
    EXPECT_EQ(db->GetSubtitleID(file, "12_4"), 0);
    EXPECT_EQ(db->GetSubtitleID(file + 1, "12_3"), 0) << "another file's track";
    EXPECT_EQ(db->GetSubtitleID(file, "/srv/video/film.srt"), 0) << "two names on Linux";
    // Differs from the stored key only in case and must delete nothing; the next call removes its
    // exact match.
    db->DeleteSubtitle(file, "/srv/video/FILM.srt");
    db->DeleteSubtitle(file, "12_3");
    EXPECT_EQ(Keys(), "/srv/video/Film.srt;12_30;");
}

TEST_F(DBSubtitlesTest, APrefixDeleteTakesTheFilesTracksOnlyAndReadsPercentAndUnderscoreAsThemselves) {
    // The prefix "/srv/video/Film" takes the first three keys. The other three differ from it by
    // case, by an X in place of the slash, and by a percent sign.
    for (const char* key : {"/srv/video/Film.srt", "/srv/video/Film.en.srt", "/srv/video/Film 2.srt",
                            "/srv/video/film.srt", "/srv/videoXFilm.srt", "/srv/video/Fi%m.srt"})
        Add(key);
    Add(std::to_string(file) + "_2", "", 64);
    db->DeleteSubtitlesByPrefix(file, "/srv/video/Film");
    EXPECT_EQ(Keys(), "/srv/video/film.srt;/srv/videoXFilm.srt;/srv/video/Fi%m.srt;" + std::to_string(file) + "_2;");
    // Read as a LIKE pattern, the underscore would match the X in "/srv/videoXFilm.srt". Taken
    // literally, it matches no key.
    db->DeleteSubtitlesByPrefix(file, "/srv/video_Fi");
    // As a LIKE pattern this would also take "/srv/video/film.srt", since SQLite's LIKE ignores
    // ASCII case by default. Only the key with a real percent sign goes.
    db->DeleteSubtitlesByPrefix(file, "/srv/video/Fi%");
    EXPECT_EQ(Keys(), "/srv/video/film.srt;/srv/videoXFilm.srt;" + std::to_string(file) + "_2;");
}

TEST_F(DBSubtitlesTest, AnUpdateWithoutDataChangesOnlyTheLanguage) {
    Add("/srv/video/Film.srt", "first");
    const long long id = db->GetSubtitleID(file, "/srv/video/Film.srt");
    db->UpdateSubtitle(id, "it", nullptr, 0);
    EXPECT_EQ(Text("SELECT SubtitleLanguage || '/' || CAST(SubtitleData AS TEXT) FROM Subtitles"), "it/first");
    const std::string replaced = "second";
    // A length of 0 keeps the old data even when the pointer is not null.
    db->UpdateSubtitle(id, "es", replaced.data(), 0);
    EXPECT_EQ(Text("SELECT SubtitleLanguage || '/' || CAST(SubtitleData AS TEXT) FROM Subtitles"), "es/first");
    db->UpdateSubtitle(id, "pt", replaced.data(), static_cast<int>(replaced.size()));
    EXPECT_EQ(Text("SELECT SubtitleLanguage || '/' || CAST(SubtitleData AS TEXT) FROM Subtitles"), "pt/second");
}

TEST_F(DBSubtitlesTest, TheChoicePerFileAndRendererIsReplaced) {
    EXPECT_EQ(db->GetDeviceSubtitle(file, 0), 0) << "no row: chosen automatically";
    db->SetDeviceSubtitle(file, 0, 5);
    db->SetDeviceSubtitle(file, 0, 7);
    // Renderer 4 has a row of its own, and -1 is stored and returned as it is, distinct from the 0
    // that stands for no row.
    db->SetDeviceSubtitle(file, 4, -1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM SubtitlesToFiles WHERE DeviceID=0"), 1);
    EXPECT_EQ(db->GetDeviceSubtitle(file, 0), 7);
    EXPECT_EQ(db->GetDeviceSubtitle(file, 4), -1);
    // The subtitle must match as well: the row now holds 7, so asking to delete 5 changes nothing.
    db->DeleteDeviceSubtitle(file, 0, 5);
    EXPECT_EQ(db->GetDeviceSubtitle(file, 0), 7) << "another subtitle's row stays";
    db->DeleteDeviceSubtitle(file, 0, 7);
    EXPECT_EQ(db->GetDeviceSubtitle(file, 0), 0);
    EXPECT_EQ(db->GetDeviceSubtitle(file, 4), -1);

    // Deleting the file takes its tracks and choices along.
    Add("/srv/video/Film.srt");
    Run("DELETE FROM Files WHERE ID=" + std::to_string(file));
    // Before the delete there was one track and renderer 4's choice. Counts cannot be negative, so
    // a sum of 0 means both tables are empty.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Subtitles") + Number("SELECT COUNT(*) FROM SubtitlesToFiles"), 0);
}

}  // namespace
