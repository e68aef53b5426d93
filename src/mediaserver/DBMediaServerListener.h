#pragma once
// Keeps a Devices row for every UPnP AV device the control point finds on the
// network: its address, MAC, UUID, names, recognised definition and icon, and
// the transport actions a renderer announces in its AVTransport events. Rows
// are never deleted here; the renderer recognition of requests and the device
// views read them.
//
// The control point calls it on its own threads; each callback takes and
// releases the calling thread's configuration connection. Icons are fetched by
// CThreadDownloadImage tasks on the given task manager, so stopping that manager
// waits for them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/CtrlPointListener.h"

class CDevices;
class CDBDevice;

namespace tsm::upnp {
class TaskManager;
}

class CDBMediaServerListener : public tsm::upnp::CtrlPointListener {
public:
    // Told that the Devices table changed (device views reload); the server has none.
    using DevicesChanged = std::function<void()>;
    // Asks a renderer, by UUID, for its current transport actions (the desktop
    // program's media controller); the answer comes back as an event.
    using TransportActionsQuery = std::function<void(const std::string& uuid)>;

    CDBMediaServerListener(bool serverFlag, CDevices* devices, DevicesChanged devicesChanged,
                           TransportActionsQuery transportActions, tsm::upnp::TaskManager& taskManager);
    ~CDBMediaServerListener() override;

    int OnDeviceAdded(std::shared_ptr<tsm::upnp::DeviceData> device) override;
    int OnDeviceRemoved(std::shared_ptr<tsm::upnp::DeviceData> device) override;
    int OnActionResponse(int result, std::shared_ptr<tsm::upnp::Action> action, void* userData) override;
    int OnEventNotify(tsm::upnp::Service* service, const std::vector<tsm::upnp::StateVariable>& variables) override;

    // The service ids that make a device worth a row.
    static bool IsAVDevice(const tsm::upnp::DeviceData& device);
    // The URL of the device's largest icon, when it may be fetched: over http from
    // the host of the device's description, so that a device cannot make us a
    // client of any other address. "" otherwise.
    static std::string GetSafeIconUrl(const tsm::upnp::DeviceData& device);
    // ActionsMask bits of a CurrentTransportActions value: PLAY 1 and 4, PAUSE 2, STOP 4.
    static int ActionsMaskOf(const std::string& uuid, const std::string& actions);

private:
    void FetchIcon(const tsm::upnp::DeviceData& device, long long rowId);
    // A friendly name that says nothing of the device: none, "Default Device", or
    // the generic definition's display name; the description's name replaces it.
    bool IsPlaceholderName(const std::string& friendlyName) const;
    void NotifyDevicesChanged();

    const bool m_ServerFlag;
    CDevices* const m_Devices;
    const DevicesChanged m_DevicesChanged;
    const TransportActionsQuery m_TransportActions;
    tsm::upnp::TaskManager& m_TaskManager;
};
