// The resources of items for renderers of a small device file, on files made by
// ffmpeg and added to a test library as a scan adds them: native, transcoded and
// untouched forms, announced sizes, one resource per TV system, subtitle files in
// each renderer family's form, and the answers for subtitle and metadata files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "MediaServerTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/Transcoder.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/TSMMediaItem.h"
#include "platform/http/MemoryInputStream.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/DidlFilter.h"
#include "platform/upnp/DidlWriter.h"
#include "support/MediaLibraryTest.h"

namespace tsm::test {
namespace {

// Builders get this as the base of every URL, and Describe strips it off again. ServeExternal is
// called directly with a path, so these tests request nothing from the address.
constexpr const char* kBaseUrl = "http://192.168.0.1:53180/";
// The object id under which items are built. A resource id continues it with the file's ID and the
// kind, so native video of a file with ID 7 becomes 0I12I30I7I11S1.
constexpr const char* kParent = "0I12I30";

// Leaves TSM and Devices open; TestDevices appends the renderers and the closing tags. The
// encoding codecs set the sizes the tests expect: width 160 turns the 320x240 clip into 160x120,
// and the 320 by 320 box turns a 640x480 picture into 320x240. The avi, flac and png types have
// MIME entries although no format below uses them, so their untouched forms still get a MIME type.
const char* const kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<TSM>
  <Version>1.0</Version>
  <Transcoders>
    <Transcoder ID="ffmpeg" default="1"><Command>?EXEPATH/ffmpeg ?INPATH ?PARAMS "?OUTPATH"</Command></Transcoder>
  </Transcoders>
  <MimeTypes>
    <Set format="mpegts" mime="video/mpeg"/>
    <Set format="matroska,webm" mime="video/x-matroska"/>
    <Set format="avi" mime="video/x-msvideo"/>
    <Set format="mp3" mime="audio/mpeg"/>
    <Set format="flac" mime="audio/x-flac"/>
    <Set format="s16le" mime="audio/L16"/>
    <Set format="jpeg" mime="image/jpeg"/>
    <Set format="png" mime="image/png"/>
  </MimeTypes>
  <FileExtensions>
    <Set format="mpegts" extension="ts"/>
    <Set format="mp3" extension="mp3"/>
    <Set format="s16le" extension="pcm"/>
    <Set format="jpeg" extension="jpg"/>
  </FileExtensions>
  <Formats>
    <Video>
      <Codec id="h264" codec="h264"/>
      <Codec id="h264_enc" codec="h264" encode="1"><Dimensions width="160"/><Bitrate def="2000000">8000000</Bitrate></Codec>
    </Video>
    <Audio>
      <Codec id="aac" codec="aac"/>
      <Codec id="mp3" codec="mp3"/>
      <Codec id="aac_enc" codec="aac" encode="1"><Bitrate>192000</Bitrate><Samplerate>48000</Samplerate><Channels>2</Channels></Codec>
      <Codec id="mp3_enc" codec="mp3" encode="1"><Bitrate>320000</Bitrate><Samplerate>44100|48000</Samplerate><Channels>2</Channels></Codec>
      <Codec id="lpcm" codec="pcm_s16le" encode="1"><Samplerate>44100|48000</Samplerate><Channels>2</Channels></Codec>
    </Audio>
    <Image>
      <Codec id="jpeg" codec="jpeg"/>
      <Codec id="jpeg_enc" codec="jpeg" encode="1"><Dimensions width="320" height="320"/></Codec>
    </Image>
  </Formats>
  <Devices>
)";

// One renderer: its description attributes and children, and its formats.
std::string Renderer(const std::string& id, const std::string& description, const std::string& video,
                     const std::string& audio = "mp3") {
    // The description argument has to bring the closing bracket of the Description tag itself,
    // because child elements such as Advanced may follow it. With system="PAL"> alone the element
    // has no children.
    std::string text = "<Device ID=\"" + id + "\"><Description manufacturer=\"Test\" model=\"" + id + "\" " +
                       description + "</Description>";
    // A video value other than ts, multi or native adds no Video element at all. ts and multi
    // share their formats and differ only in the profile list.
    if (video == "ts" || video == "multi") {
        // Two profiles joined by a bar are what make the item builder offer one resource per TV
        // system, 41S1 and 41S2 in the expected rows.
        const std::string dlna = video == "multi" ? "MPEG_TS_SD_EU|MPEG_TS_SD_NA" : "MPEG_TS_SD_EU";
        text +=
            "<Video><Format id=\"mkv\" format=\"matroska,webm\" encode=\"0\"><Codec id=\"h264|aac\"/></Format>"
            "<Format id=\"ts\" format=\"mpegts\" encode=\"1\" default=\"1\" dlna=\"" +
            dlna + "\"><Codec id=\"h264_enc|aac_enc\"/></Format></Video>";
    } else if (video == "native") {
        // With no encoding format, a file that does not match has nothing to be transcoded to.
        // This is why the avi clip gets no resource from the nativeonly renderer.
        text +=
            "<Video><Format id=\"mkv\" format=\"matroska,webm\" encode=\"0\"><Codec id=\"h264|aac\"/></Format>"
            "</Video>";
    }
    // Any value other than mp3 selects PCM, whose size can be computed from rate, channels and
    // duration before any output exists.
    if (audio == "mp3")
        text +=
            "<Audio><Format id=\"mp3\" format=\"mp3\" encode=\"1\" default=\"1\" dlna=\"MP3\"><Codec "
            "id=\"mp3_enc\"/></Format></Audio>";
    else
        text +=
            "<Audio><Format id=\"lpcm\" format=\"s16le\" encode=\"1\" default=\"1\" dlna=\"LPCM\"><Codec "
            "id=\"lpcm\"/></Format></Audio>";
    // Both picture formats are JPEG: the first takes a JPEG as it is and the second encodes
    // everything else. The profiles JPEG_LRG and JPEG_MED show in an expected row which one was
    // chosen.
    text +=
        "<Image><Format id=\"jpeg\" format=\"jpeg\" encode=\"0\" dlna=\"JPEG_LRG\"><Codec id=\"jpeg\"/></Format>"
        "<Format id=\"jpeg_enc\" format=\"jpeg\" encode=\"1\" default=\"1\" dlna=\"JPEG_MED\"><Codec "
        "id=\"jpeg_enc\"/></Format></Image>";
    return text + "</Device>\n";
}

// The device IDs here are the names the tests pass to Device, so renaming one breaks the rows that
// use it. Definition 0 is the plain renderer the others vary: lg and samsung by their Advanced
// type, multi by its systems, pcm by its audio format and nativeonly by having no video encoder.
std::string TestDevices() {
    return kHead + Renderer("0", "system=\"PAL\">", "ts") +
           Renderer("lg", "system=\"PAL\"><Advanced type=\"lg\" fileext=\"1\"/>", "ts") +
           Renderer("samsung", "system=\"PAL\"><Advanced type=\"samsung\"/>", "ts") +
           Renderer("multi", "system=\"PAL|NTSC\">", "multi") + Renderer("pcm", "system=\"PAL\">", "ts", "pcm") +
           Renderer("nativeonly", "system=\"PAL\">", "native") +
           // A renderer that takes thumbnails and folder art, in a format of their own.
           "<Device ID=\"thumbs\"><Description manufacturer=\"Test\" model=\"thumbs\" system=\"PAL\"></Description>"
           "<Image><Format id=\"jpeg\" format=\"jpeg\" encode=\"0\" dlna=\"JPEG_LRG\"><Codec id=\"jpeg\"/></Format>"
           "<Format id=\"jpeg_tn\" format=\"jpeg\" encode=\"1\" special=\"thumbnail\" dlna=\"JPEG_TN\"><Codec "
           "id=\"jpeg_enc\"/></Format></Image></Device>\n"
           "</Devices></TSM>\n";
}

// The ffmpeg arguments for two seconds of a test picture with a stereo tone. The length is the
// "dur 2" of the expected rows, and the sample rate tells the clips apart there.
std::vector<std::string> Clip(const std::string& video, const std::string& audio, const std::string& sampleRate) {
    return {"-f",       "lavfi",   "-i",   "testsrc=size=320x240:rate=25",
            "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=" + sampleRate,
            "-t",       "2",       "-c:v", video,
            "-pix_fmt", "yuv420p", "-c:a", audio,
            "-ac",      "2"};
}

// Every generated file, by a short name.
std::map<std::string, std::string> MakeMedia() {
    // The files come in pairs of one the renderers take as it is and one they must have
    // transcoded: mkv and avi, mp3 and flac, jpg and png. The avi clip holds mpeg4 video, which no
    // Codec of the device file names.
    std::map<std::string, std::string> media;
    media["mkv"] = MediaFixture("resources.mkv", Clip("libx264", "aac", "48000"));
    media["avi"] = MediaFixture("resources.avi", Clip("mpeg4", "libmp3lame", "44100"));
    media["mp3"] = MediaFixture("resources.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t",
                                                  "2", "-ac", "2", "-b:a", "128k"});
    media["flac"] = MediaFixture("resources.flac",
                                 {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2", "-ac", "2"});
    media["jpg"] = MediaFixture("resources.jpg", {"-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1"});
    media["png"] = MediaFixture("resources.png", {"-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1"});
    return media;
}

// Changes made to a row's renderer, its definition and the file before the item is built.
using Settings = std::function<void(CDevice&, CDBDevice&, CDBItemFile&)>;

// Fixture that writes the device file, starts a host on it and asks the delegate for items
// directly, without a network. A test takes a record from Library and a renderer from Device, may
// change both, passes them to Build and compares the text Describe makes of the result. Changes to
// a definition reach the model held by host, so they last until host is replaced or the test
// undoes them.
class MediaResourcesTest : public MediaLibraryTest {
protected:
    // The base class comes first because it provides the media folder and the library. The
    // transcoding path is set before the host and the delegate exist.
    void SetUp() override {
        MediaLibraryTest::SetUp();
        transcoding = media.File("Transcoded");
        CDBConfig::GetDB(true, false)->SetPathToTranscoding(transcoding);
        devicesPath = media.File("resources.tsmx");
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before the host is given its path.
        std::ofstream(devicesPath) << TestDevices();
        host = std::make_unique<TestServerHost>(devicesPath);
        delegate = std::make_unique<CDBMediaServerDelegate>(*host, "/");
    }
    // Undoes SetUp in reverse: the delegate was built on *host and goes before it, and both go
    // before the base class takes the library down.
    void TearDown() override {
        delegate.reset();
        host.reset();
        MediaLibraryTest::TearDown();
    }

    // A fresh record of the library's copy of a generated file.
    std::unique_ptr<CDBItemFile> Library(const std::string& key) {
        // Made on the first call and kept for the whole process, so ffmpeg runs once for all tests
        // rather than once per test.
        static const std::map<std::string, std::string> made = MakeMedia();
        const auto found = made.find(key);
        // An empty path means the fixture could not be made. The failure is recorded without
        // ending the test, as a fatal assertion cannot be used in a function that returns a value;
        // callers therefore check for null.
        if (found == made.end() || found->second.empty()) {
            ADD_FAILURE() << "no fixture " << key;
            return nullptr;
        }
        // Takes the thread's connection anew, because an answer served earlier may have let the
        // previous one go.
        db = CDB::GetDB(true);
        std::unique_ptr<CDBItemFile> file = LibraryRecord(found->second);
        // Otherwise a thumbnail resource would be added to the expected lines. Tests about
        // thumbnails set the ID back to 1 themselves.
        if (file) file->ThumbnailID = 0;  // thumbnails are not offered here
        return file;
    }

    // Each definition is the model's own: a row's changes stay in its fresh model.
    CDBDevice Device(const std::string& definition) { return Renderer(*host->GetDevices(), definition); }

    // The file and device IDs are written into the caller's forced settings too, while its other
    // fields, such as SubtitleIndex, pass through unchanged. Without forced settings a default set
    // is used. The last argument, 0, leaves the play counter out of the title.
    std::unique_ptr<CTSMMediaItem> Build(CDBItemFile& file, const CDBDevice& device, CDBForcedFile* forced = nullptr) {
        CDBForcedFile own;
        CDBForcedFile& settings = forced ? *forced : own;
        settings.FileID = file.ID;
        settings.DeviceID = device.ID;
        CDBObjectID id(kParent);
        return delegate->BuildFromItemFile(file, kBaseUrl, id, device, settings, 0);
    }

    // One line per resource: kind and suffixes of the URL's object id, MIME type,
    // profile and conversion flag of the fourth field, then the values. Sizes and
    // bitrates read "=" when they are the library file's own, "br*dur" for a size
    // of a video made of bitrate and duration, "~" for a bitrate that depends on how ffmpeg
    // encoded the source; unset values are left out.
    static std::string Describe(const CTSMMediaItem& item, const CDBItemFile& file) {
        std::string text;
        // For file 7 the prefix is the base URL followed by 0I12I30I7I, which leaves 11S1 or
        // 41S1.ts of a resource URL.
        const std::string prefix = std::string(kBaseUrl) + kParent + "I" + std::to_string(file.ID) + "I";
        for (const upnp::MediaItemResource& r : item.resources) {
            if (!text.empty()) text += " || ";
            // A URL that does not begin with the prefix is printed whole, so a wrong parent or
            // file ID shows in the failure message.
            text += r.uri.compare(0, prefix.size(), prefix) == 0 ? r.uri.substr(prefix.size()) : r.uri;
            text += " " + r.protocolInfo.mime;
            const std::string& field = r.protocolInfo.extra;
            // A lone star is a fourth field without DLNA parameters, as untouched files have. A
            // dash stands for a field that has parameters but names no profile.
            if (field == "*") {
                text += " *";
            } else {
                const size_t pn = field.find("DLNA.ORG_PN=");
                // The label DLNA.ORG_PN= is 12 characters long. In "DLNA.ORG_PN=MP3;DLNA.ORG_CI=1"
                // it starts at 0 and the semicolon is at 15, so 15 - 0 - 12 = 3 characters, MP3,
                // are taken. Without a semicolon the count becomes huge and substr stops at the
                // end of the text.
                text += pn == std::string::npos ? " -" : " " + field.substr(pn + 12, field.find(';', pn) - pn - 12);
                text += field.find("DLNA.ORG_CI=1") != std::string::npos ? "/ci" : "";
            }
            std::string size = std::to_string(r.size);
            if (r.size > 0 && r.size == file.FileSize) size = "=";
            // The resource's bitrate is in bytes per second and the duration in microseconds,
            // hence the division by a million. 1LL makes the product 64 bits wide: 250000 bytes
            // per second over an hour is 9 * 10^14 before the division. This test comes after the
            // one for the file's own size and wins if both hold.
            if (!r.videoCodec.empty() && r.bitrate > 0 && r.size == 1LL * r.bitrate * file.Duration / 1000000)
                size = "br*dur";
            // -1 means that no size is announced. A size of 0 would be printed, so the two cannot
            // be confused in a row.
            if (r.size != -1) text += " size " + size;
            if (r.duration != upnp::MediaItemResource::kUnsetDuration) text += " dur " + std::to_string(r.duration);
            if (r.bitrate > 0) {
                text += " br ";
                // The file's bitrate is in bits per second, hence the division by 8. A multiple of
                // 1000 is taken as a computed value and printed, such as 192000 for 48000 samples
                // of 2 channels and 2 bytes; other values vary with the encoder and become a
                // tilde.
                text += r.bitrate == file.Bitrate / 8 ? "=" : r.bitrate % 1000 == 0 ? std::to_string(r.bitrate) : "~";
            }
            if (!r.resolution.empty()) text += " " + r.resolution;
            if (r.nrAudioChannels > 0) text += str::Format(" %dch %d", r.nrAudioChannels, r.sampleFrequency);
            if (r.bitsPerSample > 0) text += str::Format(" %dbit", r.bitsPerSample);
            if (r.colorDepth > 0) text += str::Format(" depth %d", r.colorDepth);
            if (!r.videoCodec.empty()) text += " " + r.videoCodec + "/" + r.audioCodec;
            if (r.videoCodec.empty() && !r.audioCodec.empty()) text += " " + r.audioCodec;
            text += r.transformed ? " transformed" : "";
        }
        return text;
    }

    // The path of the renderer's transcoded copy, which a row may write beforehand.
    std::string CopyPath(CDBItemFile& file, const CDBDevice& device, int kind) {
        // Repeats the choice of format that building an item makes, since the path is derived from
        // the chosen format and choice. A copy written to another path would not be found and its
        // size not announced.
        CDevices& devices = *host->GetDevices();
        CDevicesFormatChoice choice;
        CDBForcedFile forced;
        forced.FileID = file.ID;
        forced.DeviceID = device.ID;
        CDBStream* first = nullptr;
        CDBStream* second = nullptr;
        bool native = false;
        // Kind 41 is video, 40 audio and anything else a picture. The calls also fill in choice,
        // which GetFilePath needs, so they must come before it.
        const CDevicesFormat* format =
            kind == 41   ? devices.GetFormatVideo(device, file, native, first, second, choice, forced, true)
            : kind == 40 ? devices.GetFormatAudio(device, file, native, first, choice, forced)
                         : devices.GetFormatImage(device, file, native, first, choice, false, forced);
        CTranscoder transcoder(true, nullptr);
        return transcoder.GetFilePath(file, kind, device, devices, format, choice, false, forced);
    }

    // The renderer's copy of the file's thumbnail, as a request for it names it.
    std::string ThumbnailCopyPath(CDBItemFile& file, const CDBDevice& device) {
        CDevices& devices = *host->GetDevices();
        CDevicesFormatChoice choice;
        CDBForcedFile forced;
        const CDevicesFormat* format = devices.FindTranscodingFormatImage(device, file, choice, true, forced, false);
        // Without a thumbnail format there is no path. The caller asserts that the text is not
        // empty before it removes or writes a file there.
        if (!format) return "";
        CTranscoder transcoder(true, nullptr);
        return transcoder.GetFilePath(file, 13, device, devices, format, choice, false, forced);
    }

    // The thumbnail is the resource whose URL the item also gives as its icon; null if there is
    // none. The pointer leads into item.resources, so the item has to outlive it.
    static const upnp::MediaItemResource* ThumbnailResource(const CTSMMediaItem& item) {
        for (const upnp::MediaItemResource& r : item.resources)
            if (r.uri == item.iconUri) return &r;
        return nullptr;
    }

    // The folder the configuration names for transcoded copies. ResourcesPerRenderer empties it
    // between rows.
    std::string transcoding;
    std::string devicesPath;
    // Declared before the delegate, so that destruction in reverse order also releases the
    // delegate first.
    std::unique_ptr<TestServerHost> host;
    std::unique_ptr<CDBMediaServerDelegate> delegate;
};

// One renderer and file with the expected Describe text; empty resources mean that the item offers
// none. The settings run after the record and the device are made and before the copy is written.
struct Row {
    const char* what;
    const char* media;
    const char* definition;
    Settings settings;
    const char* resources;
    int copyBytes = 0;  // a transcoded copy of that length exists
};

// Rows without changes need a callable too, because the loop calls settings unchecked and an empty
// std::function throws when called.
const Settings kNone = [](CDevice&, CDBDevice&, CDBItemFile&) {};

// The expected texts use Describe's notation, so a row without "size" states that no size is
// announced.
TEST_F(MediaResourcesTest, ResourcesPerRenderer) {
    // Switches transcoding off in the device's row, not in the definition, so the file is offered
    // as it is.
    const auto transcodingOff = [](CDevice&, CDBDevice& d, CDBItemFile&) { d.DeviceTranscoding = false; };
    // The values are captured by copy, because the returned lambda is called long after this one
    // has returned.
    const auto videoTrick = [](int trick, long long maximum) {
        return [trick, maximum](CDevice& c, CDBDevice&, CDBItemFile&) {
            c.sizetrickvideo = trick;
            c.maxsizev = maximum;
        };
    };
    // Asks for a size from bitrate and duration. The row using it also has a copy of 5000 bytes,
    // which shows that the dynamic size wins over the copy. It needs a definition with a video
    // format called ts.
    const auto hour = [](CDevice& c, CDBDevice&, CDBItemFile& f) {
        c.sizetrickvideo = 7;
        c.VideoFormatMap["ts"]->dynsize = true;
        f.Duration = 3600000000LL;
    };
    // The argument is in microseconds: 180000000 is three minutes, and 180 * 48000 * 2 channels *
    // 2 bytes gives the 34560000 of the PCM row. The stream row has 160000 seconds, for which no
    // estimate is announced.
    const auto seconds = [](long long duration) {
        return [duration](CDevice&, CDBDevice&, CDBItemFile& f) { f.Duration = duration; };
    };
    // Rows with the same file and renderer differ in one setting, so a failure points to that
    // setting. The avi clip at its plain settings announces no size, and with a copy of 5000 bytes
    // announces 5000. A maximum of 0 falls back to 17179869184, which is 2^34.
    const Row rows[] = {
        // Native, transcoded and untouched forms of a video.
        {"native video", "mkv", "0", kNone, "11S1 video/x-matroska - size = dur 2 br = 320x240 2ch 48000 h264/aac"},
        {"transcoded video", "avi", "0", kNone,
         "41S1 video/mpeg MPEG_TS_SD_EU/ci dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac transformed"},
        {"untouched video", "avi", "0", transcodingOff,
         "11S1 video/x-msvideo * size = dur 2 br = 320x240 2ch 44100 mpeg4/mp3"},
        {"no format, transcoding on", "avi", "nativeonly", kNone, ""},
        {"DVD title", "mkv", "0", [](CDevice&, CDBDevice&, CDBItemFile& f) { f.Subtype = 12; },
         "41S1 video/x-matroska -/ci dur 2 br = 320x240 2ch 48000 depth 24 h264/aac transformed"},
        {"extensions in URLs", "avi", "lg", kNone,
         "41S1.ts video/mpeg MPEG_TS_SD_EU/ci dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac transformed"},
        {"native extension", "mkv", "lg", kNone,
         "11S1.mkv video/x-matroska - size = dur 2 br = 320x240 2ch 48000 h264/aac"},
        {"1088 lines", "mkv", "0",
         [](CDevice&, CDBDevice&, CDBItemFile& f) {
             // H.264 codes pictures in blocks of 16 lines, so 1080 lines are stored as 68 * 16 =
             // 1088. The renderer has to be told 1080.
             f.VideoStreams.front()->Width = 1920;
             f.VideoStreams.front()->Height = 1088;
         },
         "11S1 video/x-matroska - size = dur 2 br = 1920x1080 2ch 48000 h264/aac"},
        {"captured stream", "mkv", "0", [](CDevice&, CDBDevice&, CDBItemFile& f) { f.Type = 60; },
         "60 video/x-matroska - dur 160000 br = 320x240 2ch 48000 h264/aac"},
        // One resource per TV system when the format names profiles for several.
        {"per system", "avi", "multi", kNone,
         "41S1 video/mpeg MPEG_TS_SD_EU/ci dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac transformed || "
         "41S2 video/mpeg MPEG_TS_SD_NA/ci dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac transformed"},
        {"one system by region", "avi", "multi", [](CDevice&, CDBDevice& d, CDBItemFile&) { d.DeviceRegion = 2; },
         "41S2 video/mpeg MPEG_TS_SD_NA/ci dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac transformed"},
        // Sizes of transcoded video.
        {"trick 1, copy there", "avi", "0", kNone,
         "41S1 video/mpeg MPEG_TS_SD_EU/ci size 5000 dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac transformed", 5000},
        {"trick 2, default maximum", "avi", "0", videoTrick(2, 0),
         "41S1 video/mpeg MPEG_TS_SD_EU/ci size 17179869184 dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac "
         "transformed"},
        {"trick 4, own maximum", "avi", "0", videoTrick(4, 123456789),
         "41S1 video/mpeg MPEG_TS_SD_EU/ci size 123456789 dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac "
         "transformed"},
        {"trick 7, copy there", "avi", "0", videoTrick(7, 0),
         "41S1 video/mpeg MPEG_TS_SD_EU/ci size 5000 dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac transformed", 5000},
        {"trick 7, dynamic size over a copy", "avi", "0", hour,
         "41S1 video/mpeg MPEG_TS_SD_EU/ci size br*dur dur 3600 br ~ 160x120 2ch 44100 depth 24 h264/aac "
         "transformed",
         5000},
        {"trick 0", "avi", "0", videoTrick(0, 0),
         "41S1 video/mpeg MPEG_TS_SD_EU/ci size = dur 2 br ~ 160x120 2ch 44100 depth 24 h264/aac transformed"},
        // Audio: native, transcoded, untouched, the PCM estimate.
        {"native audio", "mp3", "0", kNone, "10 audio/mpeg MP3 size = dur 2 br = 2ch 44100 mp3"},
        {"transcoded audio", "flac", "0", kNone, "40 audio/mpeg MP3/ci dur 2 br = 2ch 44100 16bit mp3 transformed"},
        {"untouched audio", "flac", "0", transcodingOff, "10 audio/x-flac * size = dur 2 br = 2ch 44100 16bit flac"},
        {"PCM estimate", "flac", "pcm", seconds(180000000),
         "40 audio/L16 LPCM/ci size 34560000 dur 180 br 192000 2ch 48000 16bit pcm_s16le transformed"},
        {"no PCM estimate for a stream", "flac", "pcm", seconds(160000000000LL),
         "40 audio/L16 LPCM/ci dur 160000 br 192000 2ch 48000 16bit pcm_s16le transformed"},
        {"audio trick 2", "flac", "0", [](CDevice& c, CDBDevice&, CDBItemFile&) { c.sizetrickaudio = 2; },
         "40 audio/mpeg MP3/ci size 17179869184 dur 2 br = 2ch 44100 16bit mp3 transformed"},
        // Pictures.
        {"native picture", "jpg", "0", kNone, "12 image/jpeg JPEG_LRG size = 640x480 depth 24"},
        {"transcoded picture", "png", "0", kNone, "42 image/jpeg JPEG_MED/ci 320x240 depth 24 transformed"},
        {"picture trick 0", "png", "0", [](CDevice& c, CDBDevice&, CDBItemFile&) { c.sizetrickimage = 0; },
         "42 image/jpeg JPEG_MED/ci size = 320x240 depth 24 transformed"},
        {"untouched picture", "png", "0", transcodingOff, "12 image/png * size = 640x480"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host = std::make_unique<TestServerHost>(devicesPath);  // a fresh model for the row's changes
        // The old delegate was built on the host just replaced, so it has to be renewed together
        // with it.
        delegate = std::make_unique<CDBMediaServerDelegate>(*host, "/");
        std::unique_ptr<CDBItemFile> file = Library(row.media);
        ASSERT_NE(file, nullptr);
        CDBDevice device = Device(row.definition);
        // Runs before CopyPath and Build, so that both see the same renderer and file.
        row.settings(*device.GetDefinition(), device, *file);
        // A copy left by an earlier row would give the next row of the same file a size it does
        // not expect.
        std::filesystem::remove_all(transcoding);
        if (row.copyBytes > 0) {
            // The transcoded kinds are the file types plus 30: 11 becomes 41, 10 becomes 40, and a
            // picture, type 12, becomes 42.
            const int kind = file->Type == 11 ? 41 : file->Type == 10 ? 40 : 42;
            const std::string copy = CopyPath(*file, device, kind);
            ASSERT_FALSE(copy.empty());
            // The copy is never decoded here; its length alone matters, as that is what the
            // resource announces.
            std::ofstream(copy, std::ios::binary) << std::string(static_cast<size_t>(row.copyBytes), 'x');
        }
        const std::unique_ptr<CTSMMediaItem> item = Build(*file, device);
        // An item is made even when no format fits. It then has no resources and Describe returns
        // an empty text.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Describe(*item, *file), row.resources);
    }
}

// The companion files of a video, written beside it in the test's folder.
struct Companions {
    // Lets a test delete a file that the library still lists.
    std::map<int, std::string> paths;  // by external-file type
    std::map<int, std::string> bytes;
};

// Writes each companion, registers it with the library under its type and returns what was
// written, so that a test can compare served bytes with the originals.
Companions WriteCompanions(const TempDir& folder, CDB& db, long long fileID) {
    Companions made;
    // The types are separate bits, so a definition's external mask can combine them. The SRT text
    // holds bytes that are not valid UTF-8, which any conversion on the way out would change. The
    // pictures file starts with zero bytes, so its length, 22, is given rather than found by the
    // terminator.
    const std::pair<int, std::pair<const char*, std::string>> files[] = {
        {1, {"clip.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nH\xE9llo \xFF\r\n"}},
        {2, {"clip.smi", "<SAMI><BODY><SYNC Start=1000><P>Hi</SAMI>"}},
        {4, {"clip.sub", std::string("\x00\x00\x01\xBA subtitle pictures", 22)}},
        {64, {"clip.ass", "[Script Info]\nTitle: x\n"}},
        {256, {"clip-mdvd.sub", "{25}{50}Hello\n"}},
        {512, {"clip.idx", "# VobSub index file, v7\n"}},
        {32, {"VTS_01_0.IFO", "DVDVIDEO-VTS"}},
    };
    for (const auto& [type, file] : files) {
        const std::string path = folder.File(file.first);
        // Binary mode keeps the line ends as written. The stream is closed at the end of the
        // statement, before the library is told of the file.
        std::ofstream(path, std::ios::binary) << file.second;
        db.AddExternalFile(fileID, type, path);
        made.paths[type] = path;
        made.bytes[type] = file.second;
    }
    return made;
}

// The subtitle resources of an item and its subtitle entries, one line each.
std::string DescribeExternal(const CTSMMediaItem& item, const CDBItemFile& file) {
    const std::string prefix = std::string(kBaseUrl) + kParent + "I" + std::to_string(file.ID) + "I";
    const auto tail = [&](const std::string& uri) {
        return uri.compare(0, prefix.size(), prefix) == 0 ? uri.substr(prefix.size()) : uri;
    };
    std::string text;
    for (const upnp::MediaItemResource& r : item.resources) {
        const std::string id = tail(r.uri);
        // rfind with position 0 tests only the start of the text, so the video resource 11S1 is
        // skipped and the 14 resources stay.
        if (id.rfind("14", 0) != 0) continue;
        text += id + " " + r.protocolInfo.mime + " " + r.protocolInfo.extra + "; ";
    }
    // Entries are listed apart from resources because the two can differ: lg has six subtitle
    // resources but one entry, and samsung has an entry for 15.mta that is not among the 14
    // resources.
    for (const CTSMMediaItem::SubtitleEntry& entry : item.subtitles)
        text += "entry " + std::to_string(entry.type) + " " + tail(entry.uri) + "; ";
    return text;
}

// One video with all its companion files is built for each renderer family, first for the offered
// URLs and MIME types and then for the elements that samsung renderers read.
TEST_F(MediaResourcesTest, SubtitleFilesPerRendererFamily) {
    std::unique_ptr<CDBItemFile> file = Library("mkv");
    ASSERT_NE(file, nullptr);
    WriteCompanions(media, *db, file->ID);
    // The literal is split because a hex escape takes all hex digits that follow, and the c of
    // "code" is one.
    file->Title =
        "\xC3\x9Cn\xC3\xAF"
        "code & more";
    // The title's UTF-8 bytes and blanks are percent-encoded while the ampersand stays as it is.
    // In the lg case this query stands between the 14 and the extension.
    const std::string query = "?sub=%C3%9Cn%C3%AFcode%20&%20more";
    // external is the definition's mask of allowed file types: 0 allows all of them, 3 allows
    // types 1 and 2, and 0x10000 matches none of those written. A burnIn other than 0 chooses a
    // subtitle to draw into the picture, after which no subtitle file is offered. logged is left
    // null where the log is not checked.
    struct Case {
        const char* what;
        const char* definition;
        unsigned external;
        long long burnIn;
        std::string offered;
        const char* logged = nullptr;
    } cases[] = {
        {"any renderer", "0", 0, 0,
         "14.srt text/srt *; 14.smi smi/caption *; 14.sub text/sub *; 14.ass text/ssa *; 14.mdvd.sub text/plain *; "
         "14.idx text/idx *; entry 1 14.srt; entry 2 14.smi; entry 4 14.sub; entry 64 14.ass; entry 256 14.mdvd.sub; "
         "entry 512 14.idx; "},
        {"lg", "lg", 0, 0,
         "14" + query + ".srt text/srt *; 14" + query + ".smi text/smi *; 14" + query + ".sub text/sub *; 14" + query +
             ".ass text/ssa *; 14.mdvd.sub text/plain *; 14" + query + ".idx text/idx *; entry 256 14.mdvd.sub; "},
        {"samsung", "samsung", 0, 0,
         "14.srt smi/caption *; 14.smi smi/caption *; 14.sub smi/caption *; 14.ass smi/caption *; 14.mdvd.sub "
         "text/plain *; 14.idx text/idx *; entry 1 14.srt; entry 2 14.smi; entry 4 14.sub; entry 64 14.ass; entry 256 "
         "14.mdvd.sub; entry 512 14.idx; entry 16 15.mta; "},
        {"SRT and SMI only", "0", 3, 0, "14.srt text/srt *; 14.smi smi/caption *; entry 1 14.srt; entry 2 14.smi; ",
         "External subtitles type 64 not supported by device: 0, Test 0"},
        {"subtitle files disabled", "0", 0x10000, 0, "", "External subtitles not supported by device: 0, Test 0"},
        {"burnt in", "0", 0, 5, ""},
        {"burnt in, samsung", "samsung", 0, 5, "entry 16 15.mta; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDBDevice device = Device(c.definition);
        // The definition belongs to the host, which all cases share, so its mask has to be put
        // back for the later ones.
        const unsigned saved = device.GetDefinition()->external;
        device.GetDefinition()->external = c.external;
        // A new capture for each case, started before the build, so that the count covers this
        // case alone.
        log::Capture capture;
        CDBForcedFile forced;
        forced.SubtitleIndex = c.burnIn;
        const std::unique_ptr<CTSMMediaItem> item = Build(*file, device, &forced);
        // Restored before the assertion below, which would leave the function on failure.
        device.GetDefinition()->external = saved;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(DescribeExternal(*item, *file), c.offered);
        if (c.logged) {
            // With mask 3 the message for type 64 appears once. With the mask that matches
            // nothing, the general message appears seven times, the number of companion files
            // written.
            EXPECT_EQ(capture.Count(log::INFO, c.logged), c.external == 3 ? 1 : 7);
        }
    }

    // Samsung renderers find the captions and the metadata file in the item's
    // own elements, after its class.
    const CDBDevice samsung = Device("samsung");
    const std::unique_ptr<CTSMMediaItem> item = Build(*file, samsung);
    // The DIDL header takes the sec namespace as an extra attribute. pugixml does not resolve
    // namespaces, so the nodes below are found by their literal prefixed names.
    std::string text = upnp::didl::Header(" xmlns:sec=\"http://www.sec.co.kr/dlna\"");
    item->ToDidl(upnp::didl::ConvertFilterToMask("*"), text);
    text += upnp::didl::kFooter;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str())) << text;
    // The document's first child is the DIDL root, and the root's first child is the item.
    const pugi::xml_node node = doc.first_child().first_child();
    // Checks the position as well as the presence: the captions have to follow the class directly.
    EXPECT_STREQ(node.child("upnp:class").next_sibling().name(), "sec:CaptionInfoEx");
    const std::string prefix = std::string(kBaseUrl) + kParent + "I" + std::to_string(file->ID) + "I";
    EXPECT_EQ(node.find_child_by_attribute("sec:CaptionInfoEx", "sec:type", "srt").child_value(), prefix + "14.srt");
    EXPECT_EQ(node.find_child_by_attribute("sec:CaptionInfo", "sec:type", "smi").child_value(), prefix + "14.smi");
    EXPECT_EQ(std::string(node.child_value("sec:MetaFileInfo")), prefix + "15.mta");
}

// What a renderer would see of a response, copied out so that it outlives the response object. A
// header that was not set leaves its text empty.
struct ServedAnswer {
    int status = 0;
    std::string reason;
    std::string type;
    std::string length;  // the Content-Length header
    std::string range;   // the Content-Range header
    bool hasBody = false;
    std::string body;
};

// Reads a Base64 text (no line breaks).
std::string DecodeBase64(const std::string& text) {
    // Each character adds 6 bits and a byte is taken as soon as 8 are there. "UE5H" has the values
    // 20, 4, 57 and 7, whose 24 bits are the three bytes "PNG".
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const size_t value = kAlphabet.find(c);
        // Stops at the first character outside the alphabet, which includes the padding sign at
        // the end.
        if (value == std::string::npos) break;
        // Older bits fall off the top of the unsigned buffer. That loses nothing, because the bits
        // not yet written out always stay at the low end.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Adds the serving side to the fixture: Serve hands a request straight to the delegate and
// collects the answer, so headers and body can be checked without a socket.
class ExternalAnswersTest : public MediaResourcesTest {
protected:
    // The answer to a GET or HEAD of a resource path below the base URL.
    ServedAnswer Serve(CDBItemFile& file, const std::string& path, const CDBDevice& device, bool head = false,
                       const std::string& range = "") {
        http::HttpRequest request(head ? "HEAD" : "GET", "/" + path);
        if (!range.empty()) request.GetHeaders().Set("Range", range);
        http::HttpResponse response;
        CDBObjectID id(path);
        // A recognised subtitle ending makes the request one of kind 14. For other paths the id's
        // own type counts, as 15 does for 15.mta.
        const int kind = id.GetSubtitleKind() != 0 ? 14 : id.GetType();
        // The result is 0 for refusals as well: a missing file is reported by the status in the
        // response, not by the return value.
        EXPECT_EQ(delegate->ServeExternal(request, response, file, kind, id.GetSubtitleKind(), device, head, id), 0);
        db = CDB::GetDB(true);  // the answer let the thread's connection go
        ServedAnswer answer;
        answer.status = response.GetStatusCode();
        answer.reason = response.GetReasonPhrase();
        answer.type = response.GetContentType();
        answer.length = response.GetHeaders().Get("Content-Length");
        answer.range = response.GetHeaders().Get("Content-Range");
        answer.hasBody = response.HasBody();
        // Answers without a body stream leave the text empty. Otherwise the stream is read in
        // pieces until it fails or gives no more bytes, so the body is what the stream holds and
        // not what Content-Length says.
        if (http::InputStream* stream = response.GetBodyStream()) {
            char buffer[4096];
            size_t read = 0;
            while (stream->Read(buffer, sizeof buffer, read) == kResultSuccess && read > 0)
                answer.body.append(buffer, read);
        }
        return answer;
    }
    // The same id that a resource URL carries after the base, such as 0I12I30I7I14.srt for file 7.
    static std::string Path(const CDBItemFile& file, const std::string& tail) {
        return std::string(kParent) + "I" + std::to_string(file.ID) + "I" + tail;
    }
};

TEST_F(ExternalAnswersTest, StoredSubtitlesByteForByte) {
    std::unique_ptr<CDBItemFile> file = Library("mkv");
    ASSERT_NE(file, nullptr);
    const Companions stored = WriteCompanions(media, *db, file->ID);
    // type is the key into the stored bytes. The same file can have another MIME type per
    // renderer, as 14.smi has for lg and samsung. For samsung the SRT file is answered as text/srt
    // although its resource is offered as smi/caption. The IFO file is registered too, yet 14.ifo
    // gets 404.
    struct Case {
        const char* definition;
        const char* tail;
        int type;  // whose bytes come back; 0 none
        const char* mime;
    } cases[] = {
        {"0", "14.srt", 1, "text/srt"},
        {"samsung", "14.srt", 1, "text/srt"},
        {"lg", "14.smi", 2, "text/smi"},
        {"samsung", "14.smi", 2, "smi/caption"},
        {"0", "14.sub", 4, "text/sub"},
        {"0", "14.ass", 64, "text/ssa"},
        {"0", "14.mdvd.sub", 256, "text/plain"},
        {"0", "14.idx", 512, "text/idx"},
        {"0", "14.ifo", 0, ""},
        {"0", "14", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + " " + c.tail);
        const ServedAnswer answer = Serve(*file, Path(*file, c.tail), Device(c.definition));
        if (c.type == 0) {
            EXPECT_EQ(answer.status, 404);
            EXPECT_EQ(answer.reason, "File Not Found");
            EXPECT_FALSE(answer.hasBody);
            // There are no stored bytes under type 0, and at would throw for it below.
            continue;
        }
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.type, c.mime);
        EXPECT_EQ(answer.body, stored.bytes.at(c.type));
        EXPECT_EQ(answer.length, std::to_string(stored.bytes.at(c.type).size()));
        bool exists = false, estimated = false;
        CDBObjectID id(Path(*file, c.tail));
        // The size function gets no path here; it has to find the companion by its subtitle kind
        // and report the same length as the served answer.
        EXPECT_EQ(
            CDBMediaServerDelegate::GetFileSize(*file, "", 14, id.GetSubtitleKind(), nullptr, exists, 0, estimated),
            static_cast<long long>(stored.bytes.at(c.type).size()));
    }

    // HEAD: the headers alone.
    const ServedAnswer head = Serve(*file, Path(*file, "14.srt"), Device("0"), true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.type, "text/srt");
    // HEAD announces the length of the full file although no byte of it follows.
    EXPECT_EQ(head.length, std::to_string(stored.bytes.at(1).size()));
    EXPECT_FALSE(head.hasBody);

    // Ranges as for media: the part asked for, or 416 and no bytes beyond the end.
    const std::string& srt = stored.bytes.at(1);
    // The SRT text has 43 bytes, so the first range is answered with "bytes 3-8/43" and a request
    // starting at 900 lies past the end.
    const std::string total = "/" + std::to_string(srt.size());
    const ServedAnswer part = Serve(*file, Path(*file, "14.srt"), Device("0"), false, "bytes=3-8");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.range, "bytes 3-8" + total);
    // Both ends of a range are included: 8 - 3 + 1 = 6 bytes.
    EXPECT_EQ(part.length, "6");
    // Compares the first six bytes only, so a stream that goes on past the range also passes; the
    // Content-Length above states how long the part is.
    EXPECT_EQ(part.body.substr(0, 6), srt.substr(3, 6));
    const ServedAnswer beyond = Serve(*file, Path(*file, "14.srt"), Device("0"), false, "bytes=900-950");
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.range, "bytes */" + std::to_string(srt.size()));
    EXPECT_FALSE(beyond.hasBody);

