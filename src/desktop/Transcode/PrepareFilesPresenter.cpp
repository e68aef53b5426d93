/*
 * Lists the library files a device has no native format for and queues transcodes of the ticked
 * ones. Changing the device, a kind or the untranscoded filter stores the new value and calls
 * Refresh, which rebuilds the rows from the databases. OnStart then walks those rows and passes
 * the ticked files to the transcode functions. Both Refresh and OnStart use the device record held
 * here only for its id and read the stored row again before working with it.
 */
#include "desktop/Transcode/PrepareFilesPresenter.h"

#include <algorithm>

#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/DBFuncsTranscode.h"
#include "core/Transcoder/Transcoder.h"
#include "desktop/Transcode/TranscodeTexts.h"
#include "desktop/Transcode/TranscodedCopies.h"

namespace {}  // namespace

CPrepareFilesPresenter::CPrepareFilesPresenter(std::vector<std::unique_ptr<CDBDevice>> devices, CDevices* definitions)
    : m_DeviceRecords(std::move(devices)), m_Definitions(definitions) {
    m_Devices.entries = CTranscodeDeviceEntries::Entries(m_DeviceRecords);
    // Entry 0 is the prompt to select a device, so the dialog starts with no device and an empty
    // list.
    m_Devices.selected = 0;
}

CPrepareFilesPresenter::~CPrepareFilesPresenter() = default;

bool CPrepareFilesPresenter::AnyChecked() const {
    return std::any_of(m_Rows.begin(), m_Rows.end(), [](const Row& row) { return row.checked; });
}

// Maps the selected entry back to its record by id. The prompt at index 0 and an index outside the
// list both give null.
const CDBDevice* CPrepareFilesPresenter::ChosenDevice() const {
    const CTranscodeListEntry* entry = m_Devices.selected > 0 ? m_Devices.Selected() : nullptr;
    if (entry)
        for (const auto& device : m_DeviceRecords)
            if (device->ID == entry->data) return device.get();
    return nullptr;
}

void CPrepareFilesPresenter::OnDeviceSelected(int index) {
    m_Devices.selected = index;
    Refresh();
}

void CPrepareFilesPresenter::OnVideoClicked(bool ticked) {
    m_Video = ticked;
    Refresh();
}

void CPrepareFilesPresenter::OnPhotoClicked(bool ticked) {
    m_Photo = ticked;
    Refresh();
}

void CPrepareFilesPresenter::OnMusicClicked(bool ticked) {
    m_Music = ticked;
    Refresh();
}

void CPrepareFilesPresenter::OnOnlyUntranscodedClicked(bool ticked) {
    m_OnlyUntranscoded = ticked;
    Refresh();
}

// An index outside the list is ignored. Unlike the filter handlers this does not refresh, since a
// refresh would drop the ticks.
void CPrepareFilesPresenter::OnChecked(int row, bool checked) {
    if (row >= 0 && row < static_cast<int>(m_Rows.size())) m_Rows[static_cast<size_t>(row)].checked = checked;
}

void CPrepareFilesPresenter::OnCheckAll(bool checked) {
    for (Row& row : m_Rows) row.checked = checked;
}

