/*
 * Keeps the state of a device's general settings and the rules between them, without widgets. The
 * constructor loads the record, sorts the definitions and selects the current one; that choice
 * decides whether a video system can be picked and may replace the name. Handlers change only the
 * presenter's members, and OnOK checks them before it writes the record. The selections are
 * indexes into lists built once in the constructor, so those lists must keep their order.
 */
#include "desktop/Properties/DeviceGeneralPresenter.h"

#include <arpa/inet.h>

#include <algorithm>

#include "core/Devices/Device.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Dialogs/FolderMessages.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/NetworkInterfaces.h"

namespace {
constexpr unsigned kAnyAvailable = 289;
constexpr unsigned kUnknownInterface = 290;
using tsm::dialogs::kEmptyName;
constexpr unsigned kNoRegion = 295;
constexpr unsigned kIntervalRange = 61560;
constexpr const char* kLoopback = "127.0.0.1";

// Four decimal parts 0 to 255, else 0.0.0.0, as the address control can show it.
std::string DottedOrZero(const std::string& text) {
    in_addr parsed{};
    return inet_pton(AF_INET, text.c_str(), &parsed) == 1 ? text : "0.0.0.0";
}

// Leaves `seconds` alone when the text is not a number; the range is checked by the caller.
bool ParseInterval(const std::string& text, int& seconds) {
    const std::optional<int> parsed = tsm::desktop::ParseWholeNumber(text);
    if (parsed) seconds = *parsed;
    return parsed.has_value();
}
}  // namespace

std::vector<CDeviceGeneralPresenter::Interface> CDeviceGeneralPresenter::MachineInterfaces() {
    std::vector<Interface> found;
    for (const auto& nic : tsm::upnp::ListNetworkInterfaces(false)) {
        // Only the first address of an interface is offered, so one without addresses has to be
        // skipped before front() is called.
        if (nic.addresses.empty()) continue;
        found.push_back({nic.addresses.front().address, nic.name.empty() ? CMsg(kUnknownInterface).Text() : nic.name});
    }
    return found;
}

CDeviceGeneralPresenter::CDeviceGeneralPresenter(CDBDevice* device, const CDevices* devices,
                                                 const std::vector<Interface>& interfaces)
    : m_Device(device), m_Devices(devices) {
    // The name and the region box must be loaded before PopulateDefinitions, because selecting the
    // current definition can replace the one and untick the other.
    m_Name = device->DeviceFriendlyName;
    m_IPAddress = DottedOrZero(device->IPAddress);
    m_MACAddress = device->MACAddress;
    m_RegionChecked = device->DeviceRegion != 0;
    PopulateDefinitions();
    PopulateInterfaces(interfaces);
    m_Access = device->DeviceAccess;
    // The record holds milliseconds, the page whole seconds within the limits: 4500 shows as 4,
    // 500 becomes 0 and is raised to 3, 600000 is lowered to 180.
    m_IntervalText = std::to_string(std::clamp(device->ImagePlaybackInterval / 1000, kMinInterval, kMaxInterval));
    m_Static = device->StaticDevice;
    ApplyRegionRule();
}

void CDeviceGeneralPresenter::PopulateDefinitions() {
    if (m_Devices)
        for (const auto& definition : m_Devices->GetDevices())
            m_Definitions.push_back({definition->DisplayName, definition->ID});
    // Sorting comes before the selection below, since m_Selected is a position in the sorted list.
    std::stable_sort(m_Definitions.begin(), m_Definitions.end(), [](const Definition& a, const Definition& b) {
        return tsm::str::CompareNoCase(a.displayName, b.displayName) < 0;
    });
    const CDevice* current = m_Device->GetDefinition();
    if (!current) return;
    for (size_t i = 0; i < m_Definitions.size(); ++i)
        if (tsm::str::StartsWithNoCase(m_Definitions[i].displayName, current->DisplayName)) {
            OnDefinitionSelected(static_cast<int>(i));
            return;
        }
}

