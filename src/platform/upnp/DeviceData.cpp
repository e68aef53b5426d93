/*
 * Looks up services and icons in one node of a device tree, keeps its URLs and lease, and writes
 * its icons and services into a description. A parent holds its embedded devices by shared
 * pointer, and each child points back with a plain pointer that GetRoot climbs. The description
 * URL and URL base are read and written under one lock. When a device changes location, MoveTo
 * walks the tree downwards and rewrites the URLs that lie on the old host.
 */
#include "platform/upnp/DeviceData.h"

#include <pugixml.hpp>

#include "platform/http/HttpUrl.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::upnp {

namespace {

// The URL on `to`'s scheme, host and port when it is on `from`'s; else unchanged.
std::string Moved(const std::string& text, const http::HttpUrl& from, const http::HttpUrl& to) {
    const http::HttpUrl url(text);
    // Scheme, host and port must all agree. With a move from host a, port 80, to host b, port
    // 8080, a URL on a:80 with path /ctl goes to b:8080 and keeps its path and query, but one on
    // a:81 stays as it is.
    if (!url.IsValid() || url.GetScheme() != from.GetScheme() || url.GetHost() != from.GetHost() ||
        url.GetPort() != from.GetPort())
        return text;
    return to.GetScheme() + "://" + to.GetHost() + ":" + std::to_string(to.GetPort()) + url.GetPathAndQuery();
}

void MoveTree(DeviceData& device, const std::string& location, const http::HttpUrl& from, const http::HttpUrl& to) {
    // A device without a description URL stays without one.
    if (!device.GetDescriptionUrl().empty()) device.SetDescriptionUrl(location);
    device.SetURLBase(Moved(device.GetURLBase(), from, to));
    for (const auto& service : device.GetServices()) {
        service->SetSCPDURL(Moved(service->GetSCPDURL(), from, to));
        service->SetControlURL(Moved(service->GetControlURL(), from, to));
        service->SetEventSubURL(Moved(service->GetEventSubURL(), from, to));
    }
    for (const auto& embedded : device.GetEmbeddedDevices()) MoveTree(*embedded, location, from, to);
}

// A trailing star makes the rest a prefix: "AV:*" compares three characters, so "AV:2" matches and
// "AV" does not. The emptiness test must come first, because back() on an empty string is
// undefined.
bool TypeMatches(const std::string& pattern, const std::string& type) {
    if (!pattern.empty() && pattern.back() == '*')
        return type.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == type;
}

}  // namespace

// Picks the icon with the largest area among those that pass the filters. An empty type or a limit
// of zero or less switches that filter off. With maxSize 64, a 48x48 icon beats a 32x32 one and a
// 120x120 one is skipped.
std::string DeviceData::GetIconUrl(const std::string& mimeType, int maxSize, int maxDepth) const {
    const DeviceIcon* best = nullptr;
    for (const DeviceIcon& icon : m_Icons) {
        if (!mimeType.empty() && icon.mimeType != mimeType) continue;
        if (maxSize > 0 && (icon.width > maxSize || icon.height > maxSize)) continue;
        if (maxDepth > 0 && icon.depth > maxDepth) continue;
        // The strict comparison keeps the earlier icon when areas are equal.
        if (!best || icon.width * icon.height > best->width * best->height) best = &icon;
    }
    if (!best) return {};
    const std::string base = GetURLBase();
    if (base.empty()) return best->url;
    return http::HttpUrl(base).Resolve(best->url).ToString();
}

Service* DeviceData::FindServiceById(const std::string& id) const {
    for (const auto& service : m_Services) {
        if (service->GetServiceID() == id) return service.get();
    }
    return nullptr;
}

// With a starred type the first match in list order wins, not the highest version.
Service* DeviceData::FindServiceByType(const std::string& type) const {
    for (const auto& service : m_Services) {
        if (TypeMatches(type, service->GetServiceType())) return service.get();
    }
    return nullptr;
}

