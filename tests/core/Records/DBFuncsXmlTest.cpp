// Escaping text for XML, and the cover a metadata XML file beside the media names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/Database/Main/DBFuncs.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// The double quote comes through as it is, while the other four characters become entities. Text
// that is already escaped gets escaped again: the ampersand of "&amp;" turns into "&amp;amp;", so
// a caller must escape a value exactly once. The three functions change the string in place, and
// EscapeXML also returns 1 here.
TEST(DBFuncsXmlTest, EscapesAmpersandsAnglesAndApostrophes) {
    std::string text = "a&b<c>'d\"e";
    EXPECT_EQ(CDBFuncs::EscapeXML(text), 1);
    EXPECT_EQ(text, "a&amp;b&lt;c&gt;&apos;d\"e");
    std::string escaped = "&amp; ''";
    CDBFuncs::EscapeXMLA(escaped);
    EXPECT_EQ(escaped, "&amp;amp; &apos;&apos;");
    std::string wide = "<>";
    CDBFuncs::EscapeXMLW(wide);
    EXPECT_EQ(wide, "&lt;&gt;");
}

// Artwork rewrites the same meta.xml on each call, so a case sees only its own content, and the
// folder of that file is the one the expected image paths are built on.
class DBFuncsArtworkTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = folder.File(name);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is handed to the code under test. Binary mode keeps the byte order
        // mark of one case unchanged.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string Artwork(const std::string& content, int kind) {
        return CDBFuncs::GetFolderArtworkFromExternalFile(Write("meta.xml", content), kind);
    }
    tsm::test::TempDir folder;
};

// Kind 1 reads FRONT and kind 2 BACK below COVERS, while kind 4 reads POSTER, BANNER or FANART
// below SERIES; kind 3 finds nothing in the same SERIES element. Element names are case sensitive.
// An empty FRONT does not fall back to BACK, and an empty COVERS does not erase the "b.jpg" found
// before it.
TEST_F(DBFuncsArtworkTest, TheLastUsableElementNamesTheImageInTheFilesFolder) {
    const struct {
        const char* xml;
        int kind;
        const char* image;  // relative to the folder; "" for none
    } cases[] = {
        {"<Title><COVERS><FRONT>front.jpg</FRONT><BACK>back.jpg</BACK></COVERS></Title>", 1, "front.jpg"},
        {"<Title><COVERS><BACK>back.jpg</BACK></COVERS></Title>", 2, "back.jpg"},
        {"<Title><COVERS><FRONT></FRONT><BACK>back.jpg</BACK></COVERS></Title>", 1, ""},
        {"<Title><COVERS><FRONT>a.jpg</FRONT></COVERS><COVERS><FRONT>b.jpg</FRONT></COVERS><COVERS/></Title>", 1,
         "b.jpg"},
        {"<Series><SERIES><POSTER>p.jpg</POSTER><BANNER>b.jpg</BANNER></SERIES></Series>", 4, "b.jpg"},
        {"<Series><SERIES><FANART>art/f.jpg</FANART></SERIES></Series>", 4, "art/f.jpg"},
        {"<Series><SERIES><FANART>f.jpg</FANART></SERIES></Series>", 3, ""},
        {"<Title><covers><front>front.jpg</front></covers></Title>", 1, ""},
        // Names that would lead out of the folder are refused; an earlier good one stays.
        {"<Title><COVERS><FRONT>/etc/ssl/private/key.jpg</FRONT></COVERS></Title>", 1, ""},
        {"<Title><COVERS><FRONT>ok.jpg</FRONT></COVERS><COVERS><FRONT>../../x.jpg</FRONT></COVERS></Title>", 1,
         "ok.jpg"},
        {"<Title><COVERS><FRONT>a/../../x.jpg</FRONT></COVERS></Title>", 1, ""},
        {"<Title><COVERS><FRONT>..x.jpg</FRONT></COVERS></Title>", 1, "..x.jpg"},
        {"\xEF\xBB\xBF<Title><COVERS><FRONT>bom.jpg</FRONT></COVERS></Title>", 1, "bom.jpg"},
    };
    for (const auto& c : cases) {
        // An empty image must give an empty string, not the path of the folder itself.
        const std::string expected = *c.image ? folder.File(c.image) : std::string();
        EXPECT_EQ(Artwork(c.xml, c.kind), expected) << c.xml;
    }
    // A name is cut to 1024 bytes rather than refused: of 2000 letters the first 1024 remain.
    const std::string longName(2000, 'n');
    EXPECT_EQ(Artwork("<T><COVERS><FRONT>" + longName + "</FRONT></COVERS></T>", 1),
              folder.File(longName.substr(0, 1024)));
}

TEST_F(DBFuncsArtworkTest, FilesOutsideTheSizeLimitsOrNotXmlYieldNothing) {
    const std::string cover = "<T><COVERS><FRONT>a.jpg</FRONT></COVERS></T>";
    EXPECT_EQ(Artwork("<T>", 1), "") << "3 bytes are not read";
    // Trailing spaces keep the XML well formed, so the size alone decides: a file of 512000 bytes
    // is refused and one of 511999 is read.
    EXPECT_EQ(Artwork(cover + std::string(512000 - cover.size(), ' '), 1), "");
    EXPECT_EQ(Artwork(cover + std::string(511999 - cover.size(), ' '), 1), folder.File("a.jpg"));
    EXPECT_EQ(CDBFuncs::GetFolderArtworkFromExternalFile(folder.File("missing.xml"), 1), "");

    // The capture starts before the damaged file is parsed, because its log line is counted below.
    Capture capture;
    const std::string broken = Write("broken.xml", "<T><COVERS></T>");
    EXPECT_EQ(CDBFuncs::GetFolderArtworkFromExternalFile(broken, 1), "");
    EXPECT_EQ(capture.Count(SEVERE, "Unable to parse XML file (-1): " + broken), 1);
    const std::string entity = Write("entity.xml", "<!DOCTYPE T [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><T/>");
    EXPECT_EQ(CDBFuncs::GetFolderArtworkFromExternalFile(entity, 1), "");

    // Nobody writes to this FIFO, so an ordinary open for reading would hang the test run instead
    // of failing an expectation.
    const std::string fifo = folder.File("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CDBFuncs::GetFolderArtworkFromExternalFile(fifo, 1), "") << "returns at once, never opens it";
}

}  // namespace
