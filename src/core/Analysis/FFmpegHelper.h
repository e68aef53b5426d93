#pragma once
// The system's only way into FFmpeg. Its libraries are loaded at run time and
// called through a process-wide lock to probe files, streams and capture
// devices; the ffmpeg program, run as a child process, cuts thumbnails,
// converts subtitles and prints reports; with s_InProcess the first two are
// made through the libraries, falling back to the program. Every database
// connection owns one helper, which only the connection's thread uses.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AVDictionary;
struct AVDictionaryEntry;
struct AVFormatContext;
struct AVInputFormat;
struct AVStream;
class CDBItemFile;
class CFFmpegCalls;
struct CDBStream;
namespace tsm::analysis {
// Polled while an in-process conversion goes on, also inside reads; true abandons it.
using StopCheck = std::function<bool()>;
}  // namespace tsm::analysis
namespace CDVD {
class CDVD;
class CMovie;
}  // namespace CDVD

class CFFmpegHelper {
public:
    explicit CFFmpegHelper(bool serverFlag);
    ~CFFmpegHelper();
    CFFmpegHelper(const CFFmpegHelper&) = delete;
    CFFmpegHelper& operator=(const CFFmpegHelper&) = delete;

    // Loads what is missing of the four libraries and their entry points; every
    // main database connection needs it. Later calls find everything in place.
    bool Initialize();
    // What a database open calls instead: answers at once whether the four library
    // files are there and starts the process's first load on a thread of its own;
    // the first wrapped call waits for it. A file not found is loaded here, so a
    // missing library fails with Initialize's messages and result.
    bool InitializeLater();
    // A program that must answer soon after its start holds the process's first
    // load back: it would stall the start's thread starts and the first answers.
    // Until the release, the wrapped calls of other threads wait (the holder's own
    // release it); from then on the load starts with the first call that needs it.
    static void HoldFirstLoad();
    static void ReleaseFirstLoad();
    bool LoadLibraries();
    bool LoadFunctions();
    void FreeLibraries();
    // Counts one finished analysis and reloads the libraries past the limit.
    void CheckReload();
    void AppendOutput(const std::string& text);

    // Streams, container, duration, bit rate and type of a media file; with the
    // flag also its container metadata. The record's Type stays 0 on failure.
    bool GetFileInformation(std::string path, bool readMetadata, CDBItemFile* file, int serverFlag);
    // The title set that a file named VTS_nn_... belongs to; the movie belongs to `dvd`.
    bool GetDVDTitle(const std::string& path, CDVD::CDVD& dvd, const CDVD::CMovie*& movie);

    // Copies the container's tags the library knows into the record.
    void GetFileMetadata(AVDictionary* metadata, CDBItemFile* file);
    // Opens the file only for its container metadata (streams and type stay).
    bool GetFileMetadataOnly(std::string path, bool readMetadata, CDBItemFile* file);

    // The report the ffmpeg program prints for a file given only as input.
    bool GetFileInformationText(std::string path, std::string& text);
    // The streams of a capture device: kind 11 a video device, anything else audio.
    bool GetStreamInformation(std::string device, int kind, CDBItemFile* file, int serverFlag);
    // FFmpeg's pixel-format number of the file's last video stream; left as the
    // caller set it when there is none.
    bool GetFilePixelFormat(std::string path, int& pixelFormat);

