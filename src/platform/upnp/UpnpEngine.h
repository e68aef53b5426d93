#pragma once
// Holds the devices this program serves and its control points, and the SSDP
// listener and task manager they share. Start() starts them all; devices and
// control points added later start at once. Stop() makes every device say
// ssdp:byebye, ends every task and releases the devices. Its control points never
// take its own devices for devices found on the network.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/upnp/SsdpListener.h"
#include "platform/upnp/TaskManager.h"

namespace tsm::upnp {

class DeviceHost;
class ControlPoint;

class UpnpEngine {
public:
    UpnpEngine();
    ~UpnpEngine();
    UpnpEngine(const UpnpEngine&) = delete;
    UpnpEngine& operator=(const UpnpEngine&) = delete;

    int AddDevice(std::shared_ptr<DeviceHost> device);
    int RemoveDevice(const std::shared_ptr<DeviceHost>& device);
    int AddCtrlPoint(std::shared_ptr<ControlPoint> controlPoint);
    int RemoveCtrlPoint(const std::shared_ptr<ControlPoint>& controlPoint);

    // Fails when the SSDP port cannot be bound or a device fails to start.
    int Start();
    int Stop();
    bool IsRunning() const { return m_Running; }

    SsdpListener& GetSsdpListener() { return m_Listener; }
    TaskManager& GetTaskManager() { return *m_Tasks; }

private:
    std::recursive_mutex m_Lock;
    bool m_Running = false;
    SsdpListener m_Listener;
    std::unique_ptr<TaskManager> m_Tasks;
    std::vector<std::shared_ptr<DeviceHost>> m_Devices;
    std::vector<std::shared_ptr<ControlPoint>> m_ControlPoints;
};

}  // namespace tsm::upnp
