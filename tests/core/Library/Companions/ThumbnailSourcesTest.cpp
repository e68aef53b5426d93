// Where a file's thumbnail comes from: the cover files beside it in their order,
// a DVD folder's VOB file and position, and frames or pictures cut from the file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CompanionTestSupport.h"
#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Library/Companions/ThumbnailSources.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/ThreadProcessFile.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;

namespace {

// Both title sets use the same clip, so the DVD test tells them apart by the path of the VOB, not
// by its picture.
const char* kTwoSets = R"(<dvdauthor>
  <vmgm />
  <titleset><titles><pgc><vob file="@CLIP@"/></pgc></titles></titleset>
  <titleset><titles><pgc><vob file="@CLIP@"/></pgc></titles></titleset>
</dvdauthor>
)";

// A JPEG stream starts with the bytes FF D8. The pointer and the length are checked first, so a
// thumbnail without data gives false and is never read.
bool IsJpeg(const CThumbnailBytes& thumbnail) {
    return thumbnail.data && thumbnail.length > 2 && thumbnail.data[0] == 0xFF && thumbnail.data[1] == 0xD8;
}

class ThumbnailSourcesTest : public tsm::test::CompanionTest {
protected:
    // Empty files, in the order given (the listing order must not matter).
    void Files(const std::string& folder, const std::vector<std::string>& names) {
        for (const std::string& name : names) MakeFile(folder + "/" + name, 1);
    }
    // Makes the media file itself and searches at once, so a case must have made its cover files
    // before this call. Songs are passed as kind 10 and films as kind 11.
    std::string Cover(const std::string& media, int kind) { return sources.FindCover(MakeFile(media, 1), kind); }

    CThumbnailSources sources{true};
};

TEST_F(ThumbnailSourcesTest, CoversAreFoundInTheirOrder) {
    // The small picture is made first and folder.jpg is there too, yet the large album art must
    // win.
    Files("a", {"AlbumArt_x_Small.jpg", "AlbumArt_x_Large.jpg", "folder.jpg"});
    EXPECT_EQ(Cover("a/song.mp3", 10), media.File("a/AlbumArt_x_Large.jpg"));
    // The large and small names are matched whatever their case, and the path comes back in the
    // case the disk has.
    Files("b", {"albumart_Y_LARGE.JPG", "albumart_y_small.jpg"});
    EXPECT_EQ(Cover("b/song.mp3", 10), media.File("b/albumart_Y_LARGE.JPG"));
    // Only a back cover in covers/: the later steps still run.
    Files("c", {"Covers/back.jpg", "Folder.JPG"});
    EXPECT_EQ(Cover("c/song.mp3", 10), media.File("c/Folder.JPG"));
    // cd.jpg lies in the same folder and comes first by name; the picture with "front" in its name
    // is still the one taken.
    Files("d", {"covers/cd.jpg", "covers/the front.jpg"});
    EXPECT_EQ(Cover("d/song.mp3", 10), media.File("d/covers/the front.jpg"));
    // A video never looks at music covers.
    Files("e", {"AlbumArt_Large.jpg", "film.png", "folder.jpg"});
    EXPECT_EQ(Cover("e/film.mkv", 11), media.File("e/film.png"));
    Files("f", {"cover.png", "cover.jpg"});
    EXPECT_EQ(Cover("f/film.mkv", 11), media.File("f/cover.jpg"));
    // Folder g holds nothing but the film: a search without a result is an empty path.
    EXPECT_EQ(Cover("g/film.mkv", 11), "");

    // The artwork folder comes after the file's own picture, before folder pictures.
    const std::string artwork = MakeDir("art");
    // Set only now, after the cases above have run. Film.PNG must match film.mkv without regard to
    // case and be preferred to the folder.jpg right beside the film.
    CDBConfig::GetDB(true, false)->SetPathToArtwork(artwork);
    Files("art", {"Film.PNG"});
    Files("h", {"folder.jpg"});
    EXPECT_EQ(Cover("h/film.mkv", 11), media.File("art/Film.PNG"));
}

TEST_F(ThumbnailSourcesTest, ACoverBecomesAJpegThumbnail) {
    // The source is a PNG, so JPEG bytes at the end show that the cover was converted and not just
    // copied.
    const std::string red =
        tsm::test::MediaFixture("cover-red.png", {"-f", "lavfi", "-i", "color=red:s=320x200", "-frames:v", "1"});
    ASSERT_FALSE(red.empty());
    MakeDir("v");
    ASSERT_TRUE(tsm::test::CopyFile(red, media.File("v/folder.png")));
    CThumbnailBytes thumbnail;
    EXPECT_TRUE(sources.GetThumbnailExternal(MakeFile("v/film.mkv", 1), 11, thumbnail));
    EXPECT_TRUE(IsJpeg(thumbnail));

    // A cover that is no picture is found but gives no bytes.
    MakeFile("w/folder.jpg", 100);
    // A fresh object, so the null pointer checked below cannot be confused with the bytes of the
    // first cover. The return value tells only that a cover was found; a caller has to look at the
    // data as well.
    CThumbnailBytes broken;
    EXPECT_TRUE(sources.GetThumbnailExternal(MakeFile("w/film.mkv", 1), 11, broken));
    EXPECT_EQ(broken.data, nullptr);
}