// The old rows go first, so each early return below leaves an empty list rather than files that
// belong to an earlier device or filter.
void CPrepareFilesPresenter::Refresh() {
    m_Rows.clear();
    const CDBDevice* chosen = ChosenDevice();
    CDB* db = CDB::GetDB(false);
    if (!(m_Video || m_Photo || m_Music) || !chosen || !m_Definitions || !db) return;
    // The stored row as it is now: the configuration may have changed since the dialog opened.
    std::unique_ptr<CDBDevice> device = m_Definitions->GetDeviceDB(chosen->ID);
    if (!device) return;
    CDBItemFileList files;
    db->GetItemsFiles(files, m_Video, m_Music, m_Photo);
    // Only the path is asked for: no folder is made and no transcode looked up while listing.
    CTranscoder transcoder(false, nullptr);
    // Read afresh each time: copies made since the last listing count.
    CTranscodedCopies copies;
    // For each file the device's native format is looked for first, and a target format only if
    // there is none and the untranscoded filter is on. Without the filter a target would not be
    // used, so that search is skipped.
    for (auto& file : files) {
        CDevicesFormatChoice choice;
        CDBForcedFile forced;
        CDBStream* video = nullptr;
        CDBStream* audio = nullptr;
        const CDevicesFormat* native = nullptr;
        const CDevicesFormat* target = nullptr;
        // Selects the kind of transcoded copy whose path is asked for below; it is set along with
        // the search that matches the file's type.
        int kind = 0;
        if (file->Type == kVideo) {
            native = m_Definitions->FindNativeFormatVideo(*device, *file, video, audio, choice, false, forced, false);
            if (!native && m_OnlyUntranscoded)
                target = m_Definitions->FindTranscodingFormatVideo(*device, *file, choice, forced, false, false, false);
            kind = kTranscodedVideo;
        } else if (file->Type == kMusic) {
            native = m_Definitions->FindNativeFormatAudio(*device, *file, audio, choice, forced);
            if (!native && m_OnlyUntranscoded)
                target = m_Definitions->FindTranscodingFormatAudio(*device, *file, choice, forced, false);
            kind = kTranscodedMusic;
        } else if (file->Type == kPhoto) {
            native = m_Definitions->FindNativeFormatImage(*device, *file, video, choice);
            if (!native && m_OnlyUntranscoded)
                target = m_Definitions->FindTranscodingFormatImage(*device, *file, choice, false, forced, false);
            kind = kTranscodedPhoto;
        }
        if (native) continue;
        // The path depends on the target format and on the choice filled during the search, so a
        // copy made in another format need not count. A file for which no target was found stays
        // in the list.
        if (target && copies.Exists(transcoder.GetListingPath(*file, kind, *device, target, choice))) continue;
        // The row takes over the file record, leaving a null pointer in the local list; the file
        // must not be used after this.
        m_Rows.push_back({std::move(file), false});
    }
}

tsm::dialogs::OkResult CPrepareFilesPresenter::OnStart(bool thumbnails, CThreadTranscoders* transcoders) {
    const CDBDevice* chosen = ChosenDevice();
    // Checked before the database is read, so pressing Start on the prompt entry keeps the dialog
    // open.
    if (m_Devices.selected < 1 || !chosen) return tsm::dialogs::OkResult::Kept();
    std::unique_ptr<CDBDevice> device = m_Definitions ? m_Definitions->GetDeviceDB(chosen->ID) : nullptr;
    if (!device) return tsm::dialogs::OkResult::Accepted();
    // One transcoder serves the whole run, while the request objects below are made per file.
    CTranscoder transcoder(false, transcoders);
    for (Row& row : m_Rows) {
        // Rows without a stored id are passed over, because the request refers to its file by id.
        if (!row.checked || row.file->ID <= 0) continue;
        // A request of its own per file: none inherits the format chosen for the one before.
        CDBForcedFile request;
        request.DeviceID = device->ID;
        request.FileID = row.file->ID;
        request.QueueTranscode = true;
        CDBFuncsTranscode::TranscodeItemFile(*row.file, *device, request, transcoder, *m_Definitions);
        if (!thumbnails) continue;
        // The thumbnail gets a separate request, so what the transcode above wrote into its own
        // cannot carry over. It is made from the same file, whatever its kind.
        CDBForcedFile thumbnail;
        thumbnail.DeviceID = device->ID;
        thumbnail.FileID = row.file->ID;
        thumbnail.QueueTranscode = true;
        CDBFuncsTranscode::TranscodeItemImage(*row.file, *device, thumbnail, transcoder, *m_Definitions);
    }
    return tsm::dialogs::OkResult::Accepted();
}
