/*
 * Keeps the list of files to transcode, the chosen device and the two options until OK. The
 * constructor turns file ids into titled entries, the handlers change the lists and flags, and
 * OnOK checks them and copies them into the result that the dialog's caller reads.
 */
#include "desktop/Transcode/TranscodeFilesPresenter.h"

#include "core/Database/Main/DB.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Transcode/TranscodeTexts.h"

namespace {
using tsm::transcode::kNoDevice;
constexpr unsigned kNoFiles = 452;
}  // namespace

std::string CTranscodeFilesPresenter::LibraryTitle(long long fileID) {
    std::string path;
    std::string title;
    // Without a library database the title stays empty, and the file is still listed under its id.
    if (CDB* db = CDB::GetDB(false)) db->GetFilePathAndTitle(fileID, path, title);
    return title;
}

CTranscodeFilesPresenter::CTranscodeFilesPresenter(const std::vector<long long>& fileIDs,
                                                   std::vector<std::unique_ptr<CDBDevice>> devices,
                                                   long long preselectedDevice, const TitleOf& titleOf)
    : m_DeviceRecords(std::move(devices)) {
    m_Devices.entries = CTranscodeDeviceEntries::Entries(m_DeviceRecords);
    m_Devices.selected = CTranscodeDeviceEntries::Preselected(m_Devices.entries, preselectedDevice);
    // Ids of 0 or less are dropped before their title is looked up. Duplicates are kept, each as
    // its own entry.
    for (long long id : fileIDs)
        if (id > 0) m_Files.push_back({titleOf(id), {}, id});
}

CTranscodeFilesPresenter::~CTranscodeFilesPresenter() = default;

void CTranscodeFilesPresenter::OnRemove(int index) {
    // The index is a position in the shown list, so the view must be rebuilt after each removal to
    // match.
    if (index >= 0 && index < static_cast<int>(m_Files.size())) m_Files.erase(m_Files.begin() + index);
}

tsm::dialogs::OkResult CTranscodeFilesPresenter::OnOK() {
    m_Result = CTranscodeFilesChoice{};
    // The device is checked before the files, so if both are missing the device message is the one
    // given.
    const CTranscodeListEntry* device = m_Devices.selected > 0 ? m_Devices.Selected() : nullptr;
    if (!device) return tsm::dialogs::OkResult::Refused(kNoDevice);
    if (device->data < 0) return tsm::dialogs::OkResult::Kept();
    if (m_Files.empty()) return tsm::dialogs::OkResult::Refused(kNoFiles);
    m_Result.deviceID = device->data;
    for (const CTranscodeListEntry& file : m_Files)
        if (file.data > 0) m_Result.fileIDs.push_back(file.data);
    m_Result.transcodeNative = m_Native;
    m_Result.overwriteExisting = m_Overwrite;
    return tsm::dialogs::OkResult::Accepted();
}
