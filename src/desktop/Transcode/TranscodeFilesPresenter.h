#pragma once
// The Transcode Files dialog without widgets: many library files for one device,
// each later in the format the device's profile chooses for it. The user may
// remove files from the list and asks for native files and already converted
// files to be made (again).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Transcode/TranscodeDeviceEntries.h"

class CDBDevice;

struct CTranscodeFilesChoice {
    long long deviceID = -1;
    std::vector<long long> fileIDs;  // in list order, ids above 0 only
    bool transcodeNative = false;
    bool overwriteExisting = false;
};

class CTranscodeFilesPresenter {
public:
    static constexpr int kHelpTopic = 39;
    // A file's title by id ("" for a file that is gone).
    using TitleOf = std::function<std::string(long long fileID)>;
    static std::string LibraryTitle(long long fileID);

    CTranscodeFilesPresenter(const std::vector<long long>& fileIDs, std::vector<std::unique_ptr<CDBDevice>> devices,
                             long long preselectedDevice, const TitleOf& titleOf = LibraryTitle);
    ~CTranscodeFilesPresenter();

    const CTranscodeList& Devices() const { return m_Devices; }
    const std::vector<CTranscodeListEntry>& Files() const { return m_Files; }
    bool TranscodeNative() const { return m_Native; }
    bool OverwriteExisting() const { return m_Overwrite; }

    void OnDeviceSelected(int index) { m_Devices.selected = index; }
    void OnRemove(int index);
    void OnTranscodeNativeClicked(bool ticked) { m_Native = ticked; }
    void OnOverwriteClicked(bool ticked) { m_Overwrite = ticked; }

    // 441 without a device, 452 without files.
    tsm::dialogs::OkResult OnOK();
    const CTranscodeFilesChoice& Result() const { return m_Result; }

private:
    std::vector<std::unique_ptr<CDBDevice>> m_DeviceRecords;
    CTranscodeList m_Devices;
    std::vector<CTranscodeListEntry> m_Files;
    bool m_Native = false;
    bool m_Overwrite = false;
    CTranscodeFilesChoice m_Result;
};
