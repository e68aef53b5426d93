/*
 * Edits a stream captured from local video and audio devices and sent to an address and port. The
 * endpoint lives in the record's Path as "address:port" and the devices in FileName as
 * "video*audio"; the constructor takes both apart for the view and OnOK puts them together again.
 * The device lists in m_Services are shared by the view's indexes, the enabling of the lists and
 * the lookup at OK. OnOK validates, probes, writes a stored stream's endpoint and then fills the
 * record, so a refusal at any step leaves the record unchanged.
 */
#include "desktop/Dialogs/VideoStreamPresenter.h"

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "desktop/Dialogs/ProbedMedia.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/NetworkInterfaces.h"

using tsm::dialogs::OkResult;

namespace {
constexpr int kFileItem = 10;
using tsm::dialogs::kEmptyName;
constexpr unsigned kUnknown = 290;
constexpr unsigned kNoDevice = 668;
constexpr unsigned kEndpointTaken = 669;
constexpr unsigned kBadPort = 61620;
constexpr unsigned kNoStream = 61621;

// 1 to 65535 written in digits only.
bool ValidPort(const std::string& text) {
    const int port = tsm::desktop::WholeNumber(text, 0);
    // The length limit refuses padded input such as 000080, whatever its value.
    return text.size() <= 5 && port >= 1 && port <= 65535;
}
}  // namespace

CVideoStreamPresenter::Services CVideoStreamPresenter::Services::OfSystem() {
    Services services;
    for (const tsm::upnp::NetworkInterface& nic : tsm::upnp::ListNetworkInterfaces(false)) {
        // The address check also protects the front() call below; an interface with several
        // addresses is listed with its first.
        if (!nic.IsMulticast() || nic.IsPointToPoint() || nic.addresses.empty()) continue;
        services.interfaces.push_back({nic.addresses.front().address, nic.name});
    }
    services.videoDevices = tsm::dialogs::ListVideoCaptureDevices();
    services.audioDevices = tsm::dialogs::ListAudioCaptureDevices();
    // A missing connection or helper counts as a failed probe, which OnOK reports as no stream.
    services.probe = [](const std::string& device, int kind, CDBItemFile& record) {
        CDB* db = CDB::GetDB(false);
        CFFmpegHelper* ffmpeg = db ? db->GetFFmpegHelper() : nullptr;
        return ffmpeg && ffmpeg->GetStreamInformation(device, kind, &record, false);
    };
    return services;
}

const std::vector<std::string>& CVideoStreamPresenter::Resolutions() {
    static const std::vector<std::string> resolutions = {"1920x1080", "1280x720", "720x576",
                                                         "720x480",   "640x480",  "320x240"};
    return resolutions;
}

CVideoStreamPresenter::CVideoStreamPresenter(CDBItemFile* file, CDB* db, Services services)
    : m_File(file), m_DB(db), m_Services(std::move(services)) {
    if (!tsm::dialogs::LoadPicture(*db, file->ThumbnailID, m_Picture)) m_Picture = {0, true, {}};
    m_OpeningHash = m_Picture.hash;
    m_View.Open(*file, View::kUntitledWhenEmpty);
    // Run once on the default to bring it into range and to fill its text.
    OnBitrate(m_View.bitrate);

    for (const Interface& nic : m_Services.interfaces) {
        // Loopback is not offered, but a stored stream that uses it gets it back through
        // ShowStoredEndpoint.
        if (nic.address == "127.0.0.1") continue;
        m_View.interfaces.push_back(Entry(nic));
    }
    m_View.interface = m_View.interfaces.empty() ? -1 : 0;
    m_View.videoDevice = m_Services.videoDevices.empty() ? -1 : 0;
    m_View.audioDevice = m_Services.audioDevices.empty() ? -1 : 0;
    // A stream of the library shows the endpoint and devices it has: OK stores what
    // is shown, and defaults would replace them unseen.
    const bool stored = file->ID > 0;
    if (stored) ShowStoredEndpoint(*file);
    // ShowStoredDevice runs first, as the argument, and may add an entry to the device list, so
    // OnVideo then finds the list filled and enables it. A new stream starts with both boxes
    // unticked.
    OnVideo(stored &&
            ShowStoredDevice(DeviceField(file->FileName, kVideo), m_Services.videoDevices, m_View.videoDevice));
    OnAudio(stored &&
            ShowStoredDevice(DeviceField(file->FileName, kMusic), m_Services.audioDevices, m_View.audioDevice));
    m_OpeningPath = file->Path;
    m_OpeningDevices = file->FileName;
}

