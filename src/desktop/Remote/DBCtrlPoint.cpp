/*
 * Prepares network searches that leave from a randomly drawn port, and removes devices by UUID. A
 * search is refused once the control point has stopped and otherwise goes to the base class. For a
 * search task, a port is drawn and bound within a limited number of attempts, with a hook deciding
 * after a failure whether the same port is tried again. The bound socket and the finished request
 * text are then handed to the task.
 */
#include "desktop/Remote/DBCtrlPoint.h"

#include <chrono>
#include <mutex>
#include <random>

#include "desktop/Base/DesktopLog.h"
#include "platform/http/HttpResult.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/SsdpMessage.h"
#include "platform/upnp/SsdpSearchTask.h"
#include "platform/upnp/UpnpConstants.h"

namespace {

constexpr const char* kDBCtrlPointSource = "DBCtrlPoint";
constexpr int kFirstPort = 1024;
constexpr int kPortRange = 15000;
constexpr int kSsdpPort = 1900;
constexpr int kShortestIntervalMs = 5000;

}  // namespace

CDBCtrlPoint::CDBCtrlPoint() : ControlPoint("upnp:rootdevice"), m_Random(DefaultRandom) {}

// All callers in the process share one generator. The lock is needed because each draw changes its
// state; the remainder keeps the result within 0 to 32767.
int CDBCtrlPoint::DefaultRandom() {
    static std::mutex lock;
    static std::minstd_rand generator(
        static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(generator() % 32768);
}

int CDBCtrlPoint::Search(const std::string& target, int mx, int intervalMs, int delayMs) {
    if (IsStopped()) {
        DESKTOP_LOG(WARNING, kDBCtrlPointSource, "CDBCtrlPoint::Search", "NPT_CHECK failed, result=%d (%s) [%s]",
                    tsm::kResultInvalidState, tsm::ResultName(tsm::kResultInvalidState), "(((-20000-0) - 9))");
        return tsm::kResultInvalidState;
    }
    return ControlPoint::Search(target, mx, intervalMs, delayMs);
}

std::shared_ptr<tsm::upnp::SsdpSearchTask> CDBCtrlPoint::CreateSearchTask(const std::string& target, int mx,
                                                                          int intervalMs,
                                                                          const std::string& interfaceAddress) {
    // MX is the number of seconds over which devices spread their answers, so it must be at least
    // 1.
    if (mx < 1) mx = 1;
    std::unique_ptr<tsm::upnp::UdpSocket> socket;
    bool drawPort = true;
    int port = 0;
    for (int attempt = 0; attempt < kMaxBindAttempts && !socket; ++attempt) {
        if (drawPort) {
            // A draw of 32767 leaves 2767 and gives port 3791; a remainder of 876 gives 1900,
            // which is turned down below. A source that returned negative numbers would lead below
            // port 1024.
            port = kFirstPort + (m_Random() % kPortRange);
            drawPort = false;
            // The SSDP port belongs to the announcements; the next attempt draws again.
            if (port == kSsdpPort) {
                // A draw of 1900 costs one of the attempts although nothing was bound.
                drawPort = true;
                continue;
            }
        }
        DESKTOP_LOG(FINE, kDBCtrlPointSource, "CDBCtrlPoint::CreateSearchTask", "Trying port: %d", port);
        socket = tsm::upnp::SsdpSearchTask::CreateSocket(interfaceAddress, static_cast<unsigned short>(port));
        if (socket) break;
        DESKTOP_LOG(SEVERE, kDBCtrlPointSource, "CDBCtrlPoint::CreateSearchTask", "Failed to bind on port: %d", port);
        // Without a hook a failed port is given up for a new one. Any answer other than
        // kRetrySamePort has the same effect.
        const int answer = m_AskOnBindFailure ? m_AskOnBindFailure(port) : kTryAnotherPort;
        drawPort = answer != kRetrySamePort;
    }
    if (!socket) {
        DESKTOP_LOG(SEVERE, kDBCtrlPointSource, "CDBCtrlPoint::CreateSearchTask",
                    "Couldn't bind socket for Search Task");
        return nullptr;
    }
    // An interval of 1000 becomes 5000, while 0 or a negative one passes through unchanged.
    if (intervalMs > 0 && intervalMs < kShortestIntervalMs) intervalMs = kShortestIntervalMs;
    std::string request =
        tsm::upnp::BuildSsdpSearchRequest(target, mx, tsm::upnp::UpnpConstants::Instance().GetDefaultUserAgent());
    return std::make_shared<tsm::upnp::SsdpSearchTask>(*this, std::move(socket), std::move(request), mx, intervalMs,
                                                       interfaceAddress);
}

// Returns right after the removal, so the loop does not walk on through a list that may have
// changed.
void CDBCtrlPoint::RemoveDeviceByUUID(const std::string& uuid) {
    for (const auto& device : GetDevices()) {
        if (device->GetUUID() == uuid) {
            RemoveDevice(device);
            return;
        }
    }
}
