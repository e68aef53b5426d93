/*
 * Gives one media server its identity on the network: names and model data, three UPnP services
 * with their first state values, up to four icons, and the announcements sent after a resume. The
 * constructor fills in the description fields, while SetupServices and SetupIcons are overrides
 * left to the device base to call. The Server text composed here serves both as the layer's
 * default and, through SetupResponse, as the header of successful answers. The resend times and
 * the schedule id are the state kept between calls.
 */
#include "mediaserver/DBMediaServer.h"

#include <memory>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Intake/LibrarySettings.h"
#include "mediaserver/ContainerUpdatePairs.h"
#include "mediaserver/ContentDirectoryScpd.h"
#include "mediaserver/MediaServerLog.h"
#include "platform/http/HttpResult.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/UpnpConstants.h"

namespace tsm::mediaserver {
tsm::log::Logger* Logger() {
    // Looked up on the first call and kept for the rest of the run, so later calls need no search
    // by name.
    static tsm::log::Logger* logger = tsm::log::LogManager::Instance().GetLogger("TSMM");
    return logger;
}
}  // namespace tsm::mediaserver

namespace {

// The failing expression is named as the checks of the UPnP layer name theirs.
#define MEDIASERVER_CHECK(level, expression)                                                                 \
    do {                                                                                                     \
        int check_result_ = (expression);                                                                    \
        if (check_result_ != tsm::kResultSuccess) {                                                          \
            MEDIASERVER_LOG(level, "CDBMediaServer", "NPT_CHECK failed, result=%d (%s) [%s]", check_result_, \
                            tsm::ResultName(check_result_), #expression);                                    \
            return check_result_;                                                                            \
        }                                                                                                    \
    } while (0)

// One published icon: the source file under the database path, the format and size to convert it
// to, and the path it is served at.
struct IconRow {
    const char* file;
    const char* mimeType;
    int size;
    const char* url;
};

// Two source files serve four icons. Each is converted once to PNG and once to JPEG, so the format
// follows mimeType and not the file name.
constexpr IconRow kIcons[] = {
    {"Tesmarin-120x120.tsmi", "image/png", 120, "/icon/120x120.png"},
    {"Tesmarin-48x48.tsmi", "image/png", 48, "/icon/48x48.png"},
    {"Tesmarin-120x120.tsmi", "image/jpeg", 120, "/icon/120x120.jpg"},
    {"Tesmarin-48x48.tsmi", "image/jpeg", 48, "/icon/48x48.jpg"},
};

}  // namespace

// The object is both the device and its own delegate, so the host goes to the delegate base and
// into m_Host as well. m_Host is a reference, so the host must outlive the server. With showIP the
// friendly name gets a colon, a space and the address, which tells apart servers that share one
// name on several interfaces.
CDBMediaServer::CDBMediaServer(CMediaServerHost& host, const std::string& friendlyName, bool showIP,
                               const std::string& uuid, unsigned short port, bool portRebind,
                               const std::string& address)
    : tsm::upnp::MediaServer(uuid, showIP ? friendlyName + ": " + address : friendlyName, address, port, portRebind),
      CDBMediaServerDelegate(host, "/"),
      m_Host(host) {
    SetDelegate(this);
    SetManufacturer(kMakerName);
    SetManufacturerURL(kMakerURL);
    SetModelDescription("Tesmarin Media Server");
    SetModelName(kModelName);
    SetModelNumber("1.0");
    SetModelURL(kMakerURL);
    SetSerialNumber("1.00");
    SetUPC("TSMDMS1");
    SetPresentationURL("html/");
    SetDlnaDocs({"DMS-1.50", "M-DMS-1.50"});
    SetAggregationFlags("");
}

// Once this body returns, virtual calls such as SetupResponse would no longer reach the overrides
// of this class.
CDBMediaServer::~CDBMediaServer() {
    // The HTTP threads call into this object: they end before its parts go.
    Stop();
}

std::string CDBMediaServer::GetServerText() {
    return "Windows, UPnP/1.0 DLNADOC/1.50, Tesmarin Media Server/" + CDBFuncs::GetFileVersionUTF8();
}

// Writes to the layer's shared constants, so the text applies to the whole process and not to one
// server.
void CDBMediaServer::InstallServerText() {
    const std::string text = GetServerText();
    tsm::upnp::UpnpConstants::Instance().SetDefaultUserAgent(text);
    tsm::upnp::UpnpConstants::Instance().SetServerText(text);
}

// The order is the same for the three services: SCPD text, registration with the device, then
// first values. A step that fails inside MEDIASERVER_CHECK is logged and returns its code at once,
// so the services after it are not set up.
int CDBMediaServer::SetupServices() {
    auto directory = std::make_shared<tsm::upnp::Service>(this, "urn:schemas-upnp-org:service:ContentDirectory:1",
                                                          kContentDirectoryId, "ContentDirectory");
    MEDIASERVER_CHECK(FATAL, directory->SetSCPDXML(kContentDirectoryScpd));
    MEDIASERVER_CHECK(FATAL, AddService(directory));
    directory->SetStateVariable("ContainerUpdateIDs", "");
    directory->SetStateVariableRate("ContainerUpdateIDs", 2000);
    // A change inside the 2 s window must not push out the one still waiting.
    directory->SetStateVariableMerge("ContainerUpdateIDs", CContainerUpdatePairs::Merge);
    // Shares the 2 s window but has no merge function: this is a single counter whose latest value
    // replaces the earlier one without loss.
    directory->SetStateVariable("SystemUpdateID", "0");
    directory->SetStateVariableRate("SystemUpdateID", 2000);
    directory->SetStateVariable("SearchCapabilities", kSearchCapabilities);
    directory->SetStateVariable("SortCapabilities", kSortCapabilities);

    auto connections =
        std::make_shared<tsm::upnp::Service>(this, "urn:schemas-upnp-org:service:ConnectionManager:1",
                                             "urn:upnp-org:serviceId:ConnectionManager", "ConnectionManager");
    MEDIASERVER_CHECK(FATAL, connections->SetSCPDXML(tsm::upnp::kConnectionManagerScpd));
    MEDIASERVER_CHECK(FATAL, AddService(connections));
    connections->SetStateVariable("CurrentConnectionIDs", "0");
    connections->SetStateVariable("SinkProtocolInfo", "");
    connections->SetStateVariable("SourceProtocolInfo", GetSourceProtocolInfo());

    auto registrar = std::make_shared<tsm::upnp::Service>(
        this, "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:1",
        "urn:microsoft.com:serviceId:X_MS_MediaReceiverRegistrar", "X_MS_MediaReceiverRegistrar");
    MEDIASERVER_CHECK(FATAL, registrar->SetSCPDXML(tsm::upnp::kMediaReceiverRegistrarScpd));
    MEDIASERVER_CHECK(FATAL, AddService(registrar));
    registrar->SetStateVariable("AuthorizationGrantedUpdateID", "1");
    registrar->SetStateVariable("AuthorizationDeniedUpdateID", "1");
    registrar->SetStateVariable("ValidationSucceededUpdateID", "0");
    registrar->SetStateVariable("ValidationRevokedUpdateID", "0");
    return tsm::kResultSuccess;
}

// One loaded icon is enough for the early return; if the first start loaded none, the rows are
// tried again.
int CDBMediaServer::SetupIcons() {
    // A second start of the device host keeps the icons of the first.
    if (!GetIcons().empty()) return tsm::kResultSuccess;
    CImageHelper* images = CDB::GetDB(true)->GetImageHelper();
    // A row that fails is logged and skipped, and the method still reports success, so missing
    // icon files do not keep the device from starting.
    for (const IconRow& row : kIcons) {
        const std::string path = CDBConfig::GetDBPath() + row.file;
        // Compared as a std::string, since == on two character pointers would compare addresses
        // and not text.
        const bool png = std::string(row.mimeType) == "image/png";
        std::unique_ptr<unsigned char[]> data;
        unsigned length = 0;
        // Without an image helper the condition is true here already, before the call through the
        // null pointer.
        if (!images ||
            !images->GetFileThumbnail(path, static_cast<unsigned>(row.size), data, length,
                                      png ? CImageHelper::kFormatPNG : CImageHelper::kFormatJPEG,
                                      png ? CImageHelper::kPNGNoCompression : CImageHelper::kThumbnailJPEGFlags)) {
            MEDIASERVER_LOG(SEVERE, "CDBMediaServer::SetupIcons", "Unable to create device icon: %s", path.c_str());
            continue;
        }
        tsm::upnp::DeviceIcon icon{row.mimeType, row.size, row.size, 24, row.url};
        // The length is passed along because image data contains zero bytes; a string made from
        // the pointer alone would end at the first one.
        if (AddIcon(icon, std::string(reinterpret_cast<const char*>(data.get()), length)) != tsm::kResultSuccess)
            MEDIASERVER_LOG(SEVERE, "CDBMediaServer::SetupIcons", "Unable to load device icon: %s", path.c_str());
    }
    return tsm::kResultSuccess;
}

std::vector<std::string> CDBMediaServer::GetConfiguredHostNames() const {
    return CLibrarySettings::Load().WebHostNames;
}

// Stores the times for the next ResendServerAdvertisment; a schedule already running keeps its
// own.
void CDBMediaServer::SetResendTimes(int delayMs, int repeatMs) {
    m_ResendDelayMs = delayMs;
    m_ResendRepeatMs = repeatMs;
}

void CDBMediaServer::ResendServerAdvertisment() {
    MEDIASERVER_LOG(INFO, "CDBMediaServer::ResendServerAdvertisment", "Delay: %lld ms, repeat: %lld ms",
                    static_cast<long long>(m_ResendDelayMs), static_cast<long long>(m_ResendRepeatMs));
    // Each resume starts one schedule: the one of an earlier resume would only
    // double every announcement from then on.
    if (m_ResendSchedule) RemoveAnnouncementSchedule(m_ResendSchedule);
    // The id is kept so that the next call can remove this schedule; the start value 0 means there
    // is none yet.
    m_ResendSchedule = AddAnnouncementSchedule(m_ResendDelayMs, m_ResendRepeatMs, true);
}