std::string CVideoStreamPresenter::Entry(const Interface& nic) {
    return nic.address + ": " + (nic.name.empty() ? CMsg(kUnknown).Text() : nic.name);
}

// "cam*mic" gives "cam" for video and "mic" for audio. Without a star the whole field is the video
// device and audio is empty; "*mic" gives an empty video device.
std::string CVideoStreamPresenter::DeviceField(const std::string& field, int kind) {
    const size_t star = field.find('*');
    if (kind == kVideo) return field.substr(0, star);
    return star == std::string::npos ? std::string() : field.substr(star + 1);
}

void CVideoStreamPresenter::ShowStoredEndpoint(const CDBItemFile& file) {
    const size_t colon = file.Path.rfind(':');
    // A path without a colon leaves the default interface and port in the view.
    if (colon == std::string::npos) return;
    const std::string address = file.Path.substr(0, colon);
    m_View.port = file.Path.substr(colon + 1);
    for (size_t i = 0; i < m_View.interfaces.size(); ++i) {
        if (m_View.interfaces[i].compare(0, address.size() + 1, address + ":") == 0) {
            m_View.interface = static_cast<int>(i);
            return;
        }
    }
    // An interface this computer no longer has is still the stream's address.
    m_View.interfaces.insert(m_View.interfaces.begin(), Entry({address, {}}));
    m_View.interface = 0;
}

// The result points into the list and holds as long as the list is not changed. An unticked box
// gives null even when a device is selected.
const tsm::dialogs::CaptureDevice* CVideoStreamPresenter::Chosen(bool ticked, int selected,
                                                                 const std::vector<tsm::dialogs::CaptureDevice>& list) {
    if (!ticked || selected < 0 || selected >= static_cast<int>(list.size())) return nullptr;
    return &list[selected];
}

// Selects the stored device and returns whether there is one, which becomes the tick of its box.
// The list is the one in m_Services, so Chosen finds an added entry at OK.
bool CVideoStreamPresenter::ShowStoredDevice(const std::string& device, std::vector<tsm::dialogs::CaptureDevice>& list,
                                             int& selected) {
    if (device.empty()) return false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].device == device) {
            selected = static_cast<int>(i);
            return true;
        }
    }
    // A device not plugged in now stays the stream's device.
    list.insert(list.begin(), {device, device, false});
    // Inserting at the front moves the other entries up by one, so the index is set anew.
    selected = 0;
    return true;
}

void CVideoStreamPresenter::OnVideo(bool ticked) {
    m_View.video = ticked;
    // A ticked box with no devices to choose from keeps its list disabled.
    m_View.videoListEnabled = ticked && !m_Services.videoDevices.empty();
}

void CVideoStreamPresenter::OnAudio(bool ticked) {
    m_View.audio = ticked;
    m_View.audioListEnabled = ticked && !m_Services.audioDevices.empty();
}

void CVideoStreamPresenter::OnBitrate(int position) {
    // The text below is made from the limited value, so both agree for a position out of range.
    m_View.bitrate = position < kMinBitrate ? kMinBitrate : position > kMaxBitrate ? kMaxBitrate : position;
    m_View.bitrateText = CDBFuncsFormat::FormatInt64(m_View.bitrate);
}

