#pragma once
// Listed, a renderer is subscribed to next. gmediarender may abort when a command
// changes its state while it answers a subscription (its change collector is not
// guarded): tests that command one wait for the subscriptions first.

#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/DeviceData.h"

namespace tsm::test {

inline bool SubscribedToEveryService(const upnp::ControlPoint& controlPoint, const upnp::DeviceData& device) {
    for (const auto& service : device.GetServices())
        if (!controlPoint.IsSubscribed(service.get())) return false;
    return true;
}

}  // namespace tsm::test
