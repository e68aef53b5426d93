#pragma once
// A captured stream being defined: a title, the interface address and port the
// live stream is sent to, a video and/or an audio capture device probed for
// their streams, a rating and a picture. Resolution and bitrate are shown only.
// A stream of the library opens on its stored endpoint and devices. OK refuses an
// empty title, no device kind ticked, a port outside 1 to 65535, an endpoint
// another library file has, and a device that gives no stream; the record changes
// only on an accepted OK, and a stored stream's changed endpoint is stored then.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/Dialogs/CaptureDeviceList.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Dialogs/PictureStore.h"
#include "desktop/Dialogs/TitleDescriptionRating.h"

class CDB;
class CDBItemFile;

class CVideoStreamPresenter {
public:
    static constexpr int kHelpTopic = 20;
    static constexpr long long kBuiltInPicture = 136;
    static constexpr int kMinBitrate = 300, kMaxBitrate = 4000;

    // An IPv4 interface: its first address and its adapter's name ("" when none
    // was found, shown as "<Unknown>").
    struct Interface {
        std::string address;
        std::string name;
    };
    struct Services {
        std::vector<Interface> interfaces;
        std::vector<tsm::dialogs::CaptureDevice> videoDevices, audioDevices;
        // Appends the device's streams to the record; false when it gives none.
        std::function<bool(const std::string& device, int kind, CDBItemFile& record)> probe;
        // The program's own: getifaddrs, V4L2 and ALSA, the FFmpeg capture inputs.
        static Services OfSystem();
    };
    // The dialog has no description: the record's stays as it is.
    struct View : tsm::dialogs::CTitleDescriptionRating {
        std::vector<std::string> interfaces;  // "%s: %s"
        int interface = -1;
        std::string port = "6000";
        bool video = false, audio = false;
        int videoDevice = -1, audioDevice = -1;
        bool videoListEnabled = false, audioListEnabled = false;
        bool keepResolution = true;
        int resolution = 0;
        int bitrate = 500;
        std::string bitrateText;
    };

    CVideoStreamPresenter(CDBItemFile* file, CDB* db, Services services);

    const View& GetView() const { return m_View; }
    const Services& Devices() const { return m_Services; }
    const tsm::dialogs::PictureState& Picture() const { return m_Picture; }
    static const std::vector<std::string>& Resolutions();

    void OnTitleEdited(const std::string& text) { m_View.title = text; }
    void OnInterfaceChosen(int index) { m_View.interface = index; }
    void OnPortEdited(const std::string& text) { m_View.port = text; }
    void OnVideo(bool ticked);
    void OnAudio(bool ticked);
    void OnVideoDeviceChosen(int index) { m_View.videoDevice = index; }
    void OnAudioDeviceChosen(int index) { m_View.audioDevice = index; }
    void OnKeepOriginalResolution(bool selected) { m_View.keepResolution = selected; }
    void OnResolutionChosen(int index) { m_View.resolution = index; }
    void OnBitrate(int position);
    void OnParentalChosen(int level) { m_View.parental = level; }
    void OnPictureChanged(const tsm::dialogs::PictureState& picture) { m_Picture = picture; }
    tsm::dialogs::OkResult OnOK();

    bool Changed() const { return m_Changed; }

private:
    static std::string Entry(const Interface& nic);
    // The video (kind 11) or audio (kind 10) device of a stored device field.
    static std::string DeviceField(const std::string& field, int kind);
    void ShowStoredEndpoint(const CDBItemFile& file);
    // Selects the stored device in its list (added when missing); false when none is stored.
    // The entry of a ticked list's selection, or none.
    static const tsm::dialogs::CaptureDevice* Chosen(bool ticked, int selected,
                                                     const std::vector<tsm::dialogs::CaptureDevice>& list);
    static bool ShowStoredDevice(const std::string& device, std::vector<tsm::dialogs::CaptureDevice>& list,
                                 int& selected);

    CDBItemFile* m_File;
    CDB* m_DB;
    Services m_Services;
    View m_View;
    tsm::dialogs::PictureState m_Picture;
    std::uint64_t m_OpeningHash = 0;
    std::string m_OpeningPath, m_OpeningDevices;
    bool m_Changed = false;
};