OkResult CVideoStreamPresenter::OnOK() {
    if (m_View.title.empty()) return OkResult::Refused(kEmptyName);
    if (!m_View.video && !m_View.audio) return OkResult::Refused(kNoDevice);
    if (!ValidPort(m_View.port)) return OkResult::Refused(kBadPort, m_View.port);
    std::string address;
    if (m_View.interface >= 0 && m_View.interface < static_cast<int>(m_View.interfaces.size())) {
        const std::string& entry = m_View.interfaces[m_View.interface];
        address = entry.substr(0, entry.find(':'));
    }
    const std::string path = address + ":" + m_View.port;
    // Paths are unique in the library: a stream moved onto another file's endpoint
    // could not be stored.
    const long long owner = m_DB->GetFileID(path);
    // The stream's own ID is allowed, so OK without a new endpoint passes. A new stream is refused
    // for any existing owner.
    if (owner > 0 && owner != m_File->ID) return OkResult::Refused(kEndpointTaken);

    const tsm::dialogs::CaptureDevice* videoEntry = Chosen(m_View.video, m_View.videoDevice, m_Services.videoDevices);
    const tsm::dialogs::CaptureDevice* audioEntry = Chosen(m_View.audio, m_View.audioDevice, m_Services.audioDevices);
    const std::string video = videoEntry ? videoEntry->device : std::string();
    const std::string audio = audioEntry ? audioEntry->device : std::string();
    // The probes fill a record of their own: a refused OK leaves the caller's as it was.
    // A stored device that is not plugged in now cannot be probed: the stream keeps
    // what was found when it was, and the rest of it can still be edited.
    CDBItemFile probed;
    bool anyProbed = false;
    // Video is probed before audio, into the same record, and a failure of either refuses the OK.
    // An unticked side is null and skipped.
    for (const auto& [entry, kind] : {std::pair{videoEntry, kVideo}, std::pair{audioEntry, kMusic}}) {
        if (!entry || !entry->present) continue;
        anyProbed = true;
        if (!m_Services.probe(entry->device, kind, probed)) return OkResult::Refused(kNoStream, entry->device);
    }

    // The reverse of DeviceField: the star is written when audio is ticked, giving "cam*mic" or
    // "*mic", and plain "cam" otherwise.
    const std::string devices = m_View.audio ? video + "*" + audio : video;
    // Compared with the stored strings as a whole, so an untouched endpoint costs no write. A new
    // stream skips the write below and carries its endpoint in the record.
    const bool endpointChanged = path != m_OpeningPath || devices != m_OpeningDevices;
    // The caller's row update leaves the endpoint alone: a stored stream's is written
    // here, and one the library refuses is refused, never reported as done.
    if (m_File->ID > 0 && endpointChanged && !m_DB->SetFileEndpoint(m_File->ID, path, devices))
        return OkResult::Refused(kEndpointTaken);

    // Nothing can be refused from here on, so the caller's record may now change.
    CDBItemFile& file = *m_File;
    file.Type = kCapturedStream;
    m_View.Store(file);
    file.Path = path;
    file.FileName = devices;
    // Without a probe the record keeps its earlier subtype and streams.
    if (anyProbed) {
        file.Subtype = probed.Subtype;
        tsm::dialogs::TakeProbedStreams(probed, file);
    }
    // Must follow Store, since the comparison reads the new values from the record.
    m_Changed = m_View.TextsChanged(file) || m_View.RatingChanged(file) || endpointChanged;
    if (tsm::dialogs::StorePicture(*m_DB, m_OpeningHash, m_Picture, file.ThumbnailID)) {
        // A stream without an ID has its picture in the record alone.
        if (file.ID > 0) m_DB->SetItemThumbnail(file.ID, kFileItem, file.ThumbnailID);
        m_Changed = true;
    }
    return OkResult::Accepted();
}
