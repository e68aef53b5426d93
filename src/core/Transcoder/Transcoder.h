// Names, checks, produces and waits for the renditions of library files in the
// transcoding folder, and builds the encoder's command lines for them.
#pragma once

#include <cstdint>
#include <string>

class CDBDevice;
class CDBForcedFile;
class CDBItemFile;
class CDevices;
class CDevicesFormat;
class CDevicesFormatChoice;
class CDevicesTranscoder;
class CThreadTranscoders;
class CTranscodeOutputLock;

class CTranscoder {
public:
    CTranscoder(bool server, CThreadTranscoders* transcoders) : m_bServer(server), m_pTranscoders(transcoders) {}

    // Rendition paths, production and waiting (Transcoder.cpp and its neighbours).
    static std::string GetFileName(const CDBItemFile& file, int kind);
    // Where the rendition of that kind (41 video, 40 audio, 42 image, 13 thumbnail)
    // of the file lives for the renderer. With `start` it is also produced when it
    // is missing or to be overwritten: an encode is started or queued, a picture
    // converted at once. "" when production failed. The first production for a
    // renderer stores the settings as the file's forced format there.
    std::string GetFilePath(CDBItemFile& file, int kind, const CDBDevice& device, CDevices& devices,
                            const CDevicesFormat* format, const CDevicesFormatChoice& choice, bool start,
                            CDBForcedFile& settings);
    std::string GetPathVideo(CDBItemFile& file, const std::string& path, const CDBDevice& device, CDevices& devices,
                             long long transcodingID, CDBForcedFile& settings);
    std::string GetPathAudio(CDBItemFile& file, const std::string& path, const CDBDevice& device, CDevices& devices,
                             long long transcodingID, CDBForcedFile& settings);
    std::string GetPathImage(CDBItemFile& file, const std::string& path, const CDBDevice& device, CDevices& devices,
                             CDBForcedFile settings);
    std::string GetPathThumbnail(CDBItemFile& file, const std::string& path, const CDBDevice& device,
                                 CDevices& devices, CDBForcedFile settings);
    // FreeImage's format code (-1 none) and save flags for the choice's image codec.
    static int GetImageFormat(const CDevicesFormatChoice& choice, int& flags);
    // Blocks until the renderer's minimum size is written, or anything after its
    // wait time, or nothing after the give-up time. A renderer without a profile
    // gets the default minimum and wait time.
    static void WaitForFile(const std::string& path, const CDBDevice& device);

    // The poll interval and the give-up time of WaitForFile (milliseconds).
    struct WaitTimes {
        int Poll = 50;
        int NothingWritten = 27000;
    };
    static void SetWaitTimes(WaitTimes times);

    bool IsServer() const { return m_bServer; }

private:
    // `output` holds the path from the row lookup on; each lets go before it waits.
    std::string GetPathMedia(bool video, CDBItemFile& file, const std::string& path, const CDBDevice& device,
                             CDevices& devices, long long transcodingID, CDBForcedFile& settings,
                             CTranscodeOutputLock& output);
    std::string GetPathPicture(bool thumbnail, CDBItemFile& file, const std::string& path, const CDBDevice& device,
                               CDevices& devices, CDBForcedFile& settings);

public:

    // Encoder command lines, subtitle options, inputs and live streams
    // (TranscoderCommandLine.cpp, TranscoderSubtitles.cpp, TranscoderInput.cpp, TranscoderStream.cpp).

private:
    bool m_bServer;
    CThreadTranscoders* m_pTranscoders;
};
