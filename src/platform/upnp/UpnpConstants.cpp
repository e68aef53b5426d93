#include "platform/upnp/UpnpConstants.h"

#include "platform/os/ProgramVersion.h"

namespace tsm::upnp {

namespace {
constexpr const char* kDefaultUserAgent = "Windows, UPnP/1.0 DLNADOC/1.50, Tesmarin Media Server/2";
constexpr const char* kServerPrefix = "Windows, UPnP/1.0 DLNADOC/1.50, Tesmarin Media Server/";
}  // namespace

// Every HTTP server of the process names the program with its version, the
// desktop program's event server too, which nobody sets up; requests keep the
// short default until the server program's start replaces it.
UpnpConstants::UpnpConstants()
    : m_UserAgent(kDefaultUserAgent), m_ServerText(kServerPrefix + tsm::os::GetProgramFileVersion()) {}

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