    // A frame of a video (kind 11) or the cover picture of a music file (kind 10),
    // cut by the ffmpeg program into a PNG file in the private temporary folder,
    // trying earlier positions when one fails. The caller reads and deletes the
    // file; "" when no picture was made. The two size arguments are not used.
    std::string CreateThumbnail(std::string path, int kind, long long duration, uint16_t* width, uint16_t* height,
                                int position, int streamIndex, bool blank);
    // One run of the ffmpeg program at that position; true when the output exists afterwards.
    bool CreateThumbnailInternal(const std::string& path, int position, const std::string& outputPath, int streamIndex,
                                 bool verbose, bool blank);
    // A subtitle file (kind: its type bit) decoded from the code page, or one
    // embedded subtitle stream, as ASS text in a ".tsms" file of the private
    // temporary folder, which the caller deletes; "" when none was written.
    std::string ConvertSubtitles(std::string path, int kind, bool verbose, bool forceFormat, int codePage);
    std::string ConvertSubtitlesEmbedded(int streamIndex, std::string path, bool verbose);
    // Appends one Type 14 record per subtitle stream of the file, in stream order.
    bool GetFileInformationSubtitles(std::string path, std::list<std::unique_ptr<CDBStream>>& streams);
    // When above 0, the time limit of every run of the ffmpeg program in place of
    // the run's own (60 or 300 seconds); lets a test reach the limit.
    static inline std::atomic<int> s_RunTimeLimitMs{0};
    // A flag that, once set from any thread, ends this helper's run of the ffmpeg
    // program under way and every later one as if past its time limit, and
    // interrupts an open or stream search through the libraries (a URL that never
    // answers); null for none. Set and cleared only by the helper's own thread.
    void SetRunStop(const std::atomic<bool>* stop) { m_RunStop = stop; }
    // For URLs that a user typed or a downloaded playlist named: only URLs are
    // opened, through the network protocols alone (never file: or a local path),
    // and a read that stalls ends after kNetworkReadTimeoutUs.
    void SetNetworkOnly(bool networkOnly) { m_NetworkOnly = networkOnly; }
    static constexpr const char* kNetworkReadTimeoutUs = "30000000";

    // The folder of the ffmpeg program, ending in "/": taken from the configuration
    // the first time a connection of the process asks, and kept from then on.
    static std::string GetPathToTranscoders();
    static void SetPathToTranscoders(const std::string& folder);
    // Calls the reader, under the process lock, only while no folder is known. The
    // analysis never opens the configuration itself: the connections hand it over.
    static void LoadPathToTranscoders(const std::function<std::string()>& readSetting);

    // A folder to load the FFmpeg libraries from instead of the system's search;
    // "" for the usual search (the program's folder first, then the sonames).
    static void SetLibraryFolder(const std::string& folder);
    static std::string GetLibraryFolder();
    // Where a library file is loaded from: the folder above, else the program's
    // folder when it holds the file, else the soname for the system's search.
    static std::string LibraryPath(const char* file);

    // Thumbnails and subtitle conversions through the loaded libraries instead of
    // runs of the ffmpeg program, which still makes whatever they cannot; the
    // files are the same, only the cost differs. Off: the program makes them all.
    static inline std::atomic<bool> s_InProcess{false};
    // Lets a test stand for a system without the media libraries.
    static inline std::atomic<bool> s_FailInitialize{false};
    // Whether the library calls hold the process-wide lock; FFmpeg itself is
    // safe for independent contexts, so this is kept switchable for measuring.
    static inline std::atomic<bool> s_LockCalls{true};
    // Analyses between two reloads of the libraries; 0 never reloads.
    static inline std::atomic<int> s_ReloadLimit{500};
    // Capture inputs of the bound FFmpeg build: the device name is the input's URL.
    static inline std::string s_VideoCaptureFormat = "video4linux2";
    static inline std::string s_AudioCaptureFormat = "alsa";

private:
    enum Library { kAvcodec, kAvdevice, kAvformat, kAvutil, kLibraryCount };
    // In the order they are resolved; the last one is ours: without it the options
    // dictionaries left over by an open would never be freed.
    enum EntryPoint {
        kAvRegisterAll,
        kAvStrstart,
        kAvReduce,
        kAvformatOpenInput,
        kAvformatFindStreamInfo,
        kAvformatCloseInput,
        kAvdeviceRegisterAll,
        kAvcodecRegisterAll,
        kAvcodecGetName,
        kAvcodecString,
        kAvDictGet,
        kAvFindInputFormat,
        kAvDictSet,
        kAvLogSetCallback,
        kAvDictFree,
        kAvformatAllocContext,
        kEntryPointCount
    };
    // How an operation opens a file (the probe limits differ).
    enum class ProbeOptions { fileInformation, subtitles, plain };

