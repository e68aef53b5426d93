// Names, checks, produces and waits for the renditions of library files in the
// transcoding folder, and builds the encoder's command lines for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDBDevice;
struct CDBStream;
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
    // The same path as text only, for a listing that looks for an existing copy:
    // no folder is made, no Transcoding row looked up, nothing logged at INFO.
    // "" without a transcoding folder.
    std::string GetListingPath(const CDBItemFile& file, int kind, const CDBDevice& device, const CDevicesFormat* format,
                               const CDevicesFormatChoice& choice);
    std::string GetPathVideo(CDBItemFile& file, const std::string& path, const CDBDevice& device, CDevices& devices,
                             long long transcodingID, CDBForcedFile& settings);
    std::string GetPathAudio(CDBItemFile& file, const std::string& path, const CDBDevice& device, CDevices& devices,
                             long long transcodingID, CDBForcedFile& settings);
    std::string GetPathImage(CDBItemFile& file, const std::string& path, const CDBDevice& device, CDevices& devices,
                             CDBForcedFile settings);
    std::string GetPathThumbnail(CDBItemFile& file, const std::string& path, const CDBDevice& device, CDevices& devices,
                                 CDBForcedFile settings);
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
    // While set, waits for files end at once: a stopping server must not hold its
    // answering threads for an encoder that will write no more.
    static void SetWaitsCancelled(bool cancelled);

    bool IsServer() const { return m_bServer; }

private:
    // The transcoding folder and the format's sub-folder, without a trailing "/";
    // a listing may take the setting as this thread read it a moment ago.
    std::string GetRenditionFolder(const CDBItemFile& file, int kind, const CDBDevice& device,
                                   const CDevicesFormat* format, const CDevicesFormatChoice& choice, bool listing);
    // The settings of a request that forced nothing, as the choice made them.
    static void FillSettings(CDBForcedFile& settings, const CDBItemFile& file, const CDBDevice& device,
                             const CDevicesFormat& format, const CDevicesFormatChoice& choice);
    // `output` holds the path from the row lookup on; each lets go before it waits.
    std::string GetPathMedia(bool video, CDBItemFile& file, const std::string& path, const CDBDevice& device,
                             CDevices& devices, long long transcodingID, CDBForcedFile& settings,
                             CTranscodeOutputLock& output);
    std::string GetPathPicture(bool thumbnail, CDBItemFile& file, const std::string& path, const CDBDevice& device,
                               CDevices& devices, CDBForcedFile& settings);

public:
    // Encoder command lines, subtitle options, inputs and live streams
    // (TranscoderCommandLine.cpp, TranscoderSubtitles.cpp, TranscoderInput.cpp, TranscoderStream.cpp).
    //
    // Command lines are argument vectors: a path, URL, device or filter graph is
    // always exactly one argument, whatever characters it holds.
    using Arguments = std::vector<std::string>;

    // The encoder's arguments for one rendition written to `outputPath`; empty when
    // no line can be built. A DVD title may become a plain file (Subtype 0), and
    // its chosen audio stream's index is stored in the choice. A rendered subtitle
    // is written to a new temporary file named in *subtitleFile (else ""): the
    // caller deletes it when the transcode ends.
    Arguments BuildCommandLine(CDBItemFile& file, const std::string& outputPath, const CDBDevice& device,
                               const CDevicesFormat& format, CDevicesFormatChoice& choice, CDevices& devices,
                               std::string* subtitleFile = nullptr);
    // The options between the inputs and the output (?PARAMS). `subtitleFilter`
    // is the rendered subtitle's filter, "" for none.
    Arguments BuildCommandLineFFmpeg(const CDevicesTranscoder& transcoder, const CDevicesFormat& format,
                                     const CDevicesFormatChoice& choice, const CDBItemFile& file,
                                     const CDBDevice& device, const std::string& subtitleFilter);
    Arguments BuildCommandLineFFmpegVideo(const CDevicesTranscoder& transcoder, const CDevicesFormatChoice& choice,
                                          const CDBItemFile& file, const CDevicesFormat& format, bool filterGraph,
                                          const std::string& subtitleFilter);
    Arguments BuildCommandLineFFmpegAudio(const CDevicesTranscoder& transcoder, const CDevicesFormatChoice& choice,
                                          const CDBItemFile& file);
    // The subtitle-stream options; `filterGraph` is set when they overlay a picture subtitle.
    Arguments BuildCommandLineFFmpegSubtitle(const CDevicesFormatChoice& choice, bool& filterGraph);
    // The rendered subtitle's filter (", subtitles=f=...") for the "libass" mode,
    // "" when there is nothing to render. The styled text goes to a new temporary
    // file, returned in `tempFile`.
    std::string BuildCommandLineFFmpegSubtitle(long long fileID, const CDevicesFormatChoice& choice,
                                               const CDBDevice& device, std::string& tempFile);
    // The external subtitle file that the "embed" mode adds as the second input; "" for none.
    std::string GetEmbeddedSubtitleFile(const CDevicesFormatChoice& choice);
    // Rewrites the format and first style of an ASS text for the device; false
    // (text unchanged) when the text has no style section, format or style line.
    static bool UpdateSubtitleStyle(std::string& text, const CDBDevice& device);
    // Scales the font size of every style line by `percent`.
    static void UpdateSubtitleFormat(std::string& text, int percent);
    // ffmpeg's two escaping levels for one option value inside a filter graph.
    static std::string EscapeFilterValue(const std::string& value);

    // The input arguments (?INPATH) with their own options. Empty when the file
    // cannot be read safely: a capture device that is no device, an online URL
    // that is not http(s), a DVD title without title set.
    Arguments GetFileInputPath(CDBItemFile& file, const CDevicesFormat& format, CDevicesFormatChoice& choice,
                               const CDBDevice& device, const std::string& subtitleFilter = std::string());
    // The external subtitle file as the second input in the "embed" mode.
    void AddEmbeddedSubtitleInput(Arguments& arguments, const CDevicesFormatChoice& choice);
    // The VOB parts of a DVD title, joined by a filter graph when there are several.
    Arguments GetDVDTitleInput(CDBItemFile& file, CDevicesFormatChoice& choice, const std::string& subtitleFilter);
    // A captured stream watched live: starts one encoder (through the starter of
    // TranscodeStarter.h) sending to the file's address, unless one already runs
    // for it. Returns the file's Path (the address) whether or not one started.
    std::string GetStream(const CDBItemFile& file, int kind, const CDBDevice& device, CDevices& devices,
                          const CDevicesFormat& format, const CDevicesFormatChoice& choice, bool start,
                          CDBForcedFile& settings);
    // The live encoder's arguments for a captured stream sent to `output`; empty when it has no valid device.
    Arguments BuildLiveCommandLine(const CDBItemFile& file, const CDevicesTranscoder& transcoder,
                                   const CDevicesFormat& format, const CDevicesFormatChoice& choice,
                                   const std::string& output);
    // True for "a.b.c.d:port" whose address belongs to this machine.
    static bool IsLocalLiveAddress(const std::string& address);
    // A FileStreams row; a missing one is logged "Stream %lld not found!" for the method.
    std::unique_ptr<CDBStream> ReadStream(long long streamID, const char* method);

private:
    bool m_bServer;
    CThreadTranscoders* m_pTranscoders;
};
