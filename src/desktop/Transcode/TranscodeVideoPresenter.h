#pragma once
// The Transcode File dialog for one video file, without widgets: the device, the
// target format and codecs the definition can encode (the device's proposal for
// this file selected), which of the file's streams go in and how subtitles are
// treated, and the options that force a full transcode. The dialog writes
// nothing; OK fills `CTranscodeVideoChoice` for the queueing.
#include <memory>
#include <string>
#include <vector>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Transcode/TranscodeDeviceEntries.h"
#include "desktop/Transcode/TranscodeVideoChoice.h"

class CDBDevice;
class CDBItemFile;
class CDevices;
class CDevicesFormat;

class CTranscodeVideoPresenter {
public:
    static constexpr int kHelpTopic = 37;
    static constexpr int kCopy = 1, kBurn = 2, kDrop = 3, kEmbed = 4;
    static constexpr int kAspectCount = 6;

    // `devices` are the stored renderers with their definitions; `external` the
    // file's Subtitles rows as entries (text, row id).
    ~CTranscodeVideoPresenter();
    CTranscodeVideoPresenter(CDBItemFile* file, std::vector<std::unique_ptr<CDBDevice>> devices,
                             const CDevices* definitions, std::vector<CTranscodeListEntry> external,
                             long long preselectedDevice);
    // The file's Subtitles rows as entries: "<type> (<language>) - <file name>".
    static std::vector<CTranscodeListEntry> ExternalSubtitles(long long fileID);
    // "23.976" -> 23976; below 0, above 60000 or no number -> 0.
    static int FrameRate(const std::string& text);

    using List = CTranscodeList;
    struct Box {
        bool ticked = false;
        bool enabled = true;
    };

    const std::string& Title() const;
    std::string SourceMarkup() const;
    const List& Devices() const { return m_Devices; }
    const List& Formats() const { return m_Formats; }
    const List& VideoStreams() const { return m_VideoStreams; }
    const List& VideoCodecs() const { return m_VideoCodecs; }
    const List& AudioStreams() const { return m_AudioStreams; }
    const List& AudioCodecs() const { return m_AudioCodecs; }
    const List& SubtitleStreams() const { return m_SubtitleStreams; }
    const List& SubtitleHandling() const { return m_SubtitleHandling; }
    const List& ExternalStreams() const { return m_External; }
    const List& ExternalHandling() const { return m_ExternalHandling; }
    const Box& Video() const { return m_Video; }
    const Box& Audio() const { return m_Audio; }
    const Box& Subtitle() const { return m_Subtitle; }
    const Box& ExternalSubtitle() const { return m_ExternalBox; }
    const Box& FullTranscoding() const { return m_Full; }
    const Box& ForceAspect() const { return m_ForceAspect; }
    int Aspect() const { return m_Aspect; }
    bool AudioSync() const { return m_AudioSync; }
    const Box& Upscale() const { return m_Upscale; }
    const Box& ForceFrameRate() const { return m_ForceFrameRate; }
    const std::string& FrameRateText() const { return m_FrameRateText; }

    void OnDeviceSelected(int index);
    void OnFormatSelected(int index);
    void OnVideoStreamSelected(int index) { m_VideoStreams.selected = index; }
    void OnVideoCodecSelected(int index) { m_VideoCodecs.selected = index; }
    void OnAudioStreamSelected(int index) { m_AudioStreams.selected = index; }
    void OnAudioCodecSelected(int index) { m_AudioCodecs.selected = index; }
    void OnSubtitleStreamSelected(int index);
    void OnSubtitleHandlingSelected(int index);
    void OnExternalSelected(int index) { m_External.selected = index; }
    void OnExternalHandlingSelected(int index);
    void OnVideoClicked(bool ticked);
    void OnAudioClicked(bool ticked);
    void OnSubtitleClicked(bool ticked);
    void OnExternalClicked(bool ticked);
    void OnFullClicked(bool ticked) { m_Full.ticked = ticked; }
    void OnForceAspectClicked(bool ticked);
    void OnAspectSelected(int index) { m_Aspect = index; }
    void OnAudioSyncClicked(bool ticked) { m_AudioSync = ticked; }
    void OnUpscaleClicked(bool ticked);
    void OnForceFrameRateClicked(bool ticked);
    void OnFrameRateChanged(const std::string& text) { m_FrameRateText = text; }

    // Refused with 441 without a device; kept open without a message when the
    // device, format, codec or handling no longer resolves.
    tsm::dialogs::OkResult OnOK();
    const CTranscodeVideoChoice& Result() const { return m_Result; }

private:
    bool DeviceChosen() const { return m_Devices.selected > 0; }
    long long ChosenDeviceID() const;
    const CDBDevice* ChosenDevice() const;
    const CDevicesFormat* Proposal(const CDBDevice& device) const;
    // The definition's encode video formats and the one whose entry text is the selected one.
    std::vector<const CDevicesFormat*> EncodeFormats(const CDBDevice& device) const;
    const CDevicesFormat* SelectedFormat(const CDBDevice& device) const;
    void LoadDeviceFormats();
    void FillCodecLists();
    void FillSubtitleHandlingLists();
    void UpdateSubtitleControls();
    void UpdateFullTranscodingBox();
    static void StreamBox(Box& box, List& list, bool ticked);

    CDBItemFile* m_File;
    std::vector<std::unique_ptr<CDBDevice>> m_DeviceRecords;
    const CDevices* m_Definitions;
    bool m_HasEmbedded = false;
    bool m_HasExternal = false;
    List m_Devices, m_Formats, m_VideoStreams, m_VideoCodecs, m_AudioStreams, m_AudioCodecs;
    List m_SubtitleStreams, m_SubtitleHandling, m_External, m_ExternalHandling;
    Box m_Video, m_Audio, m_Subtitle, m_ExternalBox, m_Full, m_ForceAspect, m_Upscale, m_ForceFrameRate;
    int m_Aspect = 0;
    bool m_AudioSync = false;
    std::string m_FrameRateText;
    CTranscodeVideoChoice m_Result;
};
