/*
 * Copies two switches out of the device record and writes them back on OK. Ticking the second
 * turns Advanced 6 into 7, unticking it turns 7 into 6.
 */
#include "desktop/Properties/DeviceAdvancedPresenter.h"

#include "core/Records/DBQueueRecords.h"

CDeviceAdvancedPresenter::CDeviceAdvancedPresenter(CDBDevice* device)
    : m_Device(device),
      m_NoExtensions(device->DisableManufacturerExtensions),
      m_Capitalize((device->Advanced & kCapitalizeBit) != 0) {}

void CDeviceAdvancedPresenter::OnOK() {
    m_Device->DisableManufacturerExtensions = m_NoExtensions;
    if (m_Capitalize)
        m_Device->Advanced |= kCapitalizeBit;
    else
        m_Device->Advanced &= ~kCapitalizeBit;
}
