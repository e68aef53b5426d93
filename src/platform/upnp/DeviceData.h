#pragma once
// What a UPnP device is: identity texts, icons, services and embedded devices.
// A device host fills it for its own device; the control point fills it from a
// description found on the network (then the URLs and the local interface on
// which the device was seen are known too).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/upnp/Service.h"

namespace pugi {
class xml_node;
}

namespace tsm::upnp {

struct DeviceIcon {
    std::string mimeType;
    int width = 0;
    int height = 0;
    int depth = 0;
    std::string url;
};

class DeviceData {
public:
    DeviceData() = default;
    virtual ~DeviceData() = default;
    DeviceData(const DeviceData&) = delete;
    DeviceData& operator=(const DeviceData&) = delete;

    const std::string& GetType() const { return m_Type; }
    void SetType(std::string type) { m_Type = std::move(type); }
    // Without the "uuid:" prefix.
    const std::string& GetUUID() const { return m_Uuid; }
    void SetUUID(std::string uuid) { m_Uuid = std::move(uuid); }
    const std::string& GetFriendlyName() const { return m_FriendlyName; }
    void SetFriendlyName(std::string name) { m_FriendlyName = std::move(name); }
    const std::string& GetManufacturer() const { return m_Manufacturer; }
    void SetManufacturer(std::string text) { m_Manufacturer = std::move(text); }
    const std::string& GetManufacturerURL() const { return m_ManufacturerURL; }
    void SetManufacturerURL(std::string text) { m_ManufacturerURL = std::move(text); }
    const std::string& GetModelDescription() const { return m_ModelDescription; }
    void SetModelDescription(std::string text) { m_ModelDescription = std::move(text); }
    const std::string& GetModelName() const { return m_ModelName; }
    void SetModelName(std::string text) { m_ModelName = std::move(text); }
    const std::string& GetModelNumber() const { return m_ModelNumber; }
    void SetModelNumber(std::string text) { m_ModelNumber = std::move(text); }
    const std::string& GetModelURL() const { return m_ModelURL; }
    void SetModelURL(std::string text) { m_ModelURL = std::move(text); }
    const std::string& GetSerialNumber() const { return m_SerialNumber; }
    void SetSerialNumber(std::string text) { m_SerialNumber = std::move(text); }
    const std::string& GetUPC() const { return m_Upc; }
    void SetUPC(std::string text) { m_Upc = std::move(text); }
    const std::string& GetPresentationURL() const { return m_PresentationURL; }
    void SetPresentationURL(std::string text) { m_PresentationURL = std::move(text); }
    // dlna:X_DLNADOC values, in order.
    const std::vector<std::string>& GetDlnaDocs() const { return m_DlnaDocs; }
    void SetDlnaDocs(std::vector<std::string> docs) { m_DlnaDocs = std::move(docs); }
    const std::string& GetAggregationFlags() const { return m_AggregationFlags; }
    void SetAggregationFlags(std::string flags) { m_AggregationFlags = std::move(flags); }

    const std::vector<DeviceIcon>& GetIcons() const { return m_Icons; }
    void AddIconData(DeviceIcon icon) { m_Icons.push_back(std::move(icon)); }
    // The URL (absolute when the device came from the network) of the largest
    // icon that fits the limits; 0 and "" mean no limit. "" when there is none.
    std::string GetIconUrl(const std::string& mimeType = "", int maxSize = 0, int maxDepth = 0) const;

    const std::vector<std::shared_ptr<Service>>& GetServices() const { return m_Services; }
    void AddServiceData(std::shared_ptr<Service> service) { m_Services.push_back(std::move(service)); }
    Service* FindServiceById(const std::string& id) const;
    // "urn:...:service:AVTransport:*" matches any version.
    Service* FindServiceByType(const std::string& type) const;
    Service* FindServiceBySCPDURL(const std::string& url) const;
    Service* FindServiceByControlURL(const std::string& url) const;
    Service* FindServiceByEventSubURL(const std::string& url) const;

    const std::vector<std::shared_ptr<DeviceData>>& GetEmbeddedDevices() const { return m_Embedded; }
    void AddEmbeddedDevice(std::shared_ptr<DeviceData> device);
    DeviceData* GetParent() const { return m_Parent; }
    DeviceData* GetRoot();

    // Known for devices found on the network. Copies under a lock, as MoveTo
    // changes them while other threads read them.
    std::string GetDescriptionUrl() const;
    void SetDescriptionUrl(std::string url);
    // Base for relative URLs: URLBase of the description, else its location.
    std::string GetURLBase() const;
    void SetURLBase(std::string url);
    // The device (with its embedded devices and services) now answers at another
    // location, as after a restart on another port: the description URL becomes
    // the location, and every URL on the old location's host and port moves to
    // the new one's, paths kept. Nothing is fetched again.
    void MoveTo(const std::string& location);
    // The address of our interface on which the device was seen.
    const std::string& GetLocalIP() const { return m_LocalIP; }
    void SetLocalIP(std::string address) { m_LocalIP = std::move(address); }
    int GetLeaseTime() const { return m_LeaseSeconds; }
    void SetLeaseTime(int seconds);
    bool IsExpired() const;

    // Adds the iconList and serviceList elements under a device element, the way
    // a description lists them; `listed`, when given, chooses the services shown.
    void WriteIconList(pugi::xml_node device) const;
    void WriteServiceList(pugi::xml_node device, const std::function<bool(const Service&)>& listed = nullptr) const;

private:
    std::string m_Type;
    std::string m_Uuid;
    std::string m_FriendlyName;
    std::string m_Manufacturer;
    std::string m_ManufacturerURL;
    std::string m_ModelDescription;
    std::string m_ModelName;
    std::string m_ModelNumber;
    std::string m_ModelURL;
    std::string m_SerialNumber;
    std::string m_Upc;
    std::string m_PresentationURL;
    std::vector<std::string> m_DlnaDocs;
    std::string m_AggregationFlags;
    std::vector<DeviceIcon> m_Icons;
    std::vector<std::shared_ptr<Service>> m_Services;
    std::vector<std::shared_ptr<DeviceData>> m_Embedded;
    DeviceData* m_Parent = nullptr;
    mutable std::mutex m_UrlLock;
    std::string m_DescriptionUrl;
    std::string m_UrlBase;
    std::string m_LocalIP;
    int m_LeaseSeconds = 1800;
    std::chrono::steady_clock::time_point m_Expiry = std::chrono::steady_clock::now() + std::chrono::seconds(1800);
};

}  // namespace tsm::upnp