    // A subtitle file deleted after the scan.
    std::filesystem::remove(stored.paths.at(1));
    // The library still lists the file, so the 404 must come from finding it absent on disk.
    const ServedAnswer gone = Serve(*file, Path(*file, "14.srt"), Device("0"));
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.reason, "File Not Found");
    EXPECT_FALSE(gone.hasBody);
}

// Checks the generated metadata file first and then that a stored one replaces it. The length is
// compared three ways: body, header and the size function have to agree.
TEST_F(ExternalAnswersTest, SamsungMetadataFile) {
    std::unique_ptr<CDBItemFile> file = Library("mkv");
    ASSERT_NE(file, nullptr);
    // An hour and a half: chapter points past 2^31 would turn negative in 32 bits.
    file->Duration = 5400000000LL;
    const ServedAnswer made = Serve(*file, Path(*file, "15.mta"), Device("samsung"));
    EXPECT_EQ(made.status, 200);
    EXPECT_EQ(made.type, "mta/metafile");
    bool exists = false, estimated = false;
    const long long announced = CDBMediaServerDelegate::GetFileSize(*file, "", 15, 0, nullptr, exists, 0, estimated);
    EXPECT_EQ(static_cast<long long>(made.body.size()), announced);
    EXPECT_EQ(made.length, std::to_string(announced));

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(made.body.c_str())) << made.body;
    // The first line feed in the text has to be part of a CR LF pair; were it alone, the two
    // positions would not match.
    EXPECT_EQ(made.body.find('\n'), made.body.find("\r\n") + 1);
    EXPECT_EQ(made.body.substr(made.body.size() - 2), "\r\n");
    std::vector<std::string> points;
    std::string picture;
    // Collects the time points in document order. The picture is overwritten in each round, so the
    // last segment's is the one checked below.
    for (const pugi::xpath_node& segment : doc.select_nodes("//ChapterSegment")) {
        points.push_back(segment.node().child("MediaPosition").child("MediaTime").attribute("timePoint").value());
        picture = segment.node().child("KeyFrame").child_value("InlineMedia");
    }
    // Five points cut the film into six equal parts: 5400 seconds / 6 = 900 seconds, written in
    // microseconds. From the third, 2700000000, they exceed 2^31 = 2147483648.
    EXPECT_EQ(points, (std::vector<std::string>{"900000000", "1800000000", "2700000000", "3600000000", "4500000000"}));
    // The picture is an 80 by 80 PNG with an alpha channel.
    const std::string png = DecodeBase64(picture);
    // Makes sure that index 25, the last byte looked at below, exists.
    ASSERT_GE(png.size(), 26u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // After the 8-byte signature and the 8 bytes of length and name of the IHDR chunk, a PNG has
    // its width at 16 and its height at 20, four bytes each with the highest first. 0x50 is 80.
    // The length 8 is given because the literal holds zero bytes.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x50\0\0\0\x50", 8));
    // Byte 25 is the PNG colour type, and 6 means RGB with alpha.
    EXPECT_EQ(png[25], 6);

    // A stored metadata file is sent as it is.
    const std::string stored = media.File("clip.mta");
    std::ofstream(stored, std::ios::binary) << "<stored metadata/>\r\n";
    // Type 16 is the one samsung items list for 15.mta. From here on the stored file is answered
    // instead of a generated one.
    db->AddExternalFile(file->ID, 16, stored);
    const ServedAnswer kept = Serve(*file, Path(*file, "15.mta"), Device("samsung"));
    EXPECT_EQ(kept.body, "<stored metadata/>\r\n");
    // The stored text has 18 characters and a CR LF, 20 bytes in all.
    EXPECT_EQ(CDBMediaServerDelegate::GetFileSize(*file, "", 15, 0, nullptr, exists, 0, estimated), 20);
}

