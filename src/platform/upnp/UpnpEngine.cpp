/*
 * Keeps the served devices and the control points in two lists and starts and stops them together
 * around one SSDP listener and one task manager. Whichever of a device and a control point is
 * added second, the control point is told to ignore the device's UUIDs, and an item added while
 * the engine runs is started at once. Changes to the lists and the running state happen under one
 * recursive lock.
 */
#include "platform/upnp/UpnpEngine.h"

#include <algorithm>

#include "platform/http/HttpResult.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/DeviceHost.h"

namespace tsm::upnp {

UpnpEngine::UpnpEngine() : m_Tasks(std::make_unique<TaskManager>()) {}

UpnpEngine::~UpnpEngine() { Stop(); }

namespace {

// A program's own devices are no devices found on the network: its control points
// would fetch their descriptions from itself and take the program for a client.
void IgnoreOwnDevice(ControlPoint& controlPoint, const DeviceData& device) {
    controlPoint.IgnoreUUID(device.GetUUID());
    for (const auto& embedded : device.GetEmbeddedDevices())
        if (embedded) IgnoreOwnDevice(controlPoint, *embedded);
}

}  // namespace

int UpnpEngine::AddDevice(std::shared_ptr<DeviceHost> device) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!device) return kResultInvalidParameters;
    for (const auto& controlPoint : m_ControlPoints) IgnoreOwnDevice(*controlPoint, *device);
    if (m_Running) {
        // Started before it is stored, so a device that fails to start never enters the list.
        int result = device->Start(&m_Listener);
        if (result != kResultSuccess) return result;
    }
    m_Devices.push_back(std::move(device));
    return kResultSuccess;
}

int UpnpEngine::RemoveDevice(const std::shared_ptr<DeviceHost>& device) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto found = std::find(m_Devices.begin(), m_Devices.end(), device);
    if (found == m_Devices.end()) return kResultNoSuchItem;
    (*found)->Stop();
    m_Devices.erase(found);
    return kResultSuccess;
}

int UpnpEngine::AddCtrlPoint(std::shared_ptr<ControlPoint> controlPoint) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!controlPoint) return kResultInvalidParameters;
    for (const auto& device : m_Devices) IgnoreOwnDevice(*controlPoint, *device);
    // Stored before it is started, so it stays registered even when the result returned here is a
    // failure; RemoveCtrlPoint takes it out.
    m_ControlPoints.push_back(controlPoint);
    if (m_Running) return controlPoint->Start(m_Listener, *m_Tasks);
    return kResultSuccess;
}

int UpnpEngine::RemoveCtrlPoint(const std::shared_ptr<ControlPoint>& controlPoint) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto found = std::find(m_ControlPoints.begin(), m_ControlPoints.end(), controlPoint);
    if (found == m_ControlPoints.end()) return kResultNoSuchItem;
    (*found)->Stop();
    m_ControlPoints.erase(found);
    return kResultSuccess;
}

int UpnpEngine::Start() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Running) return kResultInvalidState;
    int result = m_Listener.Start();
    if (result != kResultSuccess) return result;
    for (const auto& device : m_Devices) {
        result = device->Start(&m_Listener);
        if (result != kResultSuccess) {
            // Stop also reaches the device that failed and those after it, which were never
            // started, so DeviceHost::Stop has to cope with that. m_Running is still false, so
            // Start may be called again.
            for (const auto& started : m_Devices) started->Stop();
            m_Listener.Stop();
            return result;
        }
    }
    m_Running = true;
    // A control point that cannot search still follows announcements; its
    // result does not stop the engine.
    for (const auto& controlPoint : m_ControlPoints) controlPoint->Start(m_Listener, *m_Tasks);
    return kResultSuccess;
}

// The users of the listener and the tasks stop before those do. m_Lock is held while StopAllTasks
// waits for the task threads, so a task must not call a locking engine method.
int UpnpEngine::Stop() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Running) return kResultSuccess;
    m_Running = false;
    for (const auto& controlPoint : m_ControlPoints) controlPoint->Stop();
    for (const auto& device : m_Devices) device->Stop();
    m_Listener.Stop();
    // A stopped manager takes no tasks; the next Start gets a fresh one.
    m_Tasks->StopAllTasks();
    // References from GetTaskManager() end here; ask for a new one after a Stop.
    m_Tasks = std::make_unique<TaskManager>();
    // Control points stay for the next Start, but devices have to be added again.
    m_Devices.clear();
    return kResultSuccess;
}

}  // namespace tsm::upnp