void CDeviceGeneralPresenter::OnDefinitionSelected(int index) {
    m_Details.clear();
    // An index outside the list means no selection; OnOK then leaves the stored definition as it
    // is.
    m_Selected = index >= 0 && index < static_cast<int>(m_Definitions.size()) ? index : -1;
    if (m_Selected < 0 || !m_Devices) return;
    const CDevice* definition = m_Devices->GetDeviceDefinition(m_Definitions[m_Selected].id);
    if (!definition) return;
    // A name that is still the default definition's is the program's, not the user's: it follows the choice.
    const CDevice* fallback = nullptr;
    for (const auto& candidate : m_Devices->GetDevices())
        if (candidate->ID == "0") fallback = candidate.get();
    if (m_Name.empty() || (fallback && tsm::str::EqualsNoCase(m_Name, fallback->DisplayName)))
        m_Name = definition->DisplayName;
    m_Details = definition->Details;
    // A definition whose systems are all 0, or that lists none, offers no region. The box is then
    // unticked as well, so that OnOK stores kNone.
    m_RegionEnabled = std::any_of(definition->system.begin(), definition->system.end(), [](int s) { return s != 0; });
    if (!m_RegionEnabled) m_RegionChecked = false;
    ApplyRegionRule();
}

// Rebuilds the radio buttons from the box, the definition and the record. Everything is cleared
// first, so each early return leaves no button enabled or chosen. Definition "0" takes no region
// choice.
void CDeviceGeneralPresenter::ApplyRegionRule() {
    m_RadioEnabled.fill(false);
    m_Radio = kNone;
    if (!m_RegionChecked || m_Selected < 0 || !m_Devices) return;
    const std::string& id = m_Definitions[m_Selected].id;
    if (tsm::str::EqualsNoCase(id, "0")) return;
    const CDevice* definition = m_Devices->GetDeviceDefinition(id);
    if (!definition) return;
    for (int system : definition->system)
        if (system >= kPAL && system <= kKorea) m_RadioEnabled[system] = true;
    // The stored system stays chosen even where this definition does not list it.
    const int stored = m_Device->DeviceRegion;
    // Read from the record, not from the last click: unticking and ticking the box again, or
    // choosing another definition, brings the stored system back.
    m_Radio = stored >= kPAL && stored <= kKorea ? static_cast<Region>(stored) : kNone;
}

void CDeviceGeneralPresenter::PopulateInterfaces(const std::vector<Interface>& interfaces) {
    // Entry 0 means no particular interface and stays selected when the stored address matches
    // none of the others.
    m_InterfaceEntries = {CMsg(kAnyAvailable).Text()};
    for (const Interface& nic : interfaces) {
        if (nic.address == kLoopback) continue;
        // OnOK takes the address back out of this text by cutting at the first colon, so the
        // address must come first and contain no colon itself.
        m_InterfaceEntries.push_back(nic.address + ": " + nic.description);
        if (tsm::str::EqualsNoCase(nic.address, m_Device->DeviceAccessIP))
            m_SelectedInterface = static_cast<int>(m_InterfaceEntries.size()) - 1;
    }
}

void CDeviceGeneralPresenter::OnRegionClicked(bool ticked) {
    if (!m_RegionEnabled) return;
    m_RegionChecked = ticked;
    ApplyRegionRule();
}

void CDeviceGeneralPresenter::OnRadioClicked(Region region) {
    // The range is tested before the array is indexed; a click on a disabled button changes
    // nothing.
    if (m_RegionChecked && region >= kPAL && region <= kKorea && m_RadioEnabled[region]) m_Radio = region;
}

// All checks come before the first write, so a refusal leaves the record untouched. Their order
// decides which message appears when several values are wrong.
tsm::dialogs::OkResult CDeviceGeneralPresenter::OnOK() {
    int seconds = 0;
    if (!ParseInterval(m_IntervalText, seconds) || seconds < kMinInterval || seconds > kMaxInterval)
        return tsm::dialogs::OkResult::Refused(kIntervalRange);
    if (m_Name.empty()) return tsm::dialogs::OkResult::Refused(kEmptyName);
    if (m_RegionChecked && m_Radio == kNone) return tsm::dialogs::OkResult::Refused(kNoRegion);
    m_Device->DeviceFriendlyName = m_Name;
    if (m_Selected >= 0) m_Device->DeviceDefinition = m_Definitions[m_Selected].id;
    m_Device->DeviceAccess = m_Access;
    // Cleared first, so that entry 0 or an index outside the list stores an empty address.
    m_Device->DeviceAccessIP.clear();
    if (m_SelectedInterface >= 1 && m_SelectedInterface < static_cast<int>(m_InterfaceEntries.size())) {
        const std::string& entry = m_InterfaceEntries[m_SelectedInterface];
        m_Device->DeviceAccessIP = entry.substr(0, entry.find(':'));
    }
    m_Device->DeviceRegion = m_RegionChecked ? m_Radio : kNone;
    // Back to milliseconds; the range check above keeps the result between 3000 and 180000.
    m_Device->ImagePlaybackInterval = seconds * 1000;
    m_Device->StaticDevice = m_Static;
    return tsm::dialogs::OkResult::Accepted();
}
