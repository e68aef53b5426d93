/*
 * Builds the control point, the listener and the media controller in that order, and takes the
 * listener off the control point before anything is destroyed.
 */
#include "desktop/Remote/DesktopUpnp.h"

#include "desktop/Remote/TSMMediaController.h"
#include "mediaserver/DBMediaServerListener.h"

CDesktopUpnp::CDesktopUpnp(CDevices* devices, tsm::upnp::TaskManager& taskManager, std::function<void()> devicesChanged)
    : m_ControlPoint(std::make_shared<CDBCtrlPoint>()) {
    m_Listener = std::make_unique<CDBMediaServerListener>(
        false, devices, devicesChanged,
        [this](const std::string& uuid) {
            // The controller is created after the listener, so it is still null if a question
            // arrives during construction.
            if (auto device = m_ControlPoint->FindDevice(uuid); device && m_Controller)
                m_Controller->GetCurrentTransportActions(device, nullptr);
        },
        taskManager);
    m_ControlPoint->AddListener(m_Listener.get());
    m_Controller = std::make_unique<CTSMMediaController>(m_ControlPoint, devices, devicesChanged, &taskManager);
}

CDesktopUpnp::~CDesktopUpnp() {
    // The control point is shared and may outlive this object, but it was given a plain pointer to
    // the listener.
    m_ControlPoint->RemoveListener(m_Listener.get());
    m_Controller.reset();
}
