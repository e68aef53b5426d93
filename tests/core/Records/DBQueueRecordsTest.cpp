// The defaults that producers rely on when they fill only part of a record.

#include <gtest/gtest.h>

#include <memory>

#include "core/Devices/Device.h"
#include "core/Records/DBQueueRecords.h"

namespace {

TEST(QueueRecordsTest, NewRecordsCarryTheirDefaults) {
    CDBItemToProcess item;
    const CDBUpdateFolderSettings& s = item.Settings;
    EXPECT_EQ((std::vector<int>{s.Setting1, s.Setting2, s.Setting3, s.Setting4, s.Setting5, s.Setting6, s.Setting7,
                                s.Setting8, s.Setting9}),
              (std::vector<int>{1, 1, 0, 0, 0, 1, 1, 1, 2}));
    EXPECT_FALSE(item.IsMaintain);

    // A transcode request is queued unless asked otherwise, and neither forced nor overwriting.
    CDBForcedFile request;
    EXPECT_TRUE(request.QueueTranscode);
    EXPECT_FALSE(request.ForceTranscode);
    EXPECT_FALSE(request.OverwriteExisting);
}

TEST(QueueRecordsTest, ADeviceRecordPointsAtItsProfileWithoutOwningIt) {
    CDevice profile("SONY_BRAVIA", 1);
    auto record = std::make_unique<CDBDevice>();
    EXPECT_EQ(record->GetDefinition(), nullptr);
    record->SetDefinition(&profile);
    CDBDevice copy = *record;  // a copied record points at the same profile
    record.reset();
    EXPECT_EQ(copy.GetDefinition(), &profile);
    EXPECT_EQ(profile.type, 1);
}

}  // namespace
