#pragma once
// The Prepare Files for Device dialog without widgets: for a chosen device, the
// library's files of the ticked kinds that it cannot play as they are (only those
// without a transcoded copy yet, unless that box is cleared); Start queues the
// ticked files' transcodes, and their device-sized thumbnails on request.
#include <memory>
#include <vector>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Transcode/TranscodeDeviceEntries.h"

class CDBDevice;
class CDBItemFile;
class CDevices;
class CThreadTranscoders;

class CPrepareFilesPresenter {
public:
    static constexpr int kHelpTopic = 65;
    struct Row {
        std::unique_ptr<CDBItemFile> file;
        bool checked = false;
    };

    CPrepareFilesPresenter(std::vector<std::unique_ptr<CDBDevice>> devices, CDevices* definitions);
    ~CPrepareFilesPresenter();

    const CTranscodeList& Devices() const { return m_Devices; }
    const std::vector<Row>& Rows() const { return m_Rows; }
    // The list's rows tick these directly; they stay until the next rebuild.
    std::vector<Row>& Rows() { return m_Rows; }
    bool Video() const { return m_Video; }
    bool Photo() const { return m_Photo; }
    bool Music() const { return m_Music; }
    bool OnlyUntranscoded() const { return m_OnlyUntranscoded; }
    bool AnyChecked() const;
    // Start and "Prepare thumbnails" follow AnyChecked; File Information one selected row.

    // Each of these rebuilds the list (ticks are lost).
    void OnDeviceSelected(int index);
    void OnVideoClicked(bool ticked);
    void OnPhotoClicked(bool ticked);
    void OnMusicClicked(bool ticked);
    void OnOnlyUntranscodedClicked(bool ticked);
    void OnChecked(int row, bool checked);
    void OnCheckAll(bool checked);

    // Kept open without a device; otherwise queues and closes (also when the
    // device is gone from the configuration database).
    tsm::dialogs::OkResult OnStart(bool thumbnails, CThreadTranscoders* transcoders);

private:
    const CDBDevice* ChosenDevice() const;
    void Refresh();

    std::vector<std::unique_ptr<CDBDevice>> m_DeviceRecords;
    CDevices* m_Definitions;
    CTranscodeList m_Devices;
    bool m_Video = false;
    bool m_Photo = false;
    bool m_Music = false;
    bool m_OnlyUntranscoded = true;
    std::vector<Row> m_Rows;
};
