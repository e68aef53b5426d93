#pragma once
// A renderer profile of the device-definition model. Only what the database
// records need of it for now: the definition id a Devices row names and the
// renderer family whose quirks the browse answers switch on, both of the profile
// the databases read. The device model owns its profiles; records only point at them.

#include <string>

#include "core/Database/Records/DeviceProfile.h"

class CDevice : public CDeviceProfile {
public:
    CDevice() = default;
    CDevice(std::string id, int type);
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;
};