TEST_F(ThumbnailSourcesTest, TheChapterRuleGivesThePosition) {
    EXPECT_EQ(CThumbnailSources::PositionInAngle({10, 30, 50}), 25);
    EXPECT_EQ(CThumbnailSources::PositionInAngle({10, 30}), 9);
    EXPECT_EQ(CThumbnailSources::PositionInAngle({30, 20}), 15);
    EXPECT_EQ(CThumbnailSources::PositionInAngle({81.9, 5}), 40);
    EXPECT_EQ(CThumbnailSources::PositionInAngle({}), 15);
}

TEST_F(ThumbnailSourcesTest, ADvdFolderGivesTheVobOfItsRecordedTitleSet) {
    const std::string source = tsm::test::DVDFixture("thumbnail-two-sets", kTwoSets);
    ASSERT_FALSE(source.empty());
    const std::string disc = MakeDir("Disc/VIDEO_TS");
    std::filesystem::copy(source, disc, std::filesystem::copy_options::recursive);
    const long long item = AddFile(disc + "/VTS_02_0.IFO", 11);
    struct Case {
        const char* ifo;
        const char* vob;
    };
    // VIDEO_TS.IFO belongs to no numbered title set; the VOB of the second set is expected for it.
    for (const Case& c : {Case{"VTS_02_0.IFO", "VTS_02_1.VOB"}, Case{"VTS_01_0.IFO", "VTS_01_1.VOB"},
                          Case{"VIDEO_TS.IFO", "VTS_02_1.VOB"}}) {
        // The empty prefix removes all the item's external files, so the record added next is the
        // only one the lookup can find.
        db->DeleteExternalFilesByPrefix(item, "");
        db->AddExternalFile(item, 32, disc + "/" + c.ifo);
        // Starts below the accepted range, so a lookup that never sets the position fails the
        // check for 0 or more.
        int position = -1;
        EXPECT_EQ(sources.GetPathForThumbnail(item, 12, position), disc + "/" + c.vob) << c.ifo;
        EXPECT_GE(position, 0) << c.ifo;
        EXPECT_LT(position, 15) << c.ifo;
    }
    // The record of the last case, VIDEO_TS.IFO, is still in place. The path and position found
    // from it go on into the frame extraction, as a video of type 11.
    int position = -1;
    const std::string vob = sources.GetPathForThumbnail(item, 12, position);
    CThumbnailBytes frame;
    EXPECT_TRUE(sources.GetFileThumbnail(vob, 11, 0, frame, position, -1, true));
    EXPECT_TRUE(IsJpeg(frame));

    // Other subtypes, a missing record and a missing VOB give nothing.
    EXPECT_EQ(sources.GetPathForThumbnail(item, 0, position), "");
    Capture capture;
    // The VOB of the first set stays on the disk, so the empty result also shows that another
    // set's file is not taken instead.
    std::filesystem::remove(disc + "/VTS_02_1.VOB");
    db->DeleteExternalFilesByPrefix(item, "");
    db->AddExternalFile(item, 32, disc + "/VTS_02_0.IFO");
    EXPECT_EQ(sources.GetPathForThumbnail(item, 12, position), "");
    db->DeleteExternalFilesByPrefix(item, "");
    EXPECT_EQ(sources.GetPathForThumbnail(item, 12, position), "");
    // Two lookups came back empty under this capture, but the message may appear only once.
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "External file not found for: " + std::to_string(item) + " (12)"), 1);
}

TEST_F(ThumbnailSourcesTest, FramesPicturesAndPhotosBecomeThumbnails) {
    const std::string video = tsm::test::MediaFixture(
        "thumb-video.mkv",
        {"-f", "lavfi", "-i", "testsrc=s=320x240:r=5:d=3", "-c:v", "libx264", "-preset", "ultrafast"});
    const std::string photo =
        tsm::test::MediaFixture("thumb-photo.jpg", {"-f", "lavfi", "-i", "color=blue:s=640x480", "-frames:v", "1"});
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(photo.empty());
    CThumbnailBytes frame, picture, none;
    // 3000000 is the clip's three seconds in microseconds; no position is given, so both position
    // arguments stay at -1.
    EXPECT_TRUE(sources.GetFileThumbnail(video, 11, 3000000, frame, -1, -1, true));
    EXPECT_TRUE(IsJpeg(frame));
    EXPECT_TRUE(sources.GetFileThumbnail(photo, 12, 0, picture, -1, -1, true));
    EXPECT_TRUE(IsJpeg(picture));
    // Making a thumbnail from a photo must leave the photo itself on the disk.
    EXPECT_TRUE(std::filesystem::exists(photo));
    Capture capture;
    EXPECT_FALSE(sources.GetFileThumbnail(photo, 13, 0, none, -1, -1, true));
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unknown file type: 13"), 1);
}

}  // namespace
