// The small rules under the format choice: the codec list rules, codec tags as
// numbers and text, the transcoding folder names and the stream look-ups.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "core/Database/Records/DBItemFile.h"
#include "core/Database/Records/DBQueueRecords.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;

namespace {

TEST(FormatChoiceRules, ANewChoiceIsEmpty) {
    const CDevicesFormatChoice choice;
    EXPECT_TRUE(choice.Video.Codec.empty() && choice.Audio.Codec.empty() && choice.Image.Codec.empty() &&
                choice.Subtitle.Codec.empty());
    EXPECT_EQ(choice.Video.StreamID, 0);
    EXPECT_EQ(choice.Audio.StreamID, 0);
    EXPECT_EQ(choice.Subtitle.ID, 0);
    EXPECT_EQ(choice.Video.StreamIndex, -1);
    EXPECT_EQ(choice.Audio.StreamIndex, -1);
    EXPECT_EQ(choice.Subtitle.StreamIndex, -1);
    EXPECT_EQ(choice.Image.PixelFormat, -1);
    EXPECT_FALSE(choice.Video.Copy || choice.Audio.Copy || choice.Image.Exact);
}

}  // namespace
