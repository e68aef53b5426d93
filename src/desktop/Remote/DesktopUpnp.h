#pragma once
// The desktop program's UPnP side as start-up wires it: its control point, the
// renderer listener and the media controller. The listener is registered first:
// it records a new device and fetches its icon, and the controller then finds
// the row by its UUID and fetches nothing twice. The listener's question for a
// renderer's transport actions goes through the controller.

#include <functional>
#include <memory>

#include "desktop/Remote/DBCtrlPoint.h"

class CDBMediaServerListener;
class CDevices;
class CTSMMediaController;

namespace tsm::upnp {
class TaskManager;
}

class CDesktopUpnp {
public:
    // devicesChanged posts the update-devices message to the device views.
    CDesktopUpnp(CDevices* devices, tsm::upnp::TaskManager& taskManager, std::function<void()> devicesChanged);
    ~CDesktopUpnp();
    CDesktopUpnp(const CDesktopUpnp&) = delete;
    CDesktopUpnp& operator=(const CDesktopUpnp&) = delete;

    const std::shared_ptr<CDBCtrlPoint>& ControlPoint() const { return m_ControlPoint; }
    CTSMMediaController* Controller() const { return m_Controller.get(); }

private:
    std::shared_ptr<CDBCtrlPoint> m_ControlPoint;
    std::unique_ptr<CDBMediaServerListener> m_Listener;
    std::unique_ptr<CTSMMediaController> m_Controller;
};
