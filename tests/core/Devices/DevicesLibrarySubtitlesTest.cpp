// The format choice reads a file's subtitle tracks and the per-renderer choice from
// the library database through the library source.
#include <gtest/gtest.h>

#include <string>

#include "core/Database/Main/DBMainTestSupport.h"
#include "core/Devices/DevicesSubtitleSource.h"

using namespace tsm::test;

namespace {

class DevicesLibrarySubtitlesTest : public MainDBTest {};

// The source is created without a database handle, so it has to reach the rows written through db
// by itself.
TEST_F(DevicesLibrarySubtitlesTest, TracksAndTheRenderersChoiceComeFromTheLibrary) {
    const long long file = AddFile("/srv/video/Film.mkv", 11);
    const std::string text = "[Script Info]";
    db->AddSubtitle(file, 1, "en", "/srv/video/Film.en.srt", text.data(), static_cast<int>(text.size()));
    db->AddSubtitle(file, 1, "de", "/srv/video/Film.de.srt", text.data(), static_cast<int>(text.size()));
    const long long german = db->GetSubtitleID(file, "/srv/video/Film.de.srt");
    // Renderer 7 gets a real track, and renderer 0 gets -1, which must come back unchanged and not
    // be taken for a missing choice.
    db->SetDeviceSubtitle(file, 7, german);
    db->SetDeviceSubtitle(file, 0, -1);

    CDevicesLibrarySubtitles source;
    CDBSubtitleList tracks;
    EXPECT_EQ(source.GetSubtitles(file, tracks, true), 2);
    ASSERT_EQ(tracks.size(), 2u);
    // The English track was added first and is expected at the front.
    EXPECT_EQ(tracks.front()->SubtitleFile, "/srv/video/Film.en.srt");
    EXPECT_EQ(source.GetDeviceSubtitle(file, 7, true), german);
    EXPECT_EQ(source.GetDeviceSubtitle(file, 0, true), -1);
    // Nothing was stored for renderer 8, and that reads as 0, distinct from the stored -1.
    EXPECT_EQ(source.GetDeviceSubtitle(file, 8, true), 0);
}

}  // namespace
