#pragma once
// The Advanced page of a device: two switches of the server's answers to it. The
// page owns bit 0 of the Advanced bits; the other bits belong to others and pass through.
class CDBDevice;

class CDeviceAdvancedPresenter {
public:
    static constexpr int kCapitalizeBit = 1;

    explicit CDeviceAdvancedPresenter(CDBDevice* device);

    bool NoExtensions() const { return m_NoExtensions; }
    bool Capitalize() const { return m_Capitalize; }
    void OnNoExtensionsClicked(bool ticked) { m_NoExtensions = ticked; }
    void OnCapitalizeClicked(bool ticked) { m_Capitalize = ticked; }
    // Never refuses.
    void OnOK();

private:
    CDBDevice* m_Device;
    bool m_NoExtensions = false;
    bool m_Capitalize = false;
};
