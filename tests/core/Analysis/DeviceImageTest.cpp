/*
 * Writes pictures the way a renderer would receive them and checks the resulting files with
 * ImageMagick, a reader independent of the code under test. Sources come from the shared image
 * fixtures and go through the image helper, either as a file or as thumbnail bytes in memory, into
 * a folder belonging to the test. The cases cover scaling, orientation, the background canvas,
 * colour depths that JPEG cannot hold, and pictures registered under a number. Failures are
 * checked by the return value together with the log or the absence of output.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Analysis/ImageResources.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

using tsm::test::IdentifyImage;
using tsm::test::PixelColours;

// Passes itself to the base template, which gives this suite its own fixture folder and starts and
// stops the image library around its tests.
class DeviceImageTest : public tsm::test::ImageFixtureTest<DeviceImageTest> {
protected:
    // A stored thumbnail written for a renderer as PNG (exact pixels); "" when nothing was written.
    std::string Thumbnail(const std::string& source, unsigned size, const CImageDimensions& dimensions) {
        const std::string bytes = tsm::test::ReadWholeFile(Path(source));
        // The counter gives every call a new file, device-1.png, then device-2.png, so a result
        // cannot be confused with one left by an earlier case.
        const std::string out = Out("device-" + std::to_string(++m_Count) + ".png");
        if (!m_Helper.SaveThumbnailToFile(out, reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<unsigned>(bytes.size()), size, CImageHelper::kFormatPNG,
                                          CImageHelper::kPNGNoCompression, dimensions, 0))
            return std::string();
        return out;
    }
};

// Exact asks for the picture to be set on a canvas of this size instead of just being scaled. The
// background is 0xRRGGBB, so 0x2040FF reads back as "2040FF".
CImageDimensions Canvas(int width, int height, unsigned background = 0x00FF00) {
    CImageDimensions dimensions;
    dimensions.Width = width;
    dimensions.Height = height;
    dimensions.Exact = true;
    dimensions.Background = background;
    return dimensions;
}

TEST_F(DeviceImageTest, PictureForARendererWithoutCanvas) {
    CImageDimensions codec;
    codec.Width = 1920;
    codec.Height = 1080;
    const std::string out = Out("device.jpg");
    ASSERT_TRUE(m_Helper.SaveImageToFile(out, Path("plain-4000x3000.jpg"), 1920, CImageHelper::kFormatJPEG,
                                         CImageHelper::kThumbnailJPEGFlags, false, codec, 0));
    // 3000 * 1920 / 4000 = 1440. That exceeds the codec's height of 1080, which shows that without
    // Exact the given height does not limit the picture.
    EXPECT_EQ(IdentifyImage(out), "1920x1440 JPEG");

    // The renderer turns pictures itself: the stored orientation stays.
    for (bool canRotate : {true, false}) {
        ASSERT_TRUE(m_Helper.SaveImageToFile(out, Path("orient-6.jpg"), 1920, CImageHelper::kFormatJPEG,
                                             CImageHelper::kThumbnailJPEGFlags, canRotate, codec, 0));
        // The picture is smaller than 1920 and is not enlarged. Turning it swaps its sides, so
        // 40x60 proves that the helper rotated it and 60x40 that it left the pixels alone.
        EXPECT_EQ(IdentifyImage(out), canRotate ? "60x40 JPEG" : "40x60 JPEG");
    }
}

TEST_F(DeviceImageTest, CanvasMarginsAndMinimumWidth) {
    struct Case {
        const char* source;
        unsigned size;
        CImageDimensions dimensions;
        const char* expected;
    };
    CImageDimensions minimum;
    minimum.MinWidth = 150;
    // Margins are whole pixels, equal on both sides. For the 121-high canvas (121 - 100) / 2 gives
    // 10, and 100 + 2 * 10 makes 120. Where the picture is larger than the canvas, as 300 against
    // 120, the margin is 0.
    const Case cases[] = {
        // 160 x 100 on 160 x 120: margins 0 and 10.
        {"plain-161x100.png", 160, Canvas(160, 120), "160x120 PNG"},
        // An odd difference leaves the canvas one pixel short.
        {"plain-161x100.png", 160, Canvas(160, 121), "160x120 PNG"},
        // Larger than the canvas in height: that side keeps its size, nothing is cut.
        {"plain-200x300.png", 160, Canvas(160, 120), "160x160 PNG"},
        {"plain-200x300.png", 400, Canvas(160, 120), "200x300 PNG"},
        // Narrower than the minimum width and taller: brought to that height.
        {"plain-100x200.png", 160, minimum, "76x150 PNG"},
        {"plain-100x100.png", 160, minimum, "100x100 PNG"},
    };
    for (const Case& c : cases) {
        const std::string out = Thumbnail(c.source, c.size, c.dimensions);
        ASSERT_FALSE(out.empty()) << c.source;
        EXPECT_EQ(IdentifyImage(out), c.expected) << c.source << " " << c.dimensions.Height;
    }
    // The canvas has the background colour; the picture sits in its middle.
    const std::string out = Thumbnail("plain-161x100.png", 160, Canvas(160, 120, 0x2040FF));
    // With margins of 10 the picture fills rows 10 to 109, so these four points lie on either side
    // of its top and bottom edges. PNG output keeps the colours exact, which allows comparing them
    // as text.
    EXPECT_EQ(PixelColours(out, {{80, 9}, {80, 10}, {80, 109}, {80, 110}}),
              (std::vector<std::string>{"2040FF", "FFA500", "FFA500", "2040FF"}));
}

TEST_F(DeviceImageTest, BitDepthsForJPEG) {
    CImageDimensions codec;
    tsm::log::Capture capture("TSMM");
    const std::string out = Out("alpha.jpg");
    ASSERT_TRUE(m_Helper.SaveImageToFile(out, Path("alpha.png"), 160, CImageHelper::kFormatJPEG,
                                         CImageHelper::kThumbnailJPEGFlags, false, codec, 1));
    EXPECT_EQ(IdentifyImage(out), "160x80 JPEG");
    // JPEG has no alpha channel, so the picture is reduced to 24 bits and the change is logged
    // once.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "BPP not supported by format: 2, so converting to 24 bpp"), 1);

    EXPECT_FALSE(m_Helper.SaveImageToFile(Out("grey.jpg"), Path("grey16.png"), 160, CImageHelper::kFormatJPEG,
                                          CImageHelper::kThumbnailJPEGFlags, false, codec, 0));
    // This source is refused, not converted, and the refusal must not leave a partial file behind.
    EXPECT_FALSE(tsm::test::FileExists(Out("grey.jpg")));

    EXPECT_FALSE(m_Helper.SaveImageToFile(Out("x.jpg"), Path("unknown.xyz"), 160, CImageHelper::kFormatJPEG,
                                          CImageHelper::kThumbnailJPEGFlags, false, codec, 0));
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, Path("unknown.xyz") + " - Unknown image format!"), 1);
}

TEST_F(DeviceImageTest, ProgramPictures) {
    // Static, so the bytes stay valid until the process ends, however long the registered picture
    // is used.
    static const std::string picture = tsm::test::ReadWholeFile(Path("corner.png"));
    CImageResources::Add(7, reinterpret_cast<const unsigned char*>(picture.data()), picture.size());

    std::unique_ptr<unsigned char[]> bytes;
    unsigned length = 0;
    // On success the caller owns the PNG in `bytes`, with its size in `length`; 30 bounds the
    // longer side, giving 30x20.
    ASSERT_TRUE(CImageHelper::GetResourceThumbnailPNG(7, 30, bytes, length));
    tsm::test::WriteWholeFile(Out("resource.png"), bytes.get(), length);
    EXPECT_EQ(IdentifyImage(Out("resource.png")), "30x20 PNG");

    CImageBitmap image;
    EXPECT_TRUE(CImageHelper::GetResourceImage(7, 30, image));
    EXPECT_TRUE(image.IsValid());

    tsm::log::Capture capture("TSMM");
    // Drops the earlier thumbnail, as otherwise the nullptr check below could not show that a
    // failed call hands out nothing.
    bytes.reset();
    EXPECT_FALSE(CImageHelper::GetResourceThumbnailPNG(99, 30, bytes, length));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to find resource 99 with error 2"), 1);
}

}  // namespace
