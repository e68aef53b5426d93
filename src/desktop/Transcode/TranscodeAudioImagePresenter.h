#pragma once
// The Transcode File dialog for one music file or photo, without widgets: the
// device, a target format of the file's kind the definition can encode into and
// its codec (the device's proposal for this file selected). The file's streams
// are shown only.
#include <memory>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Transcode/TranscodeDeviceEntries.h"

class CDBDevice;
class CDBItemFile;
class CDevices;
class CDevicesFormat;

struct CTranscodeAudioImageChoice {
    long long deviceID = -1;
    std::string formatID;
    std::string codecID;  // the audio codec of music, the image codec of a photo; "" none chosen
};

class CTranscodeAudioImagePresenter {
public:
    static constexpr int kHelpTopic = 38;

    CTranscodeAudioImagePresenter(CDBItemFile* file, std::vector<std::unique_ptr<CDBDevice>> devices,
                                  const CDevices* definitions, long long preselectedDevice);
    ~CTranscodeAudioImagePresenter();

    const std::string& Title() const;
    std::string SourceMarkup() const;
    const CTranscodeList& Devices() const { return m_Devices; }
    const CTranscodeList& Streams() const { return m_Streams; }
    const CTranscodeList& Formats() const { return m_Formats; }
    const CTranscodeList& Codecs() const { return m_Codecs; }

    void OnDeviceSelected(int index);
    void OnFormatSelected(int index);
    void OnCodecSelected(int index) { m_Codecs.selected = index; }
    void OnStreamSelected(int index) { m_Streams.selected = index; }

    tsm::dialogs::OkResult OnOK();
    const CTranscodeAudioImageChoice& Result() const { return m_Result; }

private:
    bool IsPhoto() const;
    const CDBDevice* ChosenDevice() const;
    std::vector<const CDevicesFormat*> EncodeFormats(const CDBDevice& device) const;
    const CDevicesFormat* SelectedFormat(const CDBDevice& device) const;
    // The format the device would get for this file, and its codec id.
    const CDevicesFormat* Proposal(const CDBDevice& device, std::string& codecID) const;
    std::vector<CTranscodeListEntry> CodecsOf(const CDBDevice& device, const CDevicesFormat& format) const;
    void FillCodecList();

    CDBItemFile* m_File;
    std::vector<std::unique_ptr<CDBDevice>> m_DeviceRecords;
    const CDevices* m_Definitions;
    CTranscodeList m_Devices, m_Streams, m_Formats, m_Codecs;
    CTranscodeAudioImageChoice m_Result;
};