    template <class Function>
    Function Entry(EntryPoint entry) const {
        return reinterpret_cast<Function>(m_Entries[entry]);
    }
    std::unique_lock<std::recursive_mutex> CallLock();

    // The wrapped calls: each loads what is missing first and answers with the
    // fallback of an unresolved entry point.
    int Reduce(int* num, int* den, int64_t numerator, int64_t denominator, int64_t max);
    int OpenInput(AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options);
    int FindStreamInfo(AVFormatContext* context, AVDictionary** options);
    void CloseInput(AVFormatContext** context);
    const char* CodecGetName(int codecID);
    AVDictionaryEntry* DictGet(const AVDictionary* dictionary, const char* key, const AVDictionaryEntry* previous,
                               int flags);
    const AVInputFormat* FindInputFormat(const char* shortName);
    int DictSet(AVDictionary** dictionary, const char* key, const char* value, int flags);
    void DictFree(AVDictionary** dictionary);
    // A context for an open that the run-stop flag can interrupt; null without one.
    AVFormatContext* AllocContextForStop();

    // How one run of the ffmpeg program is watched: its output is polled every
    // pollMs until it holds one of the end texts or limitMs have passed.
    struct FFmpegRun {
        int pollMs;
        int limitMs;
        std::vector<const char*> endTexts;
        // Logs the whole output so far at every poll that finds some.
        bool logOutput = false;
    };
    // The shared run procedure: the program from the transcoders folder with these
    // arguments (never through a shell), its output collected into m_Output. Waits
    // for the child to end before it returns, so an output file is complete; a
    // child that outlives the limit is killed, and `completed` (when given) is then
    // false: what it wrote is unfinished. The milliseconds the run took.
    long RunFFmpeg(const std::vector<std::string>& arguments, const FFmpegRun& run, const char* method,
                   bool* completed = nullptr);

    // The output of one conversion: with s_InProcess made through the loaded
    // libraries (`work`, true when it wrote the file), under the run's time limit
    // and stop flag as a program run is; else, or when the work fails otherwise,
    // by `runProgram` (RunFFmpeg's result). Answers whether the output is complete;
    // the milliseconds taken go to `milliseconds`.
    using InProcessWork = std::function<bool(const CFFmpegCalls&, const tsm::analysis::StopCheck&)>;
    bool MakeOutput(const InProcessWork& work, const std::function<long(bool*)>& runProgram, int limitMs,
                    long& milliseconds);

    // The shared open procedure: options by extension, the open and its error
    // report. Null after a failure (CheckReload has then run).
    AVFormatContext* OpenMediaFile(const std::string& path, ProbeOptions options, const char* method);
    // The open itself, with the options freed after it and its failure reported.
    AVFormatContext* OpenSource(const std::string& url, const AVInputFormat* format, AVDictionary*& options,
                                const char* method);
    // Reads the streams; on failure closes the context, reports and runs CheckReload.
    bool ReadStreamInformation(AVFormatContext*& context, const char* method, bool withCode);
    void ReportOpenError(int result, const char* method);

    // Fields every stream kind shares, and those of audio and video streams.
    void FillStream(const AVStream* stream, CDBStream& record);
    // The container's tag, disposition, title and language of a stream.
    void FillStreamTags(const AVStream* stream, CDBStream& record);
    static void FillAudioStream(const AVStream* stream, CDBStream& record);
    void FillVideoStream(const AVStream* stream, CDBStream& record);

    bool m_Server;
    std::array<void*, kLibraryCount> m_Libraries{};
    std::array<void*, kEntryPointCount> m_Entries{};
    std::string m_Output;
    std::mutex m_OutputLock;
    const std::atomic<bool>* m_RunStop = nullptr;
    bool m_NetworkOnly = false;
};
