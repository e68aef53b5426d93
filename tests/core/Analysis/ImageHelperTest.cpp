/*
 * Checks CImageHelper from plain size arithmetic up to whole pictures. Most picture tests take a
 * fixture file, have the helper read or shrink it, write the resulting bytes out again and let
 * ImageMagick judge the file, so sizes and colours are confirmed by a second reader. Failures are
 * checked through the return value, the output buffer and the messages captured under "TSMM". The
 * switch for reduced JPEG decoding is static and outlives a test, so it has to be put back after
 * each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Tick.h"
#include "support/TempDir.h"

namespace {

using tsm::test::IdentifyImage;
using tsm::test::IsRed;
using tsm::test::PixelColours;

// Passes itself to its base as the template argument. The helper, the output counter and the Path
// and Out functions used below are inherited from there.
class ImageHelperTest : public tsm::test::ImageFixtureTest<ImageHelperTest> {
protected:
    // The size test leaves this switch false after its second round. Without the reset, later
    // tests in the same process would decode JPEGs the other way, depending on the order they run
    // in.
    void TearDown() override { CImageHelper::s_ReducedJPEGDecode = true; }

    // Makes a thumbnail and writes it to a file for ImageMagick to look at; "" when none was made.
    std::string Thumbnail(const std::string& name, unsigned size = 160, int format = CImageHelper::kFormatJPEG,
                          int flags = CImageHelper::kThumbnailJPEGFlags) {
        // GetFileThumbnail hands over the encoded picture in this buffer, which is freed when the
        // function returns. The file written below is all that remains of it.
        std::unique_ptr<unsigned char[]> bytes;
        unsigned length = 0;
        if (!m_Helper.GetFileThumbnail(Path(name), size, bytes, length, format, flags)) return std::string();
        // A fatal ASSERT_ returns without a value, which a function returning a string does not
        // allow, so this check can only be an EXPECT_.
        EXPECT_GT(length, 0u);
        // The counter gives each thumbnail of a test its own name, so earlier ones survive. The
        // orientation test needs that, as it reads all eight at its end. Formats other than PNG
        // get ".jpg".
        const std::string out =
            Out("out-" + std::to_string(++m_Count) + (format == CImageHelper::kFormatPNG ? ".png" : ".jpg"));
        tsm::test::WriteWholeFile(out, bytes.get(), length);
        return out;
    }
};

// FitDimensions keeps the proportions, and the expected values show its rounding: the scaled side
// is cut to a whole number, then an odd one is raised to even.
TEST(ImageFit, FitDimensions) {
    struct Case {
        int width, height, maxWidth, maxHeight, outWidth, outHeight;
    };
    // For 1000x750 with a maximum width of 333, the height is 249.75, cut to 249 and raised to
    // 250, and the width 333 becomes 334. A maximum of 0 sets no limit, so 641x481 with two zeros
    // comes back unchanged, odd sides included. 100x200 in a square of 150 gives 75, raised to 76.
    const Case cases[] = {
        {1920, 1080, 1280, 0, 1280, 720}, {1000, 750, 333, 0, 334, 250},    {641, 481, 0, 0, 641, 481},
        {3000, 2000, 160, 160, 160, 106}, {2000, 3000, 160, 160, 106, 160}, {1000, 1001, 160, 160, 160, 160},
        {161, 100, 160, 160, 160, 100},   {100, 200, 150, 150, 76, 150},    {100, 800, 160, 160, 20, 160},
    };
    for (const Case& c : cases) {
        int width = 0;
        int height = 0;
        CImageHelper::FitDimensions(c.width, c.height, c.maxWidth, c.maxHeight, width, height);
        EXPECT_EQ(width, c.outWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.outHeight) << c.width << "x" << c.height;
    }
}

TEST_F(ImageHelperTest, FileInformationAndExif) {
    CDBItemFile record;
    // A year set beforehand shows that the date from the picture replaces an existing value, as
    // 2014 is expected below.
    record.Year = 1990;
    // The 12 passed here comes back as the type of both the stream and the record. The calls that
    // pass -1 do not check a type.
    ASSERT_TRUE(m_Helper.GetFileInformation(Path("exif.jpg"), &record, 12, true, true));
    ASSERT_EQ(record.VideoStreams.size(), 1u);
    const CDBStream& stream = *record.VideoStreams.front();
    EXPECT_EQ(stream.Type, 12);
    // Joined into the form IdentifyImage returns, so the size is compared with what ImageMagick
    // reads and not with numbers kept here.
    EXPECT_EQ(std::to_string(stream.Width) + "x" + std::to_string(stream.Height) + " JPEG",
              IdentifyImage(Path("exif.jpg")));
    EXPECT_EQ(stream.BitsPerPixel, 24);
    EXPECT_EQ(stream.Subsampling, 2);  // RGB
    EXPECT_EQ(stream.PixelFormat, 12);
    // This is the EXIF orientation number, from 1 to 8, and not an angle.
    EXPECT_EQ(stream.Rotation, 6);
    EXPECT_EQ(stream.Flags, 1);
    EXPECT_EQ(record.Type, 12);
    EXPECT_EQ(record.Container, "jpeg");
    ASSERT_EQ(record.Authors.size(), 1u);
    EXPECT_EQ(record.Authors.front()->Data, "Jane Doe");
    EXPECT_EQ(record.DateCreated.Format("%Y-%m-%d %H:%M:%S"), "2014-07-15 10:20:30");
    EXPECT_EQ(record.Year, 2014);
    EXPECT_EQ(record.Month, 7);

    // The same artist in other letters adds nothing; a date that does not parse changes nothing.
    CDBItemFile other;
    // This record is used for two reads in turn. The first must leave 1990 and month 0 alone and
    // brings the artist in small letters; the second meets "Jane Doe" and must keep the single
    // entry in its first spelling.
    other.Year = 1990;
    ASSERT_TRUE(m_Helper.GetFileInformation(Path("exif-bad-date.jpg"), &other, -1, true, true));
    EXPECT_EQ(other.Year, 1990);
    EXPECT_EQ(other.Month, 0);
    ASSERT_TRUE(m_Helper.GetFileInformation(Path("exif.jpg"), &other, -1, true, true));
    EXPECT_EQ(other.Authors.size(), 1u);
    EXPECT_EQ(other.Authors.front()->Data, "jane doe");

    // Without the metadata pass: no rotation, no colour space, no dates.
    CDBItemFile plain;
    ASSERT_TRUE(m_Helper.GetFileInformation(Path("exif.jpg"), &plain, -1, true, false));
    // The same file gave 6 and 1 above, so the zeros come from the last argument and not from the
    // picture.
    EXPECT_EQ(plain.VideoStreams.front()->Rotation, 0);
    EXPECT_EQ(plain.VideoStreams.front()->Flags, 0);
    EXPECT_EQ(plain.Year, 0);
    EXPECT_TRUE(plain.Authors.empty());

    const char* const containers[][2] = {{"plain-161x100.png", "png"}, {"plain.tif", "tiff"}};
    for (const auto& file : containers) {
        // A fresh record for each file, so a container name cannot be left over from the one
        // before.
        CDBItemFile picture;
        ASSERT_TRUE(m_Helper.GetFileInformation(Path(file[0]), &picture, -1, true, true));
        EXPECT_EQ(picture.Container, file[1]);
    }

    tsm::log::Capture capture("TSMM");
    CDBItemFile unknown;
    EXPECT_FALSE(m_Helper.GetFileInformation(Path("unknown.xyz"), &unknown, -1, true, true));
    // A refused file must not leave a half-filled stream in the caller's record.
    EXPECT_TRUE(unknown.VideoStreams.empty());
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, Path("unknown.xyz") + " - Unknown image format!"), 1);
}

TEST_F(ImageHelperTest, ThumbnailSizesForWideTallAndSquarePictures) {
    struct Case {
        const char* file;
        const char* expected;
    };
    // The 100x100 picture stays as it is, since a small picture is not enlarged. For the one with
    // orientation 6 the size is that of the upright picture, so width and height are fitted after
    // the turn.
    const Case cases[] = {
        {"plain-3000x2000.jpg", "160x106 JPEG"},
        // 106.72 truncates to 106; a picture decoded at an eighth (375x251) would give 107, raised to 108.
        {"plain-3000x2001.jpg", "160x106 JPEG"},
        {"plain-2000x3000.jpg", "106x160 JPEG"},
        {"plain-1000x1001.jpg", "160x160 JPEG"},
        {"plain-161x100.png", "160x100 JPEG"},
        // Taller than the square though not wider: fitted as well, or the "thumbnail" stays 800 high.
        {"plain-100x800.png", "20x160 JPEG"},
        {"plain-100x100.png", "100x100 JPEG"},
        {"large-orient-6.jpg", "106x160 JPEG"},
    };
    // Both ways of decoding must end in the same sizes. Reduced decoding may save work but must
    // not change the result, so the target has to come from the full dimensions.
    for (bool reduced : {true, false}) {
        CImageHelper::s_ReducedJPEGDecode = reduced;
        for (const Case& c : cases) {
            const std::string out = Thumbnail(c.file);
            // Stops here when nothing was made, before ImageMagick is given an empty path.
            ASSERT_FALSE(out.empty()) << c.file;
            EXPECT_EQ(IdentifyImage(out), c.expected) << c.file << (reduced ? " reduced" : " full");
        }
    }
    // A different square and format: 3000x2000 fitted into 120 is exactly 120x80, with no rounding
    // involved.
    const std::string png =
        Thumbnail("plain-3000x2000.jpg", 120, CImageHelper::kFormatPNG, CImageHelper::kPNGNoCompression);
    EXPECT_EQ(IdentifyImage(png), "120x80 PNG");
}

// Our upright thumbnail against ImageMagick's -auto-orient of the same file.
TEST_F(ImageHelperTest, ExifOrientationAppliedAsImageMagickDoes) {
    // Starts as an exiftool command line and collects every thumbnail as a further argument, so
    // one run at the end covers all eight.
    std::vector<std::string> outputs = {tsm::test::kExiftool, "-T", "-n", "-Orientation"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string file = "orient-" + std::to_string(orientation) + ".jpg";
        SCOPED_TRACE(file);
        const std::string ours = Thumbnail(file);
        ASSERT_FALSE(ours.empty());
        outputs.push_back(ours);
        // PNG keeps the turned pixels without loss, so the reference adds no colour errors of its
        // own.
        const std::string reference = Out("reference-" + file + ".png");
        ASSERT_TRUE(tsm::test::RunProgram({tsm::test::kConvert, Path(file), "-auto-orient", reference}));
        const std::string size = IdentifyImage(reference);
        // Only the format word is exchanged: "WxH PNG" becomes "WxH JPEG". Equal sizes also matter
        // for the points below, which are used on both pictures with the same coordinates.
        ASSERT_EQ(IdentifyImage(ours), size.substr(0, size.find(' ')) + " JPEG");
        // stoi stops at the first character that is no digit, so "120x80 PNG" gives 120 here and
        // 80 when read from behind the "x".
        const int width = std::stoi(size);
        const int height = std::stoi(size.substr(size.find('x') + 1));
        // The red corner lies in the same quarter.
        const std::vector<std::pair<int, int>> quarters = {{width / 4, height / 4},
                                                           {width * 3 / 4, height / 4},
                                                           {width / 4, height * 3 / 4},
                                                           {width * 3 / 4, height * 3 / 4}};
        const std::vector<std::string> ourColours = PixelColours(ours, quarters);
        const std::vector<std::string> referenceColours = PixelColours(reference, quarters);
        // Both lists must hold four entries before the loop indexes them.
        ASSERT_EQ(ourColours.size(), 4u);
        ASSERT_EQ(referenceColours.size(), 4u);
        // Only red or not red is compared, because JPEG compression shifts the exact colours.
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(IsRed(ourColours[i]), IsRed(referenceColours[i])) << "quarter " << i;
    }
    // No orientation other than upright travels with a thumbnail.
    std::string orientations;
    tsm::test::RunProgram(outputs, &orientations);
    // With these options exiftool prints "-" for a missing tag and 1 for upright, one file to a
    // line. Any other character means that a thumbnail would be turned a second time by its
    // viewer.
    EXPECT_EQ(orientations.find_first_not_of("-1\n"), std::string::npos) << orientations;
}

TEST_F(ImageHelperTest, PixelLayoutsAJPEGCannotHold) {
    tsm::log::Capture capture("TSMM");
    // 32 bits with alpha: the first save fails, a 24-bit copy is saved.
    const std::string alpha = Thumbnail("alpha.png");
    EXPECT_EQ(IdentifyImage(alpha), "160x80 JPEG");
    EXPECT_EQ(capture.Count(tsm::log::INFO, "BPP not supported by format: 2, so converting to 24 bpp"), 1);

    // 16-bit grey is no standard bitmap: refused cleanly, nothing handed out, not reported as success.
    capture.Clear();
    std::unique_ptr<unsigned char[]> bytes;
    // A value no call has set: if it is still 99 after the refusal, the caller's length was left
    // untouched.
    unsigned length = 99;
    EXPECT_FALSE(m_Helper.GetFileThumbnail(Path("grey16.png"), 160, bytes, length, CImageHelper::kFormatJPEG,
                                           CImageHelper::kThumbnailJPEGFlags));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unknown image type for thumbnail: 2"), 1);
    // PNG can hold it.
    EXPECT_EQ(IdentifyImage(Thumbnail("grey16.png", 160, CImageHelper::kFormatPNG, CImageHelper::kPNGNoCompression)),
              "160x80 PNG");
}

TEST_F(ImageHelperTest, ConvertThumbnailFromBytes) {
    const std::string source = tsm::test::ReadWholeFile(Path("plain-3000x2000.jpg"));
    std::unique_ptr<unsigned char[]> bytes;
    unsigned length = 0;
    // The path for pictures already in memory must fit them as the one for files does, hence the
    // same 160x106 as in the size test.
    ASSERT_TRUE(m_Helper.ConvertThumbnail(reinterpret_cast<const unsigned char*>(source.data()),
                                          static_cast<unsigned>(source.size()), 160, bytes, length,
                                          CImageHelper::kFormatJPEG, CImageHelper::kThumbnailJPEGFlags));
    tsm::test::WriteWholeFile(Out("converted.jpg"), bytes.get(), length);
    EXPECT_EQ(IdentifyImage(Out("converted.jpg")), "160x106 JPEG");

    tsm::log::Capture capture("TSMM");
    const std::string garbage = "no picture here, just text";
    // Drops the first thumbnail, so that a null pointer after the failed call shows that nothing
    // new was handed out.
    bytes.reset();
    EXPECT_FALSE(m_Helper.ConvertThumbnail(reinterpret_cast<const unsigned char*>(garbage.data()),
                                           static_cast<unsigned>(garbage.size()), 160, bytes, length,
                                           CImageHelper::kFormatJPEG, CImageHelper::kThumbnailJPEGFlags));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unable to load thumbnail!"), 1);
}

TEST_F(ImageHelperTest, PictureTooLargeIsRefusedFromItsHeader) {
    tsm::log::Capture capture("TSMM");
    // The clock covers both attempts, from the file and from memory.
    const long long start = tsm::GetTickCount64();
    EXPECT_TRUE(Thumbnail("bomb.png").empty());
    const std::string bomb = tsm::test::ReadWholeFile(Path("bomb.png"));
    std::unique_ptr<unsigned char[]> bytes;
    unsigned length = 0;
    EXPECT_FALSE(m_Helper.ConvertThumbnail(reinterpret_cast<const unsigned char*>(bomb.data()),
                                           static_cast<unsigned>(bomb.size()), 160, bytes, length,
                                           CImageHelper::kFormatJPEG, CImageHelper::kThumbnailJPEGFlags));
    // 30000 x 30000 is 900 million pixels, or 2.7 GB at 24 bits each. Finishing both refusals
    // within two seconds shows that the pixels were not unpacked first.
    EXPECT_LT(tsm::GetTickCount64() - start, 2000);
    // Two messages, one for each way in, so neither skips the size check.
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Picture too large (30000 x 30000)"), 2);
    // Its header alone is still information.
    CDBItemFile record;
    // The limit guards decoding only; reading the dimensions must go on working for such a file.
    ASSERT_TRUE(m_Helper.GetFileInformation(Path("bomb.png"), &record, -1, true, true));
    EXPECT_EQ(record.VideoStreams.front()->Width, 30000);
}

}  // namespace
