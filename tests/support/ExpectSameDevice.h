/*
 * Compares two device records field by field with non-fatal gtest checks, so one call reports each
 * differing field instead of stopping at the first. Plain fields go through their own equality,
 * while the alternate-rating and block times are unwrapped with Value() first. Nothing is
 * returned: the outcome lives in the state of the running test.
 */
#pragma once
// Every column of two Devices records compared one by one, so that a failure
// names the column that differs.
#include <gtest/gtest.h>

#include "core/Records/DBQueueRecords.h"

namespace tsm::test {

// The row ID is not compared, so records stored under different ids can still match. A field added
// to CDBDevice goes unchecked until it gets a line here. Callers that must stop on a mismatch have
// to ask gtest themselves, for example with HasFailure().
inline void ExpectSameDevice(const CDBDevice& a, const CDBDevice& b) {
    EXPECT_EQ(a.IPAddress, b.IPAddress);
    EXPECT_EQ(a.MACAddress, b.MACAddress);
    EXPECT_EQ(a.ThumbnailID, b.ThumbnailID);
    EXPECT_EQ(a.DeviceUUID, b.DeviceUUID);
    EXPECT_EQ(a.DeviceManufacturer, b.DeviceManufacturer);
    EXPECT_EQ(a.DeviceModel, b.DeviceModel);
    EXPECT_EQ(a.DeviceFriendlyName, b.DeviceFriendlyName);
    EXPECT_EQ(a.DeviceDefinition, b.DeviceDefinition);
    EXPECT_EQ(a.DeviceAccess, b.DeviceAccess);
    EXPECT_EQ(a.DeviceAccessIP, b.DeviceAccessIP);
    EXPECT_EQ(a.DeviceRegion, b.DeviceRegion);
    EXPECT_EQ(a.DeviceRating, b.DeviceRating);
    EXPECT_EQ(a.DeviceTranscoding, b.DeviceTranscoding);
    EXPECT_EQ(a.TranscodingLanguage, b.TranscodingLanguage);
    EXPECT_EQ(a.TranscodingAspectRatio, b.TranscodingAspectRatio);
    EXPECT_EQ(a.TranscodingUpscale, b.TranscodingUpscale);
    EXPECT_EQ(a.DisableManufacturerExtensions, b.DisableManufacturerExtensions);
    EXPECT_EQ(a.MaximumBitrate, b.MaximumBitrate);
    EXPECT_EQ(a.AltRating, b.AltRating);
    // The wrapped value is compared, so a failure prints that value.
    EXPECT_EQ(a.AltRatingStart.Value(), b.AltRatingStart.Value());
    EXPECT_EQ(a.AltRatingEnd.Value(), b.AltRatingEnd.Value());
    EXPECT_EQ(a.AltRatingEnabled, b.AltRatingEnabled);
    EXPECT_EQ(a.ActionsMask, b.ActionsMask);
    EXPECT_EQ(a.SubtitlesLanguage, b.SubtitlesLanguage);
    EXPECT_EQ(a.SubtitlesBurn, b.SubtitlesBurn);
    EXPECT_EQ(a.SubtitlesFont, b.SubtitlesFont);
    EXPECT_EQ(a.SubtitlesSize, b.SubtitlesSize);
    EXPECT_EQ(a.SubtitlesColor, b.SubtitlesColor);
    EXPECT_EQ(a.SubtitlesEncoding, b.SubtitlesEncoding);
    EXPECT_EQ(a.ImagePlaybackInterval, b.ImagePlaybackInterval);
    EXPECT_EQ(a.StaticDevice, b.StaticDevice);
    EXPECT_EQ(a.MaximumWidth, b.MaximumWidth);
    EXPECT_EQ(a.MaximumHeight, b.MaximumHeight);
    EXPECT_EQ(a.SubtitlesScale, b.SubtitlesScale);
    EXPECT_EQ(a.AutoTranscode, b.AutoTranscode);
    EXPECT_EQ(a.BlockStart.Value(), b.BlockStart.Value());
    EXPECT_EQ(a.BlockEnd.Value(), b.BlockEnd.Value());
    EXPECT_EQ(a.BlockEnabled, b.BlockEnabled);
    EXPECT_EQ(a.Advanced, b.Advanced);
}

}  // namespace tsm::test
