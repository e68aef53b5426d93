#pragma once
// The server side of a control point: keeps the media servers it finds (a
// MediaServer with ContentDirectory and ConnectionManager) that the delegate
// accepts, and browses them synchronously, reading the answer with the
// DIDL-Lite reader. Registers itself on the control point and leaves it when
// destroyed.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/upnp/CtrlPointListener.h"
#include "platform/upnp/DidlReader.h"

namespace tsm::upnp {

class ControlPoint;

class MediaBrowser : public CtrlPointListener {
public:
    explicit MediaBrowser(std::shared_ptr<ControlPoint> controlPoint);
    ~MediaBrowser() override;
    MediaBrowser(const MediaBrowser&) = delete;
    MediaBrowser& operator=(const MediaBrowser&) = delete;

    static bool IsMediaServer(const DeviceData& device);
    std::vector<std::shared_ptr<DeviceData>> GetMediaServers() const;

    // Browse of one object (metadata) or its children, waiting for the answer; a
    // refused DIDL-Lite text (over the cap, with a DTD) is a failure.
    int BrowseSync(const std::shared_ptr<DeviceData>& server, const std::string& objectId, bool metadata,
                   std::vector<std::unique_ptr<DidlReadObject>>& objects, int start = 0, int count = 0);

    int OnDeviceAdded(std::shared_ptr<DeviceData> device) override;
    int OnDeviceRemoved(std::shared_ptr<DeviceData> device) override;
    int OnActionResponse(int, std::shared_ptr<Action>, void*) override { return 0; }
    int OnEventNotify(Service*, const std::vector<StateVariable>&) override { return 0; }

protected:
    // True keeps the server in the list.
    virtual bool OnMSAdded(std::shared_ptr<DeviceData>) { return true; }
    ControlPoint& GetBrowserControlPoint() const { return *m_ControlPoint; }

private:
    std::shared_ptr<ControlPoint> m_ControlPoint;
    mutable std::mutex m_Lock;
    std::vector<std::shared_ptr<DeviceData>> m_Servers;
};

}  // namespace tsm::upnp
