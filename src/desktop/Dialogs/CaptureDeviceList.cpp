/*
 * Finds capture inputs from what the system exposes: video nodes are opened and asked for their
 * capabilities, while audio devices are read from a text list without opening anything. Both
 * functions skip entries they cannot use instead of reporting an error, so an empty result can
 * also mean an unreadable source. Each returns at most kMaxDevices entries.
 */
#include "desktop/Dialogs/CaptureDeviceList.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/runtime/StringUtil.h"

namespace tsm::dialogs {

namespace {
constexpr size_t kMaxDevices = 64;
}  // namespace

std::vector<CaptureDevice> ListVideoCaptureDevices(const std::string& devFolder) {
    std::vector<std::string> nodes;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (tsm::str::StartsWith(name, "video")) nodes.push_back(entry.path().string());
        if (nodes.size() >= kMaxDevices) break;
    }
    // Directory order is unspecified, so the paths are sorted; the order is textual, video10
    // before video2.
    std::sort(nodes.begin(), nodes.end());
    std::vector<CaptureDevice> devices;
    for (const std::string& node : nodes) {
        struct stat status;
        if (::stat(node.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) continue;
        // Non-blocking: a busy or sleeping device never holds the dialog.
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability capability{};
        const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
        ::close(fd);
        if (!queried) continue;
        // When the driver sets the flag, device_caps describes this node alone, while capabilities
        // covers the whole device.
        const unsigned caps =
            (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
        // Metadata and output nodes of the same camera are no capture inputs.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;
        // The card name is a fixed-size array, so the length is bounded in case no terminator is
        // found.
        std::string card(reinterpret_cast<const char*>(capability.card),
                         strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
        devices.push_back({tsm::str::Utf8Sanitize(card), node});
    }
    return devices;
}

std::vector<CaptureDevice> ListAudioCaptureDevices(const std::string& pcmList) {
    // Lines such as "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1".
    std::vector<CaptureDevice> devices;
    std::ifstream file(pcmList);
    std::string line;
    while (devices.size() < kMaxDevices && std::getline(file, line)) {
        if (line.find("capture") == std::string::npos) continue;
        int card = -1, device = -1;
        // "00-00:" gives card 0 and device 0, stored as "hw:0,0".
        if (std::sscanf(line.c_str(), "%d-%d:", &card, &device) != 2 || card < 0 || device < 0) continue;
        const size_t colon = line.find(':');
        std::string name = line.substr(colon + 1);
        // Keeps the text between the first colon and the next " : ", which is "ALC892 Analog" in
        // the line above.
        name = name.substr(0, name.find(" : "));
        tsm::str::Trim(name);
        devices.push_back({tsm::str::Utf8Sanitize(name), tsm::str::Format("hw:%d,%d", card, device)});
    }
    return devices;
}

}  // namespace tsm::dialogs
