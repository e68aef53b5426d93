#pragma once
// What the databases read of a renderer's device definition: the id its Devices
// row names and the renderer family whose quirks the browse answers switch on.
// Every definition of the device model is a profile; the rest of the model sits
// above the databases, which never need it.

#include <string>

class CDeviceProfile {
public:
    std::string ID;
    // Renderer family from the definition's "type" attribute, 0 when absent.
    int type = 0;
};