// The thumbnail resource of a file: its announced size by the definition's
// size trick, with and without the renderer's copy that a request for the
// thumbnail makes and keeps. Folder art has no copy: it announces what a
// thumbnail without its copy does.
TEST_F(MediaResourcesTest, ThumbnailSizeByTrickFromTheRenderersCopy) {
    std::unique_ptr<CDBItemFile> file = Library("jpg");
    ASSERT_TRUE(file);
    // Library sets the ID to 0, which would leave out the thumbnail resource under test.
    file->ThumbnailID = 1;
    CDBItemFolder folder;
    folder.ID = 40;
    folder.Type = 30;
    folder.ThumbnailID = 1;
    // A length that equals none of the maximums, so each announced size shows where it came from.
    constexpr long long kCopy = 24365;
    constexpr long long kNone = -1;
    // Tricks 0 and 8 announce nothing. Tricks 1, 3 and 6 announce the copy's size or nothing.
    // Tricks 2, 4 and 5 announce the maximum whether or not a copy exists. Trick 7 takes the
    // copy's size and, without one, the maximum. Where a maximum is announced and none is set, it
    // is 32000.
    struct Case {
        int trick;
        long long maximum;  // maxsizei
        long long withoutCopy;
        long long withCopy;
    } cases[] = {
        {0, 0, kNone, kNone}, {1, 0, kNone, kCopy},   {2, 0, 32000, 32000},    {2, 5000, 5000, 5000},
        {3, 0, kNone, kCopy}, {4, 0, 32000, 32000},   {5, 5000, 5000, 5000},   {6, 5000, kNone, kCopy},
        {7, 0, 32000, kCopy}, {7, 5000, 5000, kCopy}, {8, 5000, kNone, kNone},
    };
    for (const Case& c : cases) {
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(str::Format("sizetrickimage %d, maxsizei %lld, %s", c.trick, c.maximum,
                                     copy ? "copy made" : "no copy"));
            CDBDevice device = Device("thumbs");
            // All cases share one host, so both fields are set in every round and nothing carries
            // over from the case before.
            device.GetDefinition()->sizetrickimage = c.trick;
            device.GetDefinition()->maxsizei = c.maximum;
            const std::string path = ThumbnailCopyPath(*file, device);
            ASSERT_FALSE(path.empty());
            // Clears the copy an earlier round left at this path; removing a file that is not
            // there is no error.
            std::filesystem::remove(path);
            if (copy) std::ofstream(path, std::ios::binary) << std::string(kCopy, 'x');
            const std::unique_ptr<CTSMMediaItem> item = Build(*file, device);
            const upnp::MediaItemResource* thumbnail = ThumbnailResource(*item);
            ASSERT_NE(thumbnail, nullptr);
            EXPECT_EQ(thumbnail->size, copy ? c.withCopy : c.withoutCopy);
            CDBObjectID id(kParent);
            const auto container = delegate->BuildFromItemFolder(folder, kBaseUrl, id, true, device);
            ASSERT_EQ(container->resources.size(), 1u);
            // Expects the size without a copy in both rounds, even when the file's copy has just
            // been written.
            EXPECT_EQ(container->resources[0].size, c.withoutCopy);
        }
    }
}

