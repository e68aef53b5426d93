// Pictures in the library: storing, attaching and removing them, and the cover a
// disk folder shows, found among the files the tests write into folders of their own.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DBMainTestSupport.h"
#include "core/Database/Main/ThumbnailSize.h"
#include "platform/os/TempFolder.h"

using namespace tsm::test;
using tsm::log::Capture;
using tsm::log::SEVERE;

namespace {

// Every picture has a width of its own, so the thumbnail (the pictures are smaller
// than the thumbnail size, which keeps their size) tells which file it came from.
enum Picture {
    // The values must agree with the "w" numbers in the tests' file lists ("w40" for kFolderJpg)
    // and stay below the size of 160 set in SetUp. A wider picture would be scaled down and no
    // longer show its own width.
    kFolderJpg = 40,
    kFrontJpg = 50,
    kMyMoviesCover = 60,
    kFolderPng = 70,
    kLarge = 80,
    kSmall = 90,
    kPackageCover = 100,
    kTbn = 110,
    kSeriesPoster = 120,
    kOutside = 130
};

// Builds small picture files in a temporary folder, lets the database search that folder for a
// cover, and recognises the winner by its width. Write turns a short content string into a picture
// or a text file, and CoverWidth runs the search and measures the result. Further tests store
// thumbnails and attach them to folders and files. The image library has to be initialised before
// any of this, which happens once for the whole suite, while the global thumbnail size is set
// again before each test.
class DBThumbnailsTest : public MainDBTest {
protected:
    static void SetUpTestSuite() { CImageHelper::InitialiseLibrary(); }
    static void TearDownTestSuite() { CImageHelper::DeInitialiseLibrary(); }
    void SetUp() override {
        MainDBTest::SetUp();
        // Set for every test because the size is a global, and one test below changes it to 0 and
        // ends with 20.
        g_nThumbnailSize = 160;
    }

    // A plain picture of that width, made once per build.
    static std::string Picture(int width, const char* extension) {
        const std::string size = "s=" + std::to_string(width) + "x30";
        // Width and extension are both part of the name, so the JPEG and the PNG of one width are
        // separate fixtures. The arguments have ffmpeg draw a single red frame, 30 pixels high.
        const std::string path = MediaFixture("cover-" + std::to_string(width) + extension,
                                              {"-f", "lavfi", "-i", "color=c=red:" + size, "-frames:v", "1"});
        EXPECT_FALSE(path.empty());
        return path;
    }

    // Writes a file into the test's folder (creating its subfolders): a picture
    // named by its width ("w40", as JPEG unless the name ends in ".png"), or text.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string path = m_Folder.File(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The digit is required so that text that merely starts with "w" is written as text. The
        // cast is needed because isdigit is undefined for negative char values.
        if (content.rfind("w", 0) == 0 && content.size() > 1 && isdigit(static_cast<unsigned char>(content[1]))) {
            // The comparison is case-sensitive, and names such as "A.tbn" or "FOLDER.Jpg" get JPEG
            // data.
            const bool png = name.size() > 4 && name.substr(name.size() - 4) == ".png";
            EXPECT_TRUE(CopyFile(Picture(std::stoi(content.substr(1)), png ? ".png" : ".jpg"), path));
        } else {
            WriteWholeFile(path, reinterpret_cast<const unsigned char*>(content.data()), content.size());
        }
        return path;
    }

    // Width of the cover found in the test's folder, 0 when none was made.
    int CoverWidth() {
        std::unique_ptr<unsigned char[]> data;
        unsigned size = 0;
        // A failed search must also leave the buffer null, so a caller has nothing to use by
        // mistake.
        if (!db->FindFolderThumbnail(m_Folder.Path(), data, size)) {
            EXPECT_EQ(data, nullptr);
            return 0;
        }
        // Written to a second folder, because a cover.jpg in m_Folder would become part of what a
        // later search sees.
        const std::string out = m_Out.File("cover.jpg");
        WriteWholeFile(out, data.get(), size);
        const std::string identified = IdentifyImage(out);
        EXPECT_NE(identified.find(" JPEG"), std::string::npos) << identified;
        // atoi reads the number at the start of the text and stops at the first character that is
        // not a digit.
        return std::atoi(identified.c_str());
    }

