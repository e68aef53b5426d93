#include "platform/upnp/UpnpConstants.h"

namespace tsm::upnp {

namespace {
constexpr const char* kDefaultText = "Windows, UPnP/1.0 DLNADOC/1.50, Tesmarin Media Server/2";
}

UpnpConstants::UpnpConstants() : m_UserAgent(kDefaultText), m_ServerText(kDefaultText) {}

UpnpConstants& UpnpConstants::Instance() {
    static UpnpConstants constants;
    return constants;
}

std::string UpnpConstants::GetDefaultUserAgent() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_UserAgent;
}

void UpnpConstants::SetDefaultUserAgent(std::string text) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_UserAgent = std::move(text);
}

std::string UpnpConstants::GetServerText() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_ServerText;
}

void UpnpConstants::SetServerText(std::string text) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_ServerText = std::move(text);
}

}  // namespace tsm::upnp
