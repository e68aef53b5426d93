// A captured stream watched live: one encoder reads the capture devices in real
// time and sends UDP packets to the stream's address, where the server reads
// them back for every renderer that watches.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Devices/DevicesTranscoder.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/CaptureDevices.h"
#include "core/Transcoder/TranscodeStarter.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderCommandLineParts.h"
#include "core/Transcoder/TranscodingRow.h"
#include "platform/os/Redirector.h"
#include "platform/runtime/StringUtil.h"

using namespace tsm::transcoder;

namespace {

constexpr const char* kMethod = "CTranscoder::GetStream";

// Held from the look-up of a stream's row to its insertion, so that two first
// requests for one address start one encoder.
std::mutex& LiveStartLock() {
    // One mutex for the whole process, created on first use and shared by all CTranscoder objects.
    // It does not hold back other programs; the unique path in the table does that.
    static std::mutex lock;
    return lock;
}

// Splits "host:port" at the last colon and accepts only a numeric IPv4 host. On false the output
// may be untouched or half filled, so it must not be used.
bool ParseAddress(const std::string& address, sockaddr_in& socketAddress) {
    const size_t colon = address.rfind(':');
    // The port must have one to five characters. With the colon at index 9, the whole text may be
    // 11 to 15 characters long; 10 means an empty port and 16 a port that is too long.
    if (colon == std::string::npos || colon + 1 >= address.size() || colon + 6 < address.size()) return false;
    const std::string host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    // Checked before strtol, which would otherwise accept a sign or leading blanks and stop
    // silently at the first other character.
    if (port.find_first_not_of("0123456789") != std::string::npos) return false;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    socketAddress = sockaddr_in{};
    socketAddress.sin_family = AF_INET;
    // Five digits can still be too large: 65536 passes the length test and is refused here. A host
    // name fails too, because inet_pton resolves nothing.
    if (number < 1 || number > 65535 || ::inet_pton(AF_INET, host.c_str(), &socketAddress.sin_addr) != 1) return false;
    socketAddress.sin_port = htons(static_cast<uint16_t>(number));
    return true;
}

}  // namespace

bool CTranscoder::IsLocalLiveAddress(const std::string& address) {
    sockaddr_in socketAddress;
    if (!ParseAddress(address, socketAddress)) return false;
    // An address of this machine is one a socket can be bound to.
    socketAddress.sin_port = 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Binding sends no packet. With port 0 the system picks a free port, so a stream port already
    // in use does not make a local address look foreign.
    const bool local = ::bind(fd, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) == 0;
    ::close(fd);
    return local;
}

// The item's FileName describes the capture devices, while the address arrives in output. An empty
// result means the devices could not be used, and GetStream then starts nothing.
CTranscoder::Arguments CTranscoder::BuildLiveCommandLine(const CDBItemFile& file, const CDevicesTranscoder& transcoder,
                                                         const CDevicesFormat& format,
                                                         const CDevicesFormatChoice& choice,
                                                         const std::string& output) {
    const CCaptureDevices devices = CCaptureDevices::Parse(file.FileName);
    if (!devices.Valid()) return {};
    TemplateValues values;
    // A reference, so what is appended to options ends up in the values that fill the command
    // template.
    Arguments& options = values.parameters;
    if (!devices.video.empty()) {
        const CDevicesFormatChoiceVideo& video = choice.Video;
        // ffmpeg applies input options to the next -i, so they must stand before the device. The
        // small probe size shortens the wait before the first picture.
        Append(values.input,
               {"-re", "-f", CFFmpegHelper::s_VideoCaptureFormat, "-probesize", "2048", "-i", devices.video});
        Append(options, {"-c:v", MapName(transcoder.Codec, video.Codec)});
        if (video.Bitrate > 0) Append(options, {"-b:v", std::to_string(video.Bitrate)});
        AppendVideoPace(options, video);
        // Each part is joined directly to "format=yuv420p" and so has to bring its own leading
        // comma, as the setdar part does. With Upscale set and 1280 by 720 chosen, the fit to 1920
        // by 1080 comes first and the chosen size has the last word.
        std::string chain;
        if (video.Upscale) chain += Fit(1920, 1080);
        if (video.Width > 0 && video.Height > 0) chain += Fit(video.Width, video.Height);
        if (video.AspectRatio != 0) chain += ", setdar=" + AspectText(video.AspectRatio);
        Append(options, {"-filter:v", "yadif, format=yuv420p" + chain});
    }
    if (!devices.audio.empty()) {
        // Audio is an input of its own, so a capture with only one kind of device still gives a
        // complete command line.
        Append(values.input, {"-f", CFFmpegHelper::s_AudioCaptureFormat, "-analyzeduration", "0", "-fpsprobesize", "0",
                              "-i", devices.audio});
        AppendAudioEncode(options, transcoder, choice.Audio);
    }
    // The container must be named, because a udp address has no file extension from which ffmpeg
    // could tell it.
    Append(options, {"-dn", "-f", format.format});
    values.transcodersFolder = TranscodersFolder(m_bServer);
    values.output = output;
    values.additional = AdditionalParameters(transcoder, choice);
    // Appended after the definition's own parameters, as ffmpeg uses the last value of a repeated
    // option. With x264, zerolatency avoids buffering frames, and a group size of 0 makes each
    // picture a key frame, so a renderer that joins late can start decoding at once.
    Append(values.additional, {"-preset", "ultrafast", "-tune", "zerolatency", "-g", "0"});
    return ExpandTemplate(transcoder.Command, values);
}