Service* DeviceData::FindServiceBySCPDURL(const std::string& url) const {
    for (const auto& service : m_Services) {
        if (service->GetSCPDURL() == url) return service.get();
    }
    return nullptr;
}

Service* DeviceData::FindServiceByControlURL(const std::string& url) const {
    for (const auto& service : m_Services) {
        if (service->GetControlURL() == url) return service.get();
    }
    return nullptr;
}

Service* DeviceData::FindServiceByEventSubURL(const std::string& url) const {
    for (const auto& service : m_Services) {
        if (service->GetEventSubURL() == url) return service.get();
    }
    return nullptr;
}

void DeviceData::AddEmbeddedDevice(std::shared_ptr<DeviceData> device) {
    // Set before the move below, which leaves the pointer empty.
    device->m_Parent = this;
    m_Embedded.push_back(std::move(device));
}

// Returns a copy, so the caller's string stays intact when another thread sets a new URL.
std::string DeviceData::GetDescriptionUrl() const {
    std::lock_guard<std::mutex> lock(m_UrlLock);
    return m_DescriptionUrl;
}

void DeviceData::SetDescriptionUrl(std::string url) {
    std::lock_guard<std::mutex> lock(m_UrlLock);
    m_DescriptionUrl = std::move(url);
}

std::string DeviceData::GetURLBase() const {
    std::lock_guard<std::mutex> lock(m_UrlLock);
    return m_UrlBase;
}

void DeviceData::SetURLBase(std::string url) {
    std::lock_guard<std::mutex> lock(m_UrlLock);
    m_UrlBase = std::move(url);
}

void DeviceData::MoveTo(const std::string& location) {
    // Must be read before MoveTree, which overwrites it; the whole tree is compared against this
    // old location.
    const http::HttpUrl from(GetDescriptionUrl());
    const http::HttpUrl to(location);
    if (!from.IsValid() || !to.IsValid()) return;
    MoveTree(*this, location, from, to);
}

DeviceData* DeviceData::GetRoot() {
    DeviceData* device = this;
    while (device->m_Parent) device = device->m_Parent;
    return device;
}

void DeviceData::SetLeaseTime(int seconds) {
    m_LeaseSeconds = seconds;
    // The steady clock keeps the lease unaffected by changes to the system time.
    m_Expiry = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

bool DeviceData::IsExpired() const { return std::chrono::steady_clock::now() > m_Expiry; }

void DeviceData::WriteIconList(pugi::xml_node device) const {
    // Without icons no iconList element is written, whereas serviceList appears even when empty.
    if (m_Icons.empty()) return;
    pugi::xml_node list = device.append_child("iconList");
    for (const DeviceIcon& icon : m_Icons) {
        pugi::xml_node node = list.append_child("icon");
        xml::AppendTextChild(node, "mimetype", icon.mimeType);
        xml::AppendTextChild(node, "width", std::to_string(icon.width));
        xml::AppendTextChild(node, "height", std::to_string(icon.height));
        xml::AppendTextChild(node, "depth", std::to_string(icon.depth));
        xml::AppendTextChild(node, "url", icon.url);
    }
}

void DeviceData::WriteServiceList(pugi::xml_node device, const std::function<bool(const Service&)>& listed) const {
    pugi::xml_node list = device.append_child("serviceList");
    for (const auto& service : m_Services) {
        // An empty filter lists every service; calling it unchecked would throw.
        if (listed && !listed(*service)) continue;
        pugi::xml_node node = list.append_child("service");
        xml::AppendTextChild(node, "serviceType", service->GetServiceType());
        xml::AppendTextChild(node, "serviceId", service->GetServiceID());
        xml::AppendTextChild(node, "SCPDURL", service->GetSCPDURL());
        xml::AppendTextChild(node, "controlURL", service->GetControlURL());
        xml::AppendTextChild(node, "eventSubURL", service->GetEventSubURL());
    }
}

}  // namespace tsm::upnp
