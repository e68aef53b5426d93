#pragma once
// The Transcoding page of a device: whether its incompatible files are converted,
// the audio languages it prefers, a forced aspect ratio, upscaling and the bitrate
// and size limits. Forcing an aspect ratio is confirmed on every OK, since it
// makes every file a full transcode.
#include <string>

#include "desktop/Dialogs/OkResult.h"

class CDBDevice;

class CDeviceTranscodingPresenter {
public:
    static constexpr int kMinBitrate = 600;
    static constexpr int kMaxBitrate = 12000;
    static constexpr int kUnlimitedPosition = 10000;
    static constexpr int kAspectCount = 6;  // "Original" and five ratios; the index is stored
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;
    // Three-letter codes separated by commas, or nothing.
    static constexpr const char* kLanguagePattern = "^(^$|[a-z]{3}[',']{1},?|[a-z]{3}$)+";

    explicit CDeviceTranscodingPresenter(CDBDevice* device);

    bool Transcode() const { return m_Transcode; }
    const std::string& Languages() const { return m_Languages; }
    bool LanguagesValid() const;
    bool ForceAspect() const { return m_ForceAspect; }
    bool ForceAspectEnabled() const { return m_Transcode; }
    int Aspect() const { return m_Aspect; }
    bool Upscale() const { return m_Upscale; }
    bool LimitBitrate() const { return m_LimitBitrate; }
    int Bitrate() const { return m_Bitrate; }
    bool LimitWidth() const { return m_LimitWidth; }
    const std::string& Width() const { return m_Width; }
    bool LimitHeight() const { return m_LimitHeight; }
    const std::string& Height() const { return m_Height; }
    bool AutoTranscode() const { return m_Auto; }

    void OnTranscodeClicked(bool ticked);
    void OnLanguagesChanged(const std::string& text) { m_Languages = text; }
    void OnForceAspectClicked(bool ticked) {
        if (m_Transcode) m_ForceAspect = ticked;
    }
    void OnAspectSelected(int index) { m_Aspect = index; }
    void OnUpscaleClicked(bool ticked) {
        if (m_Transcode) m_Upscale = ticked;
    }
    void OnLimitBitrateClicked(bool ticked) { m_LimitBitrate = ticked; }
    void OnBitrateMoved(int position);
    void OnLimitWidthClicked(bool ticked) { m_LimitWidth = ticked; }
    void OnWidthChanged(const std::string& text) { m_Width = text; }
    void OnLimitHeightClicked(bool ticked) { m_LimitHeight = ticked; }
    void OnHeightChanged(const std::string& text) { m_Height = text; }
    void OnAutoTranscodeClicked(bool ticked) {
        if (m_Transcode) m_Auto = ticked;
    }

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

private:
    CDBDevice* m_Device;
    bool m_Transcode = true;
    std::string m_Languages;
    bool m_ForceAspect = false;
    int m_Aspect = 0;
    bool m_Upscale = false;
    bool m_LimitBitrate = false;
    int m_Bitrate = kUnlimitedPosition;
    bool m_LimitWidth = false;
    std::string m_Width;
    bool m_LimitHeight = false;
    std::string m_Height;
    bool m_Auto = false;
};
