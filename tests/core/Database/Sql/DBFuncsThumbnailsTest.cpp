// Thumbnail images as blobs with their hash, and fitting a picture size into a box.
#include <cstring>

#include "core/Database/Main/DBMainTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

using DBFuncsThumbnailsTest = tsm::test::MainDBTest;

TEST(DBFuncsThumbnailsHashTest, IsFnv1aOf64Bits) {
    const unsigned char abc[] = {'a', 'b', 'c'};
    // FNV-1a begins with a fixed start value, then for each byte applies XOR first and multiplies
    // second; the reverse order gives another hash.
    EXPECT_EQ(CDBFuncs::HashThumbnail(abc, 3), 0xe71fa2190541574bULL);
    // With no bytes the start value comes back unchanged, and the null pointer is not read.
    EXPECT_EQ(CDBFuncs::HashThumbnail(nullptr, 0), 0xcbf29ce484222325ULL);
}

TEST_F(DBFuncsThumbnailsTest, ImagesRoundTripWithTheirHashAndOrigin) {
    // The zero byte in the middle would cut the image short if it were bound or read as text.
    const unsigned char image[] = {0xFF, 0xD8, 0x00, 0x01, 0xFF, 0xD9};
    const long long id = CDBFuncs::AddThumbnailImage(Connection(), image, sizeof image, 3);
    ASSERT_GT(id, 0);
    // SQLite integers are signed, so a hash with its top bit set is stored as a negative number;
    // the cast compares the same 64 bits.
    EXPECT_EQ(Number("SELECT Hash FROM Thumbnails WHERE ID=" + std::to_string(id)),
              static_cast<long long>(CDBFuncs::HashThumbnail(image, sizeof image)));
    EXPECT_EQ(Number("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(id)), 3);
    EXPECT_EQ(Text("SELECT typeof(Data) FROM Thumbnails WHERE ID=" + std::to_string(id)), "blob");

    std::unique_ptr<unsigned char[]> data;
    unsigned size = 0;
    ASSERT_TRUE(CDBFuncs::GetThumbnailImage(Connection(), id, data, size));
    ASSERT_EQ(size, sizeof image);
    EXPECT_EQ(std::memcmp(data.get(), image, size), 0) << "the bytes after the zero byte too";

    Run("INSERT INTO Thumbnails VALUES(77, x'', 0, 0)");
    Capture capture;
    EXPECT_FALSE(CDBFuncs::GetThumbnailImage(Connection(), 77, data, size));
    EXPECT_EQ(capture.Count(SEVERE, "Empty size for thumbnail!"), 1);
    EXPECT_FALSE(CDBFuncs::GetThumbnailImage(Connection(), 78, data, size));
    EXPECT_EQ(capture.Count(SEVERE, "Thumbnail ID 78 not found!"), 1);
    // Both still held the first image before the failed calls, so this shows that a failure clears
    // them.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    Run("DROP TABLE Thumbnails");
    // A failed insert returns 0, which is why an ID above 0 means success.
    EXPECT_EQ(CDBFuncs::AddThumbnailImage(Connection(), image, sizeof image, 0), 0);
}

TEST(DBFuncsFitDimensionsTest, ScalesByWidthThenHeightToEvenSizes) {
    // A limit of 0 or -1 leaves that side free. For 1080 x 1920 into 1280 x 720 the width already
    // fits; the height gives 1080 * 720 / 1920 = 405, made even as 406.
    const struct {
        int width, height, maxWidth, maxHeight, outWidth, outHeight;
    } cases[] = {
        {1920, 1080, 1280, 0, 1280, 720}, {1000, 750, 333, 0, 334, 250},  // 333 x 249.75 truncated, then both made even
        {641, 481, 0, 0, 641, 481},                                       // fits: odd values stay
        {641, 481, 1000, 1000, 641, 481}, {1080, 1920, 1280, 720, 406, 720}, {4000, 3000, -1, 300, 400, 300},
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        CDBFuncs::FitDimensions(c.width, c.height, c.maxWidth, c.maxHeight, width, height);
        EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height),
                  std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight))
            << c.width << "x" << c.height << " into " << c.maxWidth << "x" << c.maxHeight;
    }
}

}  // namespace
