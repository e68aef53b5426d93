#pragma once
// A device row of the two device lists: its picture, then an empty cell whose
// caption the list sets.

#include <memory>

#include "core/Records/DBQueueRecords.h"
#include "desktop/Report/ReportRecord.h"

class CDeviceRecord : public CReportRecord {
public:
    // The program's picture for a device without one of its own.
    static constexpr long long kStockDevicePicture = 175;

    explicit CDeviceRecord(std::unique_ptr<CDBDevice> device);

    ReportRowKind Kind() const override { return ReportRowKind::kDevice; }
    int CellCount() const override { return m_Device ? 2 : 0; }
    const CDBDevice* Device() const override { return m_Device.get(); }

protected:
    ReportCellValue MakeCell(int index) const override;

private:
    std::unique_ptr<CDBDevice> m_Device;
};
