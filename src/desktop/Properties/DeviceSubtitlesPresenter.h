#pragma once
// The Subtitles page of a device: whether the transcoder burns subtitles in, the
// subtitle languages it prefers, and the look of burned-in text (font, size,
// colour, text encoding, scale). Burning in needs the encoder's font cache, which
// is made (after asking) before burning-in is first stored; switching it off
// offers to drop the versions that already carry burned-in subtitles.
#include <functional>
#include <string>
#include <vector>

#include "desktop/Base/CodePageList.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Properties/DeviceTranscodingPresenter.h"

class CDBDevice;

class CDeviceSubtitlesPresenter {
public:
    static constexpr int kMinScale = 50;
    static constexpr int kMaxScale = 300;
    static constexpr int kUnscaled = 100;
    static constexpr int kUtf8 = 65001;
    static constexpr int kYes = tsm::dialogs::kYes;
    static constexpr int kNo = tsm::dialogs::kNo;
    static constexpr const char* kLanguagePattern = CDeviceTranscodingPresenter::kLanguagePattern;
    static constexpr const char* kPreferredFont = "Arial";

    // What the page reaches beyond the record; an empty member takes the real one.
    struct Services {
        std::vector<std::string> fonts;                               // installed, sorted
        std::function<std::string()> findFontCache;                   // "" when there is none
        std::function<bool(const tsm::dialogs::Ask&)> makeFontCache;  // false when declined
        std::function<void(long long deviceID)> deleteBurnedIn;
    };

    static const std::vector<int>& Sizes();
    // The code pages by name, in the list's order.
    static std::vector<CodePageEntry> Encodings();

    CDeviceSubtitlesPresenter(CDBDevice* device, Services services);

    bool Burn() const { return m_Burn; }
    const std::string& Languages() const { return m_Languages; }
    bool LanguagesValid() const;
    const std::vector<std::string>& Fonts() const { return m_Services.fonts; }
    int FontIndex() const { return m_Font; }
    int SizeIndex() const { return m_Size; }
    int Color() const { return m_Color; }  // 0x00BBGGRR
    int EncodingIndex() const { return m_Encoding; }
    bool Scaled() const { return m_Scaled; }
    int Scale() const { return m_Scale; }
    // The language, font, size and colour controls follow burning-in; the slider follows "Scale".
    bool LookEnabled() const { return m_Burn; }

    void OnBurnClicked(bool ticked) { m_Burn = ticked; }
    void OnLanguagesChanged(const std::string& text) { m_Languages = text; }
    void OnFontSelected(int index) { m_Font = index; }
    // A face that is not in the list leaves the choice as it was.
    void OnFontNamed(const std::string& face);
    void OnSizeSelected(int index) { m_Size = index; }
    void OnColorChosen(int bgr) { m_Color = bgr; }
    void OnEncodingSelected(int index) { m_Encoding = index; }
    void OnScaleClicked(bool ticked) { m_Scaled = ticked; }
    void OnScaleMoved(int position);
    // "Generate Font Cache": asks and runs whether or not a cache exists.
    void OnGenerateFontCache(const tsm::dialogs::Ask& ask) { m_Services.makeFontCache(ask); }

    tsm::dialogs::OkResult OnOK(const tsm::dialogs::Ask& ask);

private:
    CDBDevice* m_Device;
    Services m_Services;
    bool m_Burn = false;
    std::string m_Languages;
    int m_Font = -1;
    int m_Size = 0;
    int m_Color = 0;
    int m_Encoding = 0;
    bool m_Scaled = false;
    int m_Scale = kUnscaled;
};
