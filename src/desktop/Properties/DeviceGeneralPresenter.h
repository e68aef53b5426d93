#pragma once
// The General page of a device: its name, addresses, definition, the interface it
// may use, its video system and the picture interval. Reads the record once and
// writes it on an accepted OK; the definitions come from the device model, the
// interfaces from the caller so that tests can give a machine of their own.
#include <array>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"

class CDBDevice;
class CDevices;

class CDeviceGeneralPresenter {
public:
    struct Definition {
        std::string displayName;
        std::string id;
    };
    struct Interface {
        std::string address;  // dotted IPv4
        std::string description;
    };
    enum Region { kNone = 0, kPAL = 1, kNTSC = 2, kJapan = 3, kKorea = 4 };
    static constexpr int kMinInterval = 3;
    static constexpr int kMaxInterval = 180;

    // The machine's IPv4 interfaces, loopback left out, "<Unknown>" for one without a name.
    static std::vector<Interface> MachineInterfaces();

    CDeviceGeneralPresenter(CDBDevice* device, const CDevices* devices, const std::vector<Interface>& interfaces);

    const std::string& Name() const { return m_Name; }
    const std::string& IPAddress() const { return m_IPAddress; }
    const std::string& MACAddress() const { return m_MACAddress; }
    const std::vector<Definition>& Definitions() const { return m_Definitions; }
    int SelectedDefinition() const { return m_Selected; }
    const std::string& Details() const { return m_Details; }
    bool StaticDevice() const { return m_Static; }
    bool DefinitionEnabled() const { return m_Static; }
    bool Access() const { return m_Access; }
    bool InterfaceEnabled() const { return m_Access; }
    const std::vector<std::string>& InterfaceEntries() const { return m_InterfaceEntries; }
    int SelectedInterface() const { return m_SelectedInterface; }
    bool RegionChecked() const { return m_RegionChecked; }
    bool RegionEnabled() const { return m_RegionEnabled; }
    bool RadioEnabled(Region region) const { return m_RadioEnabled[region]; }
    Region CheckedRadio() const { return m_Radio; }
    const std::string& IntervalText() const { return m_IntervalText; }

    void OnNameChanged(const std::string& name) { m_Name = name; }
    void OnDefinitionSelected(int index);
    void OnStaticClicked(bool ticked) { m_Static = ticked; }
    void OnAccessClicked(bool ticked) { m_Access = ticked; }
    void OnInterfaceSelected(int index) { m_SelectedInterface = index; }
    void OnRegionClicked(bool ticked);
    void OnRadioClicked(Region region);
    void OnIntervalChanged(const std::string& text) { m_IntervalText = text; }

    tsm::dialogs::OkResult OnOK();

private:
    void PopulateDefinitions();
    void PopulateInterfaces(const std::vector<Interface>& interfaces);
    void ApplyRegionRule();

    CDBDevice* m_Device;
    const CDevices* m_Devices;
    std::string m_Name;
    std::string m_IPAddress;
    std::string m_MACAddress;
    std::vector<Definition> m_Definitions;
    int m_Selected = -1;
    std::string m_Details;
    bool m_Static = true;
    bool m_Access = true;
    std::vector<std::string> m_InterfaceEntries;
    int m_SelectedInterface = 0;
    bool m_RegionChecked = false;
    bool m_RegionEnabled = true;
    std::array<bool, 5> m_RadioEnabled{};
    Region m_Radio = kNone;
    std::string m_IntervalText;
};