// Titles of items and containers as renderers show them, and the thumbnail's
// query that sharp renderers need.
TEST_F(MediaResourcesTest, TitlesPlayCounterAndThumbnailQuery) {
    std::unique_ptr<CDBItemFile> file = Library("jpg");
    ASSERT_TRUE(file);
    file->ThumbnailID = 1;
    // Counter mode 1 puts a star before a played title and mode 2 puts the count after it; mode 0
    // or a count of 0 changes nothing. An empty title is replaced before the mark is added, which
    // gives "* Untitled".
    struct Case {
        const char* title;
        int playCount;
        int showPlayCounter;
        const char* shown;
    } cases[] = {
        {"", 0, 0, "Untitled"}, {"Song", 3, 1, "* Song"}, {"Song", 3, 2, "Song (3)"},
        {"Song", 0, 1, "Song"}, {"", 2, 1, "* Untitled"}, {"Song", 3, 0, "Song"},
    };
    CDBDevice device = Device("thumbs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        file->Title = c.title;
        file->PlayCount = c.playCount;
        CDBForcedFile forced;
        CDBObjectID id(kParent);
        // Calls the delegate itself because Build always passes 0 as the counter mode.
        EXPECT_EQ(delegate->BuildFromItemFile(*file, kBaseUrl, id, device, forced, c.showPlayCounter)->title, c.shown);
    }
    CDBItemFolder folder;
    folder.ID = 40;
    folder.Type = 30;
    CDBObjectID id(kParent);
    EXPECT_EQ(delegate->BuildFromItemFolder(folder, kBaseUrl, id, true, device)->title, "Untitled");

    for (const bool sharp : {false, true}) {
        SCOPED_TRACE(sharp ? "sharp" : "other");
        CDBDevice renderer = Device("thumbs");
        // Type 9 is what turns the query on; the rest of the definition is the same in both
        // rounds.
        renderer.GetDefinition()->type = sharp ? 9 : 0;
        const std::unique_ptr<CTSMMediaItem> item = Build(*file, renderer);
        const upnp::MediaItemResource* thumbnail = ThumbnailResource(*item);
        ASSERT_NE(thumbnail, nullptr);
        const std::string query = "?thumbnail=true";
        // The length is compared first, since subtracting the query's size from a shorter URL
        // would wrap around and compare would throw.
        const bool ends = thumbnail->uri.size() > query.size() &&
                          thumbnail->uri.compare(thumbnail->uri.size() - query.size(), query.size(), query) == 0;
        EXPECT_EQ(ends, sharp) << thumbnail->uri;
        // Other renderers get no query of any kind, not merely a different one.
        EXPECT_EQ(thumbnail->uri.find('?') != std::string::npos, sharp) << thumbnail->uri;
        EXPECT_EQ(item->iconUri, thumbnail->uri);
    }
}

