/*
 * Builds the picture cell of a device row, falling back to the stock picture when the device's
 * ThumbnailID is below 1.
 */
#include "desktop/Report/DeviceRecord.h"

#include "desktop/Base/DesktopLog.h"

CDeviceRecord::CDeviceRecord(std::unique_ptr<CDBDevice> device) : m_Device(std::move(device)) {
    // A null device is only logged; CellCount then reports no cells.
    if (!m_Device) DESKTOP_LOG(SEVERE, "ReportItems", "CDeviceRecord::CDeviceRecord", "NULL item!");
}

ReportCellValue CDeviceRecord::MakeCell(int index) const {
    if (index != 0) return ReportCellValue::Empty();
    ReportPicture picture;
    picture.stock = m_Device->ThumbnailID < 1;
    picture.pictureID = picture.stock ? kStockDevicePicture : m_Device->ThumbnailID;
    picture.shadeOddRows = false;
    picture.centreVertically = true;
    return ReportCellValue::Thumbnail(picture);
}