    TempDir m_Folder;
    TempDir m_Out;
};

// The path goes into the XML unescaped, so it must not contain "&" or "<". No test writes the
// back.jpg named here, so only the front picture can give a width.
std::string MovieCollection(const std::string& front) {
    return "<Title><COVERS><FRONT>" + front + "</FRONT><BACK>back.jpg</BACK></COVERS></Title>";
}

TEST_F(DBThumbnailsTest, TheFolderCoverIsTheFirstCandidateInOrder) {
    struct Case {
        const char* what;
        // File name and content, as Write takes them. A content starting with "package:" is
        // handled by the loop below instead.
        std::vector<std::pair<std::string, std::string>> files;
        int width;  // 0: no cover
    };
    // Where several pictures are present, their widths differ, so the expected width names one
    // file. In the first case front.jpg (50) is written before folder.jpg (40) and 40 is expected,
    // so the order of writing must not matter.
    const Case cases[] = {
        {"folder.jpg over front.jpg", {{"front.jpg", "w50"}, {"folder.jpg", "w40"}}, kFolderJpg},
        {"the names ignore case", {{"Front.JPG", "w50"}, {"FOLDER.Jpg", "w40"}}, kFolderJpg},
        {"mymovies.xml's cover over folder.jpg",
         {{"folder.jpg", "w40"},
          {"mymovies.xml", MovieCollection("covers/front cover.jpg")},
          {"covers/front cover.jpg", "w60"}},
         kMyMoviesCover},
        {"movie.nfo names no picture: folder.png",
         {{"movie.nfo", "<movie><thumb>thumb.jpg</thumb></movie>"}, {"thumb.jpg", "w40"}, {"folder.png", "w70"}},
         kFolderPng},
        {"a series file in the metadata folder",
         {{"Metadata/show.xml", "<Data><SERIES><POSTER>poster.jpg</POSTER></SERIES></Data>"},
          {"Metadata/poster.jpg", "w120"},
          {"front.jpg", "w50"}},
         kSeriesPoster},
        {"album art words with their case: none, so front.jpg",
         {{"AlbumArtSmall.jpg", "w90"}, {"AlbumArt_Large.jpg", "w80"}, {"front.jpg", "w50"}},
         kFrontJpg},
        {"the large album art over the small one",
         {{"albumart_small.jpg", "w90"}, {"albumart_large.jpg", "w80"}, {"front.jpg", "w50"}},
         kLarge},
        {"the first *.tbn by name, whatever the case", {{"b.tbn", "w40"}, {"A.tbn", "w110"}}, kTbn},
        {"a package's COVER", {{"film.tgmd", "package:100"}}, kPackageCover},
        {"a package without a COVER", {{"film.tgmd", "package:"}}, 0},
        {"none at all", {{"song.mp3", "not a picture"}, {"notes.txt", "text"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the folder itself along with its contents, hence the create call after it.
        // Without this, a picture from an earlier case could win in a later one.
        std::filesystem::remove_all(m_Folder.Path());
        std::filesystem::create_directories(m_Folder.Path());
        for (const auto& [name, content] : c.files) {
            if (content.rfind("package:", 0) != 0) {
                Write(name, content);
                continue;
            }
            // Python's zipfile stores entries uncompressed unless told otherwise.
            const std::string cover = content.substr(8);
            // After "-c", sys.argv[1] is the archive to write and sys.argv[2] the cover, if there
            // is one. For "package:100" the text after the eight-character prefix is 100, the
            // width of the picture passed.
            std::vector<std::string> command = {kPython, "-c",
                                                "import sys, zipfile\n"
                                                "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                                "z.writestr('NFO', '<movie/>')\n"
                                                "if len(sys.argv) > 2: z.write(sys.argv[2], 'COVER')\n"
                                                "z.close()\n",
                                                m_Folder.File(name)};
            // Without this argument the script sees only two entries in sys.argv and writes no
            // COVER entry.
            if (!cover.empty()) command.push_back(Picture(std::stoi(cover), ".jpg"));
            ASSERT_TRUE(RunProgram(command));
        }
        // Starts after the files are written, so the records come from the search and the checks
        // alone.
        Capture capture;
        EXPECT_EQ(CoverWidth(), c.width);
        if (c.width == 0) {
            // Finding nothing is a normal outcome and must not be logged. The message after << is
            // evaluated only when the check fails, so front() is not called on an empty list.
            EXPECT_TRUE(capture.Records().empty()) << capture.Records().front().message;
        }
    }
    // The package's cover went through a file of ours, removed after use.
    const std::string temp = tsm::os::TempFolder::Path();
    // rfind with position 0 tests only the start of the name. The whole temporary folder is
    // examined, so a "tg_" file left there by anything else fails the test too.
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        EXPECT_NE(entry.path().filename().string().rfind("tg_", 0), 0u) << entry.path();
}

TEST_F(DBThumbnailsTest, OnlyRegularFilesCount) {
    // Opening a FIFO for reading blocks until a writer appears, so a search that tried to read
    // this one would hang. It has to be skipped by its file type, as does the directory named
    // folder.png.
    ASSERT_EQ(::mkfifo(m_Folder.File("folder.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(m_Folder.File("folder.png"));
    Write("front.jpg", "w50");
    EXPECT_EQ(CoverWidth(), kFrontJpg);
}

TEST_F(DBThumbnailsTest, ACoverThatDoesNotDecodeEndsTheSearch) {
    // The content does not start with "w" and a digit, so Write stores it as plain text under a
    // picture's name.
    const std::string broken = Write("folder.jpg", "this is no picture");
    Write("front.jpg", "w50");
    Capture capture;
    // front.jpg would decode, but it is not tried: the first candidate found decides, even when it
    // turns out unusable.
    EXPECT_EQ(CoverWidth(), 0);
    EXPECT_EQ(capture.Count(SEVERE, "Unable to get thumbnail from file: " + broken), 1);
}

TEST_F(DBThumbnailsTest, ACoverNamedOutsideTheMetadataFilesFolderIsRefused) {
    // A picture beside the folder under test, which "../" would reach, and one
    // named by its absolute path.
    const std::string name = std::to_string(kOutside) + ".jpg";
    // If the folder's path ends in a separator, the first parent_path() only strips that and the
    // second goes up one level, to where "../" leads.
    const std::filesystem::path beside =
        std::filesystem::path(m_Folder.Path()).parent_path().parent_path() / ("beside-" + name);
    ASSERT_TRUE(CopyFile(Picture(kOutside, ".jpg"), beside.string()));
    for (const std::string& hostile : {"../" + beside.filename().string(), Picture(kOutside, ".jpg")}) {
        SCOPED_TRACE(hostile);
        // The first round leaves a folder.jpg behind, which would make the second round's check
        // for 0 fail.
        std::filesystem::remove_all(m_Folder.Path());
        std::filesystem::create_directories(m_Folder.Path());
        Write("mymovies.xml", MovieCollection(hostile));
        // The named picture exists and is a proper JPEG, so 0 means it was refused and not that it
        // was missing.
        EXPECT_EQ(CoverWidth(), 0);
        Write("folder.jpg", "w40");
        EXPECT_EQ(CoverWidth(), kFolderJpg) << "the search goes on";
    }
    // The picture lies outside m_Folder, so removing that folder would not take it along.
    std::filesystem::remove(beside);
}

TEST_F(DBThumbnailsTest, AnAddedFolderStoresItsCoverWithOriginZero) {
    Write("folder.jpg", "w40");
    CDBItemFolder folder;
    folder.Type = 32;
    folder.Subtype = 4;
    folder.ParentID = db->GetFolderIDBySubtype(1);
    folder.Title = folder.SortTitle = "Films";
    folder.Path = m_Folder.Path();
    const long long id = db->AddFolder(&folder, nullptr, true);
    ASSERT_GT(id, 0);
    const long long thumbnail = Number("SELECT ThumbnailID FROM Folders WHERE ID=" + std::to_string(id));
    ASSERT_GT(thumbnail, 0);
    // AddFolder also writes the new thumbnail's ID back into the caller's record, which must agree
    // with the row.
    EXPECT_EQ(folder.ThumbnailID, thumbnail);
    EXPECT_EQ(Number("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(thumbnail)), 0);
    std::unique_ptr<unsigned char[]> data;
    unsigned size = 0;
    ASSERT_TRUE(db->GetThumbnailImage(thumbnail, data, size));
    // An ASSERT, so that the test stops here instead of reading the first two bytes of a buffer
    // that is too short.
    ASSERT_GT(size, 2u);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8) << "a JPEG";

    // Every search that finds a cover stores it again.
    EXPECT_GT(db->AddFolderThumbnail(m_Folder.Path()), thumbnail);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 2);

    // A folder without a cover, and one that is no folder on disk, log nothing.
    TempDir empty;
    Capture capture;
    for (const std::string& path : {empty.Path(), std::string()}) {
        CDBItemFolder bare;
        // The empty path gets type 31 and the real but empty folder type 32, which also gives the
        // two their different titles.
        bare.Type = path.empty() ? 31 : 32;
        bare.ParentID = folder.ParentID;
        bare.Title = "Bare " + std::to_string(bare.Type);
        bare.Path = path;
        const long long bareID = db->AddFolder(&bare, nullptr, true);
        ASSERT_GT(bareID, 0);
        EXPECT_EQ(Number("SELECT ThumbnailID FROM Folders WHERE ID=" + std::to_string(bareID)), 0);
    }
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(DBThumbnailsTest, TheThumbnailSizeIsReadFromTheConfigurationAtFirstUse) {
    CDBConfig::GetDB(true, false)->SetThumbnailSize(20);
    // 0 means the size has not been read yet. The search then takes 20 from the configuration, so
    // the 40-pixel cover comes out 20 wide and the global holds 20 afterwards.
    g_nThumbnailSize = 0;
    Write("folder.jpg", "w40");
    EXPECT_EQ(CoverWidth(), 20);
    EXPECT_EQ(g_nThumbnailSize, 20);
    // This fixture's SetUp sets only the global, so without this line the 20 would stay in the
    // configuration.
    CDBConfig::GetDB(true, false)->SetThumbnailSize(160);
}

TEST_F(DBThumbnailsTest, PicturesAttachToFoldersOrFilesByType) {
    const unsigned char bytes[] = {1, 2, 3};
    // Three arbitrary bytes are enough, since storing does not require a picture that decodes. The
    // last argument is the origin: 1 here and 0 for the next one.
    const long long kept = db->AddThumbnailImage(bytes, 3, 1);
    const long long automatic = db->AddThumbnailImage(bytes, 3, 0);
    ASSERT_GT(automatic, kept);
    const long long folder = AddDiskFolder("Pictures", 1);
    const long long file = AddFile("/srv/a.mkv", 11);
    EXPECT_EQ(db->GetFileThumbnailOrigin(file), 0) << "a file without a picture";

    // The type selects the table the ID refers to: 31 updates Folders, while 41 here and 11
    // further down update Files.
    db->SetItemThumbnail(folder, 31, automatic);
    db->SetItemThumbnail(file, 41, kept);
    EXPECT_EQ(Number("SELECT ThumbnailID FROM Folders WHERE ID=" + std::to_string(folder)), automatic);
    EXPECT_EQ(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(file)), kept);
    EXPECT_EQ(db->GetFileThumbnailOrigin(file), 1);

    Capture capture;
    // A type that belongs to neither table is logged and changes no row, so the file keeps its
    // earlier picture.
    db->SetItemThumbnail(file, 99, automatic);
    EXPECT_EQ(capture.Count(SEVERE, "Unknown type: 99"), 1);
    EXPECT_EQ(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(file)), kept);

    // Removing a picture leaves the ids pointing to it.
    db->DeleteThumbnail(kept);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(kept)), 0);
    EXPECT_EQ(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(file)), kept);
    // The file still holds the ID, but no thumbnail row answers to it, and the origin reads as 0
    // just as for a file without a picture.
    EXPECT_EQ(db->GetFileThumbnailOrigin(file), 0);
    db->SetItemThumbnail(file, 11, 0);
    EXPECT_EQ(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(file)), 0);
}

}  // namespace
