#pragma once
// A renderer profile of the device-definition model. Only what the database
// records need of it for now: the definition id a Devices row names and the
// renderer family whose quirks the browse answers switch on. The device model
// owns its profiles; records only point at them.

#include <string>

class CDevice {
public:
    CDevice() = default;
    CDevice(std::string id, int type);
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // The DeviceDefinition column of a Devices row names a profile by this id.
    std::string ID;
    // Renderer family from the definition's "type" attribute, 0 when absent.
    int type = 0;
};
