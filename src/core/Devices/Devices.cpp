/*
 * Chooses the device file, has the constructor load it, and answers look-ups by id or container
 * name. Definitions and encoders are owned by the model's vectors, while the maps hold plain
 * pointers into them, so a returned pointer lives only as long as the model. The MIME type and
 * extension tables are shared by the process instead and outlive any one model.
 */
#include "core/Devices/Devices.h"

#include <unistd.h>

#include <unordered_map>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/DevicesLog.h"
#include "core/Devices/DevicesRecognitionCache.h"
#include "platform/os/ProgramPath.h"

namespace tsm::devices {
tsm::log::Logger* Logger() {
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
}  // namespace tsm::devices

namespace {

// The container tables of the whole process: filled by loading, never emptied.
std::unordered_map<std::string, std::string>& MimeTypes() {
    static std::unordered_map<std::string, std::string> table;
    return table;
}
std::unordered_map<std::string, std::string>& FileExtensions() {
    static std::unordered_map<std::string, std::string> table;
    return table;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The user's own copy in the data folder wins over the one installed with the
// programs (beside them, or where the build installs it), and that over the
// source tree's, for programs run from the build folder.
std::string DefinitionFilePath() {
    const std::string own = CDBConfig::GetDBPath() + CDevices::kFileName;
    if (FileExists(own)) return own;
    for (const std::string& shipped : {tsm::os::GetProgramFolder() + "../share/tesmarin-media/" + CDevices::kFileName,
                                       std::string(TSM_SHIPPED_DATA_DIR) + CDevices::kFileName,
                                       std::string(TSM_SOURCE_DATA_DIR) + CDevices::kFileName}) {
        if (FileExists(shipped)) return shipped;
    }
    // With no copy found anywhere, the data folder's path is still returned, so the caller always
    // has a path to try.
    return own;
}

}  // namespace

CDevices::CDevices(bool serverFlag) : CDevices(serverFlag, DefinitionFilePath()) {}

CDevices::CDevices(bool serverFlag, const std::string& path)
    : m_Server(serverFlag), m_Cache(std::make_unique<CDevicesRecognitionCache>()) {
    m_Loaded = LoadDevices(path);
}

// Left to the language, members would be destroyed in reverse order of declaration and m_Devices
// would go last; clearing by hand puts it first.
CDevices::~CDevices() {
    // Definitions go first: the records pointing at their formats and codecs are theirs.
    m_Devices.clear();
    m_VideoCodecs.clear();
    m_AudioCodecs.clear();
    m_ImageCodecs.clear();
    m_Transcoders.clear();
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
}

CDevice* CDevices::GetDeviceDefinition(std::string id) const {
    static const std::string kDefault = "0";
    // The reference binds to the static default or to the by-value parameter, and both last until
    // the return.
    const std::string& key = id.empty() ? kDefault : id;
    auto found = m_DeviceMap.find(key);
    if (found != m_DeviceMap.end()) return found->second;
    DEVICES_LOG(SEVERE, "CDevices::GetDeviceDefinition", "Device definition not found: %s", key.c_str());
    // The fallback can be missing as well, for instance when nothing was loaded, so callers must
    // expect null.
    found = m_DeviceMap.find(kDefault);
    return found != m_DeviceMap.end() ? found->second : nullptr;
}

CDevicesTranscoder* CDevices::GetTranscoder(std::string id) const {
    if (!id.empty()) {
        auto found = m_TranscoderMap.find(id);
        if (found != m_TranscoderMap.end()) return found->second;
    }
    // An empty or unknown id ends here without a log line; the first default in vector order wins.
    for (const auto& transcoder : m_Transcoders) {
        if (transcoder->Default) return transcoder.get();
    }
    return nullptr;
}

std::string CDevices::GetMime(const std::string& container) {
    auto found = MimeTypes().find(container);
    if (found != MimeTypes().end()) return found->second;
    DEVICES_LOG(SEVERE, "CDevices::GetMime", "Mime type not found for container: %s", container.c_str());
    return "application/octet-stream";
}

std::string CDevices::GetFileExtension(const std::string& container) {
    auto found = FileExtensions().find(container);
    if (found != FileExtensions().end()) return found->second;
    DEVICES_LOG(SEVERE, "CDevices::GetFileExtension", "File extension not found for container: %s", container.c_str());
    return {};
}

uint32_t CDevices::FourCCTag(const std::string& text) {
    uint32_t tag = 0;
    for (size_t i = 0; i < 4 && i < text.size(); ++i) {
        // Only ASCII letters are raised, whatever the locale. "avc1" becomes A, V, C, 1 (0x41,
        // 0x56, 0x43, 0x31), each shifted 8 bits further than the one before, which gives
        // 0x31435641. Characters after the fourth are ignored.
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        tag |= static_cast<uint32_t>(static_cast<unsigned char>(c)) << (8 * i);
    }
    if (tag == 0) DEVICES_LOG(SEVERE, "CDevices::FourCCTag", "Unrecognized tag: %s", text.c_str());
    return tag;
}

// A container set twice keeps the later value, also across models. The table has no lock, so
// loading must be over before other threads read it.
void CDevices::SetMimeType(const std::string& container, const std::string& mime) { MimeTypes()[container] = mime; }

void CDevices::SetFileExtension(const std::string& container, const std::string& extension) {
    FileExtensions()[container] = extension;
}