// Returns the stream's address in all cases, adding a row and starting an encoder only if start is
// set and no row exists for that address.
std::string CTranscoder::GetStream(const CDBItemFile& file, int, const CDBDevice& device, CDevices& devices,
                                   const CDevicesFormat& format, const CDevicesFormatChoice& choice, bool start,
                                   CDBForcedFile& settings) {
    CDBHelper* helper = CDBHelper::GetDB(m_bServer);
    std::unique_lock<std::mutex> claim(LiveStartLock());
    const long long running = helper->GetTranscodingID(file.Path);
    if (running > 0) {
        TRANSCODER_LOG(INFO, kMethod, "Stream is already active (%lld): %s", running, file.Path.c_str());
        return file.Path;
    }
    // A request that only asks for the address stops here, before settings are changed or a row is
    // added.
    if (!start) return file.Path;
    settings.FileID = file.ID;
    settings.DeviceID = device.ID;
    // The encoder sends only to this machine: the server reads the packets back here.
    if (!IsLocalLiveAddress(file.Path)) {
        TRANSCODER_LOG(SEVERE, kMethod, "Not a live address of this machine: %s", file.Path.c_str());
        return file.Path;
    }
    const CDevicesTranscoder* transcoder = devices.GetTranscoder("ffmpeg");
    if (!transcoder) return file.Path;
    const std::string output = "udp://" + file.Path + "?pkt_size=65535&ttl=64&buffer=7000000";
    // Built before the row is inserted, so a capture that yields no command line leaves no row
    // claiming the address.
    Arguments arguments = BuildLiveCommandLine(file, *transcoder, format, choice, output);
    if (arguments.empty()) return file.Path;
    TRANSCODER_LOG(INFO, kMethod, "Transcoder command line: %s", CRedirector::RenderCommandLine(arguments).c_str());

    // The address serves as the row's path, which is what the look-up above finds on the next
    // request.
    const CDBTranscoding row = NewTranscodingRow(m_bServer, file, device, file.Path, settings.QueueTranscode);
    const long long id = helper->AddTranscoding(row);
    // Once the insertion has been tried, later requests can find the row, so the encoder's start
    // need not hold them up.
    claim.unlock();
    if (id <= 0) {
        // Another program claimed the address first (the path is unique in the table).
        TRANSCODER_LOG(INFO, kMethod, "Stream is already active (%lld): %s", id, file.Path.c_str());
        return file.Path;
    }
    // A live stream is watched now: it starts whatever the request's queue flag says.
    if (std::shared_ptr<CTranscodeStarter> starter = CTranscodeStarter::Get())
        starter->Start(CTranscodeStart{m_bServer, std::move(arguments), id, m_pTranscoders, settings, {}});
    else
        TRANSCODER_LOG(SEVERE, kMethod, "No transcode starter for: %s", file.Path.c_str());
    // Reached with or without a starter: the result names the stream and does not tell whether an
    // encoder runs.
    return file.Path;
}