// Calls the size function on a record and formats made by hand, so neither the library nor the
// device file plays a part.
TEST_F(MediaResourcesTest, AnnouncedSizeOfTranscodedOutput) {
    CDBItemFile file;
    file.ID = 3;
    file.Type = 10;
    file.FileSize = 777;
    CDevicesFormat pcm;
    pcm.format = "s16le";
    auto codec = std::make_unique<CDevicesCodecAudio>();
    // The expected 34560000 is 180 seconds * 48000 * 2 channels * 2 bytes; at 44100 it would be
    // 31752000.
    codec->Samplerate = {48000, 44100};
    codec->Channels = {2};
    pcm.AudioCodecs.push_back(std::move(codec));
    CDevicesFormat mp3;
    mp3.format = "mp3";
    const std::string output = media.File("out.tsma");
    // outputBytes tells a missing file, -1, from an empty one, 0. A transcodingID other than 0
    // means that the output is still being written: its PCM length is then estimated, while MP3,
    // which has no estimate, reports the bytes written so far. The duration 180999999 gives the
    // size of 180 full seconds.
    struct Case {
        const char* what;
        long long duration;
        const CDevicesFormat* format;
        int outputBytes;  // -1: no output
        long long transcodingID;
        long long size;
        bool exists;
        bool estimated;
    } cases[] = {
        {"no output yet", 180000000, &pcm, -1, 0, 34560000, false, true},
        {"whole seconds", 180999999, &pcm, -1, 0, 34560000, false, true},
        {"empty output", 180000000, &pcm, 0, 0, 34560000, true, true},
        {"output being written", 180000000, &pcm, 1000, 9, 34560000, true, true},
        {"output done", 180000000, &pcm, 1000, 0, 1000, true, false},
        {"not PCM", 180000000, &mp3, -1, 0, 0, false, false},
        {"not PCM, being written", 180000000, &mp3, 1000, 9, 1000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(output);
        if (c.outputBytes >= 0) std::ofstream(output, std::ios::binary) << std::string(c.outputBytes, 'x');
        file.Duration = c.duration;
        // Several rows expect the opposite of these starting values, so a function that left them
        // untouched would fail.
        bool exists = false, estimated = true;
        EXPECT_EQ(
            CDBMediaServerDelegate::GetFileSize(file, output, 40, 0, c.format, exists, c.transcodingID, estimated),
            c.size);
        EXPECT_EQ(exists, c.exists);
        EXPECT_EQ(estimated, c.estimated);
    }
    bool exists = false, estimated = false;
    // Kind 10 asks for the file itself: its own 777 bytes are reported, although a PCM format is
    // passed and the last case left an output of 1000 bytes.
    EXPECT_EQ(CDBMediaServerDelegate::GetFileSize(file, output, 10, 0, &pcm, exists, 0, estimated), 777);
}

}  // namespace
}  // namespace tsm::test
