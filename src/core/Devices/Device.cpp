#include "core/Devices/Device.h"

#include <utility>

CDevice::CDevice(std::string id, int deviceType) {
    ID = std::move(id);
    type = deviceType;
}
