#pragma once
// What a control point tells the program: devices that appear and go, answers
// to actions sent with ControlPoint::InvokeAction, and evented variables of
// subscribed services (with an AVTransport or RenderingControl "LastChange"
// already unpacked into single variables).

#include <memory>
#include <vector>

#include "platform/upnp/StateVariable.h"

namespace tsm::upnp {

class Action;
class DeviceData;
class Service;

class CtrlPointListener {
public:
    virtual ~CtrlPointListener() = default;
    // Once for a root device and once for each of its embedded devices.
    virtual int OnDeviceAdded(std::shared_ptr<DeviceData> device) = 0;
    virtual int OnDeviceRemoved(std::shared_ptr<DeviceData> device) = 0;
    virtual int OnActionResponse(int result, std::shared_ptr<Action> action, void* userData) = 0;
    virtual int OnEventNotify(Service* service, const std::vector<StateVariable>& variables) = 0;
};

}  // namespace tsm::upnp
