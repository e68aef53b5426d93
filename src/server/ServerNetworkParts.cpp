#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/DBMediaServerListener.h"
#include "mediaserver/MediaServerDevices.h"
#include "platform/http/HttpResult.h"
#include "platform/os/ProgramPath.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/UpnpEngine.h"
#include "server/ServerLog.h"
#include "server/ServerObjects.h"
#include "server/ServerParts.h"
#include "server/TesmarinMediaServer.h"

namespace tsm::server {

namespace {

constexpr const char* kDefaultServerName = "Tesmarin Media";
constexpr int kDefaultPort = 53172;
constexpr const char* kDeviceIcons[] = {"Tesmarin-120x120.tsmi", "Tesmarin-48x48.tsmi"};

// The devices read their icons and the web interface its pictures from the data
// folder: the pictures shipped with the programs are copied there when the
// folder has none of its own.
void CopyShippedIcons() {
    namespace fs = std::filesystem;
    const std::string dataFolder = CDBConfig::GetDBPath();
    std::vector<std::string> names(std::begin(kDeviceIcons), std::end(kDeviceIcons));
    for (const std::string& picture : CDBMediaServerDelegate::GetWebPictureFiles())
        if (std::find(names.begin(), names.end(), picture) == names.end()) names.push_back(picture);
    for (const std::string& name : names) {
        std::error_code error;
        if (fs::exists(dataFolder + name, error)) continue;
        for (const std::string& shipped :
             {tsm::os::GetProgramFolder() + "../share/tesmarin-media/" + name, std::string(TSM_SHIPPED_DATA_DIR) + name,
              std::string(TSM_SOURCE_DATA_DIR) + name}) {
            if (!fs::is_regular_file(shipped, error)) continue;
            // Under a temporary name first: a device never reads half a picture.
            const std::string partial = dataFolder + name + ".partial";
            if (fs::copy_file(shipped, partial, fs::copy_options::overwrite_existing, error))
                fs::rename(partial, dataFolder + name, error);
            if (error) {
                SERVER_LOG(WARNING, "CTesmarinMediaServer::Start", "Unable to copy the device icon %s: %s",
                           shipped.c_str(), error.message().c_str());
                fs::remove(partial, error);
            }
            break;
        }
    }
}

// Searches the network for renderers and enters those it finds, with their
// icons, in the device list; it joins the engine, which starts it.
class ControlPointPart : public CServerPart {
public:
    explicit ControlPointPart(CServerObjects& objects) : m_Objects(objects) {}
    const char* Name() const override { return "control point"; }
    bool Start() override {
        m_Objects.controlPoint = std::make_shared<tsm::upnp::ControlPoint>("upnp:rootdevice");
        m_Objects.rendererListener = std::make_unique<CDBMediaServerListener>(
            true, m_Objects.devices.get(), nullptr, nullptr, m_Objects.engine->GetTaskManager());
        m_Objects.controlPoint->AddListener(m_Objects.rendererListener.get());
        return m_Objects.engine->AddCtrlPoint(m_Objects.controlPoint) == tsm::kResultSuccess;
    }
    // Runs after the engine's stop, which waits for the icon downloads under way:
    // nothing calls the listener any more.
    void Stop() override {
        m_Objects.controlPoint->RemoveListener(m_Objects.rendererListener.get());
        m_Objects.rendererListener.reset();
        m_Objects.engine->RemoveCtrlPoint(m_Objects.controlPoint);
        m_Objects.controlPoint.reset();
    }

private:
    CServerObjects& m_Objects;
};

// One media-server device per interface address, on consecutive ports from the
// configured one, each under the UUID the configuration keeps for its address and port.
class MediaServersPart : public CServerPart {
public:
    explicit MediaServersPart(CTesmarinMediaServer& server) : m_Server(server), m_Objects(server.GetObjects()) {}
    const char* Name() const override { return "media-server devices"; }
    bool Start() override {
        CopyShippedIcons();
        std::string name = kDefaultServerName;
        int port = kDefaultPort;
        CDBConfig::GetDB(true, false)->GetServerNamePort(name, port);
        if (name.empty()) name = kDefaultServerName;
        if (port <= 0 || port > 65535) port = kDefaultPort;
        m_Objects.mediaServers = std::make_unique<CMediaServerDevices>(m_Server);
        if (!m_Objects.mediaServers->CreateDevices(*m_Objects.engine, name, port)) {
            Stop();
            return false;
        }
        m_Objects.publishedMediaServers = m_Objects.mediaServers.get();
        return true;
    }
    // After the engine's stop the devices are off the network already; a start
    // that failed before the engine ran takes them out of it here.
    void Stop() override {
        m_Objects.publishedMediaServers = nullptr;
        for (const auto& device : m_Objects.mediaServers->GetMediaServers()) m_Objects.engine->RemoveDevice(device);
        m_Objects.mediaServers.reset();
    }

private:
    CTesmarinMediaServer& m_Server;
    CServerObjects& m_Objects;
};

class UpnpEnginePart : public CServerPart {
public:
    explicit UpnpEnginePart(CServerObjects& objects) : m_Objects(objects) {}
    const char* Name() const override { return "UPnP engine"; }
    bool Start() override { return m_Objects.engine->Start() == tsm::kResultSuccess; }
    void Stop() override { m_Objects.engine->Stop(); }

private:
    CServerObjects& m_Objects;
};

}  // namespace

void AddNetworkParts(CTesmarinMediaServer& server) {
    server.AddPart(place::kControlPoint, std::make_unique<ControlPointPart>(server.GetObjects()));
    server.AddPart(place::kMediaServers, std::make_unique<MediaServersPart>(server));
    server.AddPart(place::kUpnpEngine, std::make_unique<UpnpEnginePart>(server.GetObjects()));
}

}  // namespace tsm::server
