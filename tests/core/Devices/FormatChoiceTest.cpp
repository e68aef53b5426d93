// The format choice on real files: media made by ffmpeg, dvdauthor and exiftool,
// added to a test library so the library's own analysis probes them, read back
// and offered to fixture definitions and to the shipped definition "0".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Analysis/MediaFixtures.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Devices/DevicesSubtitleSource.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringUtil.h"
#include "support/MediaLibraryTest.h"
#include "support/SourceDir.h"

using tsm::log::Capture;

namespace {

// Two renderers: "0" cannot choose among streams, shows no forced streams, does
// not turn pictures and shows SRT files; "open" does all of that but shows no
// subtitle files, and has a constrained-baseline MP4 format.
const char* const kDefinitions = R"(<?xml version="1.0" encoding="UTF-8"?>
<TSM>
  <Version>1.0</Version>
  <Transcoders>
    <Transcoder ID="ffmpeg" default="1"><Command>?EXEPATH/ffmpeg ?INPATH ?PARAMS "?OUTPATH"</Command></Transcoder>
  </Transcoders>
  <MimeTypes>
    <Set format="mpegts" mime="video/mpeg"/>
    <Set format="mpeg" mime="video/mpeg"/>
    <Set format="mov,mp4,m4a,3gp,3g2,mj2" mime="video/mp4"/>
    <Set format="matroska,webm" mime="video/x-matroska"/>
    <Set format="mp3" mime="audio/mpeg"/>
    <Set format="s16be" mime="audio/L16"/>
    <Set format="flac" mime="audio/x-flac"/>
    <Set format="jpeg" mime="image/jpeg"/>
  </MimeTypes>
  <FileExtensions>
    <Set format="mpegts" extension="ts"/>
    <Set format="jpeg" extension="jpg"/>
  </FileExtensions>
  <Formats>
    <Video>
      <Codec id="h264_limit" codec="h264"><Bitrate>8000000</Bitrate></Codec>
      <Codec id="h264_set" codec="h264"><Bitrate>1000|2000</Bitrate></Codec>
      <Codec id="h264_cbp" codec="h264" profile="66"/>
      <Codec id="h264_enc" codec="h264" encode="1" level="41" profile="100"><Dimensions width="1920" height="1080"/><Bitrate def="3000000">20000000</Bitrate></Codec>
      <Codec id="mpeg2_pal" codec="mpeg2video" encode="1" system="PAL"><Dimensions width="720" height="576"/><Bitrate def="6000000">9000000</Bitrate><Framerate>25</Framerate></Codec>
      <Codec id="mpeg2_ntsc" codec="mpeg2video" encode="1" system="NTSC"><Dimensions width="720" height="480"/><Bitrate def="6000000">9000000</Bitrate><Framerate>29.97</Framerate></Codec>
    </Video>
    <Audio>
      <Codec id="aac" codec="aac"><Channels>2</Channels></Codec>
      <Codec id="ac3" codec="ac3"/>
      <Codec id="aac_enc" codec="aac" encode="1"><Bitrate>192000</Bitrate><Samplerate>48000</Samplerate><Channels>2</Channels></Codec>
      <Codec id="ac3_enc" codec="ac3" encode="1"><Bitrate>448000</Bitrate><Samplerate>48000</Samplerate><Channels>6</Channels></Codec>
      <Codec id="mp3_enc" codec="mp3" encode="1"><Bitrate>320000</Bitrate><Samplerate>44100|48000</Samplerate><Channels>2</Channels></Codec>
      <Codec id="lpcm" codec="pcm_s16be" encode="1"><Samplerate>44100|48000</Samplerate><Channels>2</Channels></Codec>
    </Audio>
    <Image>
      <Codec id="jpeg" codec="jpeg"><Dimensions width="4096" height="4096"/></Codec>
      <Codec id="jpeg_enc" codec="jpeg" encode="1"><Dimensions width="1280" height="1280"/></Codec>
      <Codec id="jpeg_tn" codec="jpeg" encode="1"><Dimensions width="160" height="160"/></Codec>
    </Image>
  </Formats>
  <Devices>
    <Device ID="0">
      <Description manufacturer="Test" model="Strict" system="PAL|NTSC">
        <Advanced multiplestreams="0" forced="0" canrotateimages="0"/>
        <Subtitles external="SRT"/>
      </Description>
      <Video>
        <Format id="mp4" format="mov,mp4,m4a,3gp,3g2,mj2" exclude="qt" encode="0"><Codec id="h264_limit|aac|ac3"/></Format>
        <Format id="mkv" format="matroska,webm" encode="0"><Codec id="h264_limit|aac|ac3"/></Format>
        <Format id="ts" format="mpegts" encode="1" default="1"><Codec id="h264_enc|aac_enc|ac3_enc"/></Format>
        <Format id="ps" format="mpeg" encode="1"><Codec id="mpeg2_pal|mpeg2_ntsc|ac3_enc"/></Format>
        <Format id="mkv_any" format="matroska,webm" encode="0"><Codec id="h264_enc|aac_enc"/></Format>
      </Video>
      <Audio>
        <Format id="mp3" format="mp3" encode="1" default="1"><Codec id="mp3_enc"/></Format>
        <Format id="lpcm" format="s16be" encode="1"><Codec id="lpcm"/></Format>
      </Audio>
      <Image>
        <Format id="jpeg" format="jpeg" encode="0"><Codec id="jpeg"/></Format>
        <Format id="jpeg_tn" format="jpeg" encode="1" special="thumbnail"><Codec id="jpeg_tn"/></Format>
        <Format id="jpeg_enc" format="jpeg" encode="1" default="1"><Codec id="jpeg_enc"/></Format>
      </Image>
      <TranscodingPreference>
        <Set from="flac" to="lpcm"/>
        <Set from="flac" to="mp3" channels="6"/>
      </TranscodingPreference>
    </Device>
    <Device ID="open">
      <Description manufacturer="Test" model="Open" system="PAL">
        <Subtitles external="disable"/>
      </Description>
      <Video>
        <Format id="mp4_cbp" format="mov,mp4,m4a,3gp,3g2,mj2" encode="0"><Codec id="h264_cbp|aac"/></Format>
        <Format id="mkv" format="matroska,webm" encode="0"><Codec id="h264_limit|aac|ac3"/></Format>
        <Format id="ts_set" format="mpegts" encode="0"><Codec id="h264_set|ac3"/></Format>
        <Format id="ts_aac" format="mpegts" encode="1" default="1"><Codec id="h264_enc|aac_enc"/></Format>
        <Format id="ts_ac3" format="mpegts" encode="1"><Codec id="h264_enc|ac3_enc"/></Format>
      </Video>
      <Audio>
        <Format id="mp3" format="mp3" encode="1" default="1"><Codec id="mp3_enc"/></Format>
      </Audio>
      <Image>
        <Format id="jpeg" format="jpeg" encode="0"><Codec id="jpeg"/></Format>
        <Format id="jpeg_enc" format="jpeg" encode="1" default="1" special="thumbnail"><Codec id="jpeg_enc"/></Format>
      </Image>
    </Device>
  </Devices>
</TSM>
)";

// The subtitle reads of the burn-in choice, from a table the test fills.
class TableSubtitles : public CDevicesSubtitleSource {
public:
    // A subtitle as a test states it. The type is a set of bits, not a running number: the burn-in
    // test combines 0x1 and 0x40 in one entry to describe a subtitle that needs both. The language
    // is kept as written, so a test can give "GER" to check that letter case is ignored.
    struct Entry {
        long long id;
        int type;
        std::string language;
    };
    // The order of a file's entries matters, because a search with no language to go by takes the
    // first one.
    std::map<long long, std::vector<Entry>> files;
    // A value above 0 is the ID of the subtitle to burn, a negative one turns burning off. Tests
    // use device 0 for a choice that holds for every renderer, next to entries for one device such
    // as (40, 9).
    std::map<std::pair<long long, long long>, long long> chosen;  // (file, device)
    // Counts the calls of both methods below together, so one look at a file's choice and one at
    // its subtitle list make 2. Nothing here sets it back; a test that measures a second search
    // has to do that itself.
    int reads = 0;

    // A pair that is not in the table gives 0, meaning nobody chose, which sends the caller on to
    // the subtitle list. That differs from a stored negative value, which ends the search.
    long long GetDeviceSubtitle(long long fileID, long long deviceID, bool) override {
        ++reads;
        auto found = chosen.find({fileID, deviceID});
        return found != chosen.end() ? found->second : 0;
    }
    // Builds new records on each call and hands them to the list, so a caller may change or drop
    // them without touching the table. A file without entries gets an empty vector from the map's
    // operator[] and adds nothing. The result is the size of the whole list, including what it
    // held before the call.
    int GetSubtitles(long long fileID, CDBSubtitleList& list, bool) override {
        ++reads;
        for (const Entry& entry : files[fileID]) {
            auto subtitle = std::make_unique<CDBSubtitle>();
            subtitle->ID = entry.id;
            subtitle->FileID = fileID;
            subtitle->SubtitleType = entry.type;
            subtitle->SubtitleLanguage = entry.language;
            list.push_back(std::move(subtitle));
        }
        return static_cast<int>(list.size());
    }
};

// Arguments for one second of test picture at 25 fps with a 440 Hz tone. The picture is the first
// input and the tone the second, which is why the expected lines name video #0 and audio #1. The
// tone is mono, since ffmpeg's sine source has one channel; without an -ac option the files keep
// it.
std::vector<std::string> Video(const std::string& codec, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"-f",       "lavfi",   "-i",   "testsrc=size=320x240:rate=25",
                                          "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=48000",
                                          "-t",       "1",       "-c:v", codec,
                                          "-pix_fmt", "yuv420p", "-b:v", "400k"};
    // The extra options go last because ffmpeg applies output options to the output that follows
    // them; placed before an -i they would be read as options of that input.
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Every generated file of the table, by a short name.
std::map<std::string, std::string> MakeMedia() {
    std::map<std::string, std::string> media;
    // A fixture that could not be made is left out instead of failing here, so a missing tool
    // hurts only the tests that ask for that file: Library() reports the missing key.
    const auto add = [&](const std::string& key, const std::string& path) {
        if (!path.empty()) media[key] = path;
    };
    add("mp4", tsm::test::MediaFixture("choice.mp4", Video("libx264", {"-c:a", "aac", "-b:a", "128k"})));
    // The next two files share their codec arguments and differ in the container alone. The MOV
    // file carries the "qt" brand that format mp4 of definition "0" excludes, so it is transcoded
    // there, while "open" has no such exclusion and plays both. The baseline profile is what lets
    // them match h264_cbp with its profile 66; the plain mp4 above does not match it.
    add("cbp.mov", tsm::test::MediaFixture(
                       "choice-cbp.mov", Video("libx264", {"-profile:v", "baseline", "-c:a", "aac", "-b:a", "128k"})));
    add("cbp.mp4", tsm::test::MediaFixture(
                       "choice-cbp.mp4", Video("libx264", {"-profile:v", "baseline", "-c:a", "aac", "-b:a", "128k"})));
    // The forced flag sits on the video stream, not on a subtitle. Definition "0" has forced="0"
    // and must refuse the file as it is, although format mkv lists both of its codecs; "open"
    // plays it.
    add("forced.mkv",
        tsm::test::MediaFixture("choice-forced.mkv", Video("libx264", {"-c:a", "aac", "-disposition:v:0", "forced"})));
    add("ts", tsm::test::MediaFixture("choice.ts", Video("libx264", {"-c:a", "ac3", "-b:a", "192k"})));
    // Two audio streams that differ in language and in codec: English AC3 at #1 and German AAC at
    // #2. With both languages wanted, ts_aac has to take #2 and ts_ac3 has to take #1, so the rows
    // show when the codec decides between languages and when the language decides alone. The
    // explicit -map options fix these positions; by default ffmpeg would keep just one audio
    // stream.
    add("langs.mkv", tsm::test::MediaFixture("choice-langs.mkv", {"-f",
                                                                  "lavfi",
                                                                  "-i",
                                                                  "testsrc=size=320x240:rate=25",
                                                                  "-f",
                                                                  "lavfi",
                                                                  "-i",
                                                                  "sine=frequency=440:sample_rate=48000",
                                                                  "-f",
                                                                  "lavfi",
                                                                  "-i",
                                                                  "sine=frequency=880:sample_rate=48000",
                                                                  "-t",
                                                                  "1",
                                                                  "-map",
                                                                  "0",
                                                                  "-map",
                                                                  "1",
                                                                  "-map",
                                                                  "2",
                                                                  "-c:v",
                                                                  "libx264",
                                                                  "-pix_fmt",
                                                                  "yuv420p",
                                                                  "-b:v",
                                                                  "400k",
                                                                  "-c:a:0",
                                                                  "ac3",
                                                                  "-b:a:0",
                                                                  "192k",
                                                                  "-c:a:1",
                                                                  "aac",
                                                                  "-b:a:1",
                                                                  "128k",
                                                                  "-ac",
                                                                  "2",
                                                                  "-metadata:s:a:0",
                                                                  "language=eng",
                                                                  "-metadata:s:a:1",
                                                                  "language=ger"}));
    add("mp3", tsm::test::MediaFixture("choice.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t",
                                                      "1", "-ac", "2", "-b:a", "128k"}));
    add("flac", tsm::test::MediaFixture("choice.flac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                                                        "-t", "1", "-ac", "2"}));
    // Six channels are what separates this file from the stereo one: definition "0" prefers lpcm
    // for FLAC in general but mp3 for FLAC with 6 channels.
    add("flac6",
        tsm::test::MediaFixture("choice-6ch.flac",
                                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-ac", "6"}));
    add("jpg", tsm::test::MediaFixture("choice.jpg", {"-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1"}));
    const std::string turned =
        tsm::test::MediaFixture("choice-turned.jpg", {"-f", "lavfi", "-i", "testsrc=size=480x640", "-frames:v", "1"});
    if (!turned.empty()) {
        // The orientation is written into a copy, under a name of its own.
        const std::string path = turned.substr(0, turned.size() - 4) + "-orientation6.jpg";
        // Several test processes may make it at once: each writes its own partial copy.
        const std::string partial =
            turned.substr(0, turned.size() - 4) + "-orientation6.part" + std::to_string(::getpid()) + ".jpg";
        // The steps run in this order so that the final name never shows an unfinished picture:
        // copy, write the tag into the copy, then rename. A rename within one directory replaces
        // the name in one step, so another process sees either no file or a complete one. If the
        // copy or exiftool fails, the rename is skipped.
        if (!std::filesystem::exists(path) && tsm::test::CopyFile(turned, partial) &&
            tsm::test::RunProgram({"/usr/bin/exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", partial}))
            std::rename(partial.c_str(), path.c_str());
        // Clears away what a failed run left. After a successful rename the partial name is gone
        // and this call does nothing.
        std::remove(partial.c_str());
        // Looks at the disk again rather than at the result of the steps above, because the file
        // may also come from an earlier run or from another process that finished first.
        if (std::filesystem::exists(path)) media["turned.jpg"] = path;
    }
    const std::string disc = tsm::test::DVDFixture(
        "choice-dvd",
        "<dvdauthor><vmgm /><titleset><titles><pgc><vob file=\"@CLIP@\"/></pgc></titles></titleset></dvdauthor>");
    // A disc goes into the library through its VIDEO_TS.IFO. In its title the expected lines find
    // the picture at #1 and the sound at #2, one place later than in the plain files.
    if (!disc.empty()) media["dvd"] = disc + "/VIDEO_TS.IFO";
    const std::string ntscDisc = tsm::test::DVDFixture(
        "choice-dvd-ntsc",
        "<dvdauthor><vmgm /><titleset><titles><pgc><vob file=\"@CLIP@\"/></pgc></titles></titleset></dvdauthor>", true);
    if (!ntscDisc.empty()) media["dvd-ntsc"] = ntscDisc + "/VIDEO_TS.IFO";
    return media;
}

// Holds two models side by side, one from the definitions above and one from the shipped file, and
// gives both the same subtitle table. What a test writes into the table is therefore seen by
// whichever model a renderer belongs to.
class FormatChoiceTest : public tsm::test::MediaLibraryTest {
protected:
    void SetUp() override {
        MediaLibraryTest::SetUp();
        fixture = LoadDevices("TestDevices.tsmx", kDefinitions);
        shipped = std::make_unique<CDevices>(true, tsm::test::SourceDir() + "/data/TesmarinDevices.tsmx");
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so tests may use
        // both models without checking them again. TearDown still runs in that case; resetting an
        // empty pointer there does no harm.
        ASSERT_TRUE(fixture->IsLoaded());
        ASSERT_TRUE(shipped->IsLoaded());
        subtitles = std::make_shared<TableSubtitles>();
        fixture->SetSubtitleSource(subtitles);
        shipped->SetSubtitleSource(subtitles);
    }
    void TearDown() override {
        // The models go first, while the base class still has its library up.
        fixture.reset();
        shipped.reset();
        MediaLibraryTest::TearDown();
    }

    // The library's record of a generated file, added through the library's analysis.
    std::unique_ptr<CDBItemFile> Library(const std::string& key) {
        // Made once per process, at the first request for a file, because running ffmpeg and
        // dvdauthor is slow. A test that builds its records by hand, such as SubtitleToBurnIn,
        // never triggers it. Each call still returns a record of its own, so a test may change the
        // path or container it got.
        static const std::map<std::string, std::string> made = MakeMedia();
        auto found = made.find(key);
        if (found == made.end()) {
            ADD_FAILURE() << "no fixture " << key;
            return nullptr;
        }
        return LibraryRecord(found->second);
    }
    long long GetFileID(const std::string& path) { return db->GetFileID(path); }

    CDBDevice Renderer(const std::string& definition) {
        // "shipped" is a name of this test only. It selects the other model and is turned into
        // definition "0" there; "0" and "open" are passed on as they are and looked up in the
        // fixture definitions. Model() has to make the same distinction, or a renderer would be
        // matched against the wrong file.
        return MediaLibraryTest::Renderer(Model(definition), definition == "shipped" ? "0" : definition);
    }
    CDevices& Model(const std::string& definition) { return definition == "shipped" ? *shipped : *fixture; }

    std::unique_ptr<CDevices> fixture;
    std::unique_ptr<CDevices> shipped;
    std::shared_ptr<TableSubtitles> subtitles;
};

// The source stream a choice names, as "#<container position>".
std::string StreamRef(const CDBItemFile& file, long long id) {
    // Library IDs depend on what was added before, so the expected lines use the position in the
    // container instead. Here 0 means that no stream was named and -1 that the stream was
    // deliberately left out. An ID found in none of the three lists prints as "?" with its number,
    // so a wrong ID shows up in the failure text. A picture's stream has position -1 and prints as
    // "#-1".
    if (id == 0) return "-";
    if (id == -1) return "none";
    for (const CDBStreamList* list : {&file.VideoStreams, &file.AudioStreams, &file.SubtitleStreams})
        for (const auto& stream : *list)
            if (stream->ID == id) return "#" + std::to_string(stream->StreamIndex);
    return "?" + std::to_string(id);
}

// A value as "=" when it is the source stream's own.
std::string Value(int value, int source) { return value == source && value != 0 ? "=" : std::to_string(value); }

// The pointer belongs to the list and is valid as long as the file's record. No match, which
// includes the ID -1 of an omitted stream, gives null, and Describe() then compares with -1 so
// that the plain numbers are printed.
const CDBStream* FindStream(const CDBStreamList& list, long long id) {
    for (const auto& stream : list)
        if (stream->ID == id) return stream.get();
    return nullptr;
}

// A choice in one line. Values equal to the source stream's own print as "=",
// a video bitrate that includes the audio bitrate as "<video>+a", so the lines
// do not depend on what the encoder that made the files wrote.
std::string Describe(const CDBItemFile& file, const CDevicesFormat* format, bool native, const CDevicesFormatChoice& c,
                     std::pair<long long, long long> slots) {
    std::string text = std::string(native ? "native " : "transcode ") + (format ? format->id : "null");
    // The two streams found by a native search are printed only for native results. For a
    // transcoding the streams stand at the end of the video and audio parts.
    if (native && format) text += " " + StreamRef(file, slots.first) + " " + StreamRef(file, slots.second);
    const CDevicesFormatChoiceVideo& v = c.Video;
    const CDevicesFormatChoiceAudio& a = c.Audio;
    if (!v.Codec.empty() || v.StreamID != 0) {
        // Transcoding choices name their stream, native ones leave StreamID at 0 and report it
        // through the slots. Falling back to the slot lets both kinds be compared with the right
        // source stream.
        const CDBStream* source = FindStream(file.VideoStreams, v.StreamID ? v.StreamID : slots.first);
        // A stream may have no bitrate of its own, as with video in Matroska files; the rate of
        // the whole file then stands in for it. Without a source stream the value is -1, which no
        // bitrate equals.
        const int sourceRate = source ? (source->Bitrate > 0 ? source->Bitrate : file.Bitrate) : -1;
        std::string rate = std::to_string(v.Bitrate);
        // Equality is tested before the sum, since the source's rate is usually above the audio
        // rate too and would otherwise print as a sum. Example: a choice of 3128000 with audio at
        // 128000 prints "3000000+a", but "=" if the source itself has 3128000. A bitrate of 0
        // passes neither test and stays "0".
        if (v.Bitrate != 0 && v.Bitrate == sourceRate)
            rate = "=";
        else if (a.Bitrate > 0 && v.Bitrate > a.Bitrate)
            rate = std::to_string(v.Bitrate - a.Bitrate) + "+a";
        text += tsm::str::Format(" | v %s/%s%s br=%s fr=%s %dx%d %s", v.Codec.c_str(), v.CodecID.c_str(),
                                 v.Copy ? " copy" : "", rate.c_str(),
                                 Value(v.Framerate, source ? source->Framerate : -1).c_str(), v.Width, v.Height,
                                 StreamRef(file, v.StreamID).c_str());
        // None of the expected lines has an aspect part, so each row also checks that no aspect
        // ratio and no upscaling were chosen.
        if (v.AspectRatio || v.Upscale) text += tsm::str::Format(" aspect=%d%d", v.AspectRatio, v.Upscale ? 1 : 0);
    }
    if (!a.Codec.empty() || a.StreamID != 0) {
        // Same fallback as for video. When audio is left out, StreamID is -1 and no source is
        // found, so the row for that case expects the bare numbers br=192000 sr=48000 ch=1 in
        // place of "=".
        const CDBStream* source = FindStream(file.AudioStreams, a.StreamID ? a.StreamID : slots.second);
        text += tsm::str::Format(" | a %s/%s%s br=%s sr=%s ch=%s %s", a.Codec.c_str(), a.CodecID.c_str(),
                                 a.Copy ? " copy" : "", Value(a.Bitrate, source ? source->Bitrate : -1).c_str(),
                                 Value(a.Samplerate, source ? source->Samplerate : -1).c_str(),
                                 Value(a.Channels, source ? source->Channels : -1).c_str(),
                                 StreamRef(file, a.StreamID).c_str());
    }
    const CDevicesFormatChoiceImage& i = c.Image;
    if (!i.Codec.empty())
        text += tsm::str::Format(" | i %s/%s %dx%d pf=%d", i.Codec.c_str(), i.CodecID.c_str(), i.Width, i.Height,
                                 i.PixelFormat);
    if (!c.Subtitle.Codec.empty()) text += tsm::str::Format(" | s %s %lld", c.Subtitle.Codec.c_str(), c.Subtitle.ID);
    return text;
}

using Settings = std::function<void(CDBDevice&, CDBForcedFile&)>;
// For rows that test a renderer and a request just as they come.
const Settings kNone = [](CDBDevice&, CDBForcedFile&) {};

// One case of the table: which file goes to which renderer, what is changed beforehand and what
// must come out. The warning is last and null by default, so just the rows that expect one have to
// name it.
struct Row {
    const char* media;
    const char* definition;
    int kind;  // 10, 11, 12, or 13 for a thumbnail
    Settings settings;
    // The choice; then the transcoding folder (none for native choices), the
    // request's MIME type, and the request's options after the search (format
    // id, remuxing, subtitle method and id).
    const char* choice;
    const char* rest;
    const char* warning = nullptr;  // a WARNING the search logs
};

// Runs each row through the search for its kind, then asks the model for the folder name and the
// MIME type that belong to the result, and compares everything as two lines of text. A failure
// therefore shows the whole choice at once, not a single field.
TEST_F(FormatChoiceTest, ChoicesForGeneratedFiles) {
    // The limit counts in units of 1024 bits per second: 50 gives the 51200 in the expected line,
    // with the audio rate added on top. It is far below the file's 400k video, so the file can be
    // neither played as it is nor have its video copied; the audio still is.
    const auto maximumBitrate = [](CDBDevice& d, CDBForcedFile&) { d.MaximumBitrate = 50; };
    const auto german = [](CDBDevice& d, CDBForcedFile&) { d.TranscodingLanguage = "ger"; };
    const auto languagesInto = [](const char* format) {
        // The format name is captured by value because the parameter is gone by the time the
        // returned function runs. It points to a string literal, so keeping the bare pointer is
        // enough.
        return [format](CDBDevice& d, CDBForcedFile& f) {
            d.TranscodingLanguage = "ger,eng";
            f.ForceTranscode = true;
            f.ContainerID = format;
        };
    };
    const auto burn = [](CDBDevice& d, CDBForcedFile&) { d.SubtitlesBurn = true; };
    // In the native lines for the fixture definitions a value is filled in only where the codec's
    // definition has that element: h264_limit has a bitrate and nothing else, hence "br== fr=0
    // 0x0", and aac has channels alone, hence "br=0 sr=0 ch==". Width and height are the
    // definition's limits, not the file's size. The ts file on "open" passes over ts_set, whose
    // bitrates are just 1000 or 2000, and ends at ts_ac3.
    const Row rows[] = {
        // Native, and the limits and flags that refuse it.
        {"mp4", "0", 11, kNone, "native mp4 #0 #1 | v h264/h264_limit br== fr=0 0x0 - | a aac/aac br=0 sr=0 ch== -",
         "- video/mp4 ,0,,0"},
        {"mp4", "0", 11, maximumBitrate,
         "transcode ts | v h264/h264_enc br=51200+a fr== 0x0 #0 | a aac/aac_enc copy br== sr== ch== #1",
         "ts_h264_enc_00_aac_enc_01_00 video/mpeg ,0,,0"},
        {"ts", "0", 11, kNone,
         "native ts #0 #1 | v h264/h264_enc br== fr=0 1920x1080 - | a ac3/ac3_enc br== sr== ch== -",
         "- video/mpeg ,0,,0"},
        {"ts", "open", 11, kNone,
         "native ts_ac3 #0 #1 | v h264/h264_enc br== fr=0 1920x1080 - | a ac3/ac3_enc br== sr== ch== -",
         "- video/mpeg ,0,,0"},
        {"cbp.mp4", "open", 11, kNone,
         "native mp4_cbp #0 #1 | v h264/h264_cbp br=0 fr=0 0x0 - | a aac/aac br=0 sr=0 ch== -", "- video/mp4 ,0,,0"},
        {"mp4", "open", 11, kNone,
         "transcode ts_aac | v h264/h264_enc copy br=0 fr== 0x0 #0 | a aac/aac_enc copy br== sr== ch== #1",
         "ts_aac_h264_enc_00_aac_enc_01_00 video/mpeg ,0,,0"},
        {"cbp.mov", "open", 11, kNone,
         "native mp4_cbp #0 #1 | v h264/h264_cbp br=0 fr=0 0x0 - | a aac/aac br=0 sr=0 ch== -", "- video/mp4 ,0,,0"},
        {"cbp.mov", "0", 11, kNone,
         "transcode ts | v h264/h264_enc copy br=0 fr== 0x0 #0 | a aac/aac_enc copy br== sr== ch== #1",
         "ts_h264_enc_00_aac_enc_01_00 video/mpeg ,0,,0"},
        {"forced.mkv", "0", 11, kNone,
         "transcode ts | v h264/h264_enc copy br=0 fr== 0x0 #0 | a aac/aac_enc copy br=0 sr== ch== #1",
         "ts_h264_enc_00_aac_enc_01_00 video/mpeg ,0,,0"},
        {"forced.mkv", "open", 11, kNone,
         "native mkv #0 #1 | v h264/h264_limit br== fr=0 0x0 - | a aac/aac br=0 sr=0 ch== -",
         "- video/x-matroska ,0,,0"},
        // Audio languages and streams.
        {"langs.mkv", "0", 11, kNone,
         "native mkv #0 #1 | v h264/h264_limit br== fr=0 0x0 - | a ac3/ac3 br=0 sr=0 ch=0 -",
         "- video/x-matroska ,0,,0"},
        {"langs.mkv", "0", 11, german,
         "transcode ts | v h264/h264_enc copy br=0 fr== 0x0 #0 | a aac/aac_enc copy br=0 sr== ch== #2",
         "ts_h264_enc_00_aac_enc_02_00 video/mpeg ,0,,0"},
        {"langs.mkv", "open", 11, german,
         "native mkv #0 #2 | v h264/h264_limit br== fr=0 0x0 - | a aac/aac br=0 sr=0 ch== -",
         "- video/x-matroska ,0,,0"},
        {"langs.mkv", "open", 11, languagesInto("ts_aac"),
         "transcode ts_aac | v h264/h264_enc copy br=0 fr== 0x0 #0 | a aac/aac_enc copy br=0 sr== ch== #2",
         "ts_aac_h264_enc_00_aac_enc_02_00 video/mpeg ts_aac,0,,0"},
        {"langs.mkv", "open", 11, languagesInto("ts_ac3"),
         "transcode ts_ac3 | v h264/h264_enc copy br=0 fr== 0x0 #0 | a ac3/ac3_enc copy br== sr== ch== #1",
         "ts_ac3_h264_enc_00_ac3_enc_01_00 video/mpeg ts_ac3,0,,0"},
        {"ts", "0", 11,
         [](CDBDevice&, CDBForcedFile& f) {
             // Needed because this file is native on "0", as an earlier row shows, and would never
             // reach the transcoding search otherwise.
             f.ForceTranscode = true;
             // Asks for no audio at all. The choice then names no audio codec and the folder name
             // says "noaudio" where the codec and stream would stand.
             f.AudioIndex = -1;
         },
         "transcode ts | v h264/h264_enc copy br=0 fr== 1920x1080 #0 | a / copy br=192000 sr=48000 ch=1 none",
         "ts_h264_enc_00_noaudio_00 video/mpeg ,0,,0"},
        // Forced formats, DVD titles, pictures, subtitles.
        {"mp4", "0", 11, [](CDBDevice&, CDBForcedFile& f) { f.ContainerID = "gone"; },
         "transcode ts | v h264/h264_enc copy br=0 fr== 0x0 #0 | a aac/aac_enc copy br== sr== ch== #1",
         "ts_h264_enc_00_aac_enc_01_00 video/mpeg ,0,,0",
         "Unable to find transcoding format for: gone, so trying again"},
        {"flac", "0", 10, [](CDBDevice&, CDBForcedFile& f) { f.ContainerID = "gone"; },
         "transcode lpcm | a pcm_s16be/lpcm br=268435455 sr=48000 ch== #0", "lpcm_lpcm audio/L16 lpcm,0,,0",
         "Unable to find transcoding format for: gone, so trying again"},
        {"dvd", "0", 11, [](CDBDevice&, CDBForcedFile& f) { f.ForceTranscode = true; },
         "transcode ts | v h264/h264_enc br=3000000+a fr== 720x576 #1 | a ac3/ac3_enc br== sr== ch== #2",
         "ts_h264_enc_01_ac3_enc_02_00 video/mpeg ,1,,0"},
        {"dvd", "0", 11,
         [](CDBDevice&, CDBForcedFile& f) {
             // Puts a 25 fps disc into an NTSC codec. The format has to be named because ts is the
             // default, and the codec because ps lists mpeg2_pal first. The result must change
             // both frame rate and size: 29970, in thousandths of a frame per second, and 720x480.
             f.ForceTranscode = true;
             f.ContainerID = "ps";
             f.VideoCodecID = "mpeg2_ntsc";
         },
         "transcode ps | v mpeg2video/mpeg2_ntsc br=6000000+a fr=29970 720x480 #1 | a ac3/ac3_enc br== sr== ch== #2",
         "ps_mpeg2_ntsc_01_ac3_enc_02_00 video/mpeg ps,1,,0"},
        // A 29.97 fps title: a codec without a TV system is given 25 fps, an NTSC one 29.97.
        {"dvd-ntsc", "0", 11, [](CDBDevice&, CDBForcedFile& f) { f.ForceTranscode = true; },
         "transcode ts | v h264/h264_enc br=3000000+a fr=25000 720x480 #1 | a ac3/ac3_enc br== sr== ch== #2",
         "ts_h264_enc_01_ac3_enc_02_00 video/mpeg ,1,,0"},
        {"dvd-ntsc", "0", 11,
         [](CDBDevice&, CDBForcedFile& f) {
             // The same request for a disc that is NTSC already. The frame rate equals the
             // source's and the size stays 0x0, so nothing is scaled; compare the 25 fps disc
             // above, where both are changed.
             f.ForceTranscode = true;
             f.ContainerID = "ps";
             f.VideoCodecID = "mpeg2_ntsc";
         },
         "transcode ps | v mpeg2video/mpeg2_ntsc br=6000000+a fr== 0x0 #1 | a ac3/ac3_enc br== sr== ch== #2",
         "ps_mpeg2_ntsc_01_ac3_enc_02_00 video/mpeg ps,1,,0"},
        {"turned.jpg", "0", 12, kNone, "transcode jpeg_enc | i jpeg/jpeg_enc 1280x1280 pf=-1",
         "jpeg_enc_jpeg_enc image/jpeg ,0,,0"},
        {"turned.jpg", "open", 12, kNone, "native jpeg #-1 - | i jpeg/jpeg 4096x4096 pf=-1", "- image/jpeg ,0,,0"},
        {"jpg", "0", 13, kNone, "transcode jpeg_tn | i jpeg/jpeg_tn 160x160 pf=-1", "jpeg_tn_jpeg_tn image/jpeg ,0,,0"},
        {"jpg", "open", 13, kNone, "transcode jpeg_enc | i jpeg/jpeg_enc 1280x1280 pf=-1",
         "jpeg_enc_jpeg_enc image/jpeg ,0,,0"},
        {"mp4", "0", 11, burn, "native mp4 #0 #1 | v h264/h264_limit br== fr=0 0x0 - | a aac/aac br=0 sr=0 ch== -",
         "- video/mp4 ,0,,0"},
        {"mp4", "open", 11, burn,
         "transcode ts_aac | v h264/h264_enc br=3000000+a fr== 0x0 #0 | a aac/aac_enc br== sr== ch== #1 | s libass 17",
         "ts_aac_h264_enc_00_aac_enc_01_00_s17 video/mpeg ,1,libass,17"},
        // Music: preferences by channel count, PCM at its largest values.
        {"flac", "0", 10, kNone, "transcode lpcm | a pcm_s16be/lpcm br=268435455 sr=48000 ch== #0",
         "lpcm_lpcm audio/L16 lpcm,0,,0"},
        {"flac6", "0", 10, kNone, "transcode mp3 | a mp3/mp3_enc br=0 sr== ch=2 #0", "mp3_mp3_enc audio/mpeg mp3,0,,0"},
        {"mp3", "0", 10, kNone, "native mp3 - #0 | a mp3/mp3_enc br== sr== ch== -", "- audio/mpeg ,0,,0"},
        // The shipped definition for renderers nothing names.
        {"mp4", "shipped", 11, kNone,
         "native mp4_h264 #0 #1 | v h264/h264 br=0 fr== 1920x1080 - | a aac/aac br=0 sr=0 ch== -", "- video/mp4 ,0,,0"},
        {"ts", "shipped", 11, kNone,
         "native ts_h264 #0 #1 | v h264/h264_hd br== fr== 1920x1080 - | a ac3/ac3_enc br== sr== ch== -",
         "- video/mpeg ,0,,0"},
        {"langs.mkv", "shipped", 11, kNone,
         "transcode ts_h264 | v h264/h264_hd copy br=0 fr== 0x0 #0 | a ac3/ac3_enc copy br== sr== ch== #1",
         "ts_h264_h264_hd_00_ac3_enc_01_00 video/mpeg ,0,,0"},
        {"flac", "shipped", 10, kNone, "transcode lpcm | a pcm_s16be/lpcm br=268435455 sr=48000 ch== #0",
         "lpcm_lpcm audio/L16 lpcm,0,,0"},
        {"jpg", "shipped", 12, kNone, "native jpeg #-1 - | i jpeg/jpeg 4096x4096 pf=-1", "- image/jpeg ,0,,0"},
        {"turned.jpg", "shipped", 12, kNone, "native jpeg #-1 - | i jpeg/jpeg 4096x4096 pf=-1", "- image/jpeg ,0,,0"},
        {"jpg", "shipped", 13, kNone, "transcode jpeg_tn | i jpeg/jpeg_tn 160x160 pf=-1",
         "jpeg_tn_jpeg_tn image/jpeg ,0,,0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.media) + " on " + row.definition + " as " + std::to_string(row.kind));
        std::unique_ptr<CDBItemFile> file = Library(row.media);
        // A fatal check inside the loop ends the test, so the rows after a missing file are not
        // run.
        ASSERT_NE(file, nullptr);
        // The table is keyed by library ID, which is known only once the file has been added. The
        // mp4 file gets one subtitle with ID 17. The renderer of "0" shows SRT files itself and
        // stays native even with burning on; "open" shows none, so 17 has to appear in its choice,
        // its folder name and its request.
        if (std::string(row.media) == "mp4") subtitles->files[file->ID] = {{17, 1, "eng"}};
        CDBDevice device = Renderer(row.definition);
        CDBForcedFile forced;
        row.settings(device, forced);
        // Copied before the search, because the search writes into the request: it may clear an
        // unknown format ID, enter a preferred one such as lpcm, or set the subtitle. The MIME
        // type below must be worked out from what was asked, not from what was found.
        const CDBForcedFile request = forced;
        CDevices& model = Model(row.definition);

        // Starts after the file has been added, so that messages from the library's analysis are
        // not counted.
        Capture capture;
        CDevicesFormatChoice choice;
        CDBStream* first = nullptr;
        CDBStream* second = nullptr;
        bool native = false;
        CDevicesFormat* format = nullptr;
        // The three numbered cases try native playback first and report it through the flag.
        // Thumbnails go straight to the transcoding search, so the flag keeps its false. Music and
        // pictures have one stream and leave the second slot null.
        switch (row.kind) {
            case 11:
                format = model.GetFormatVideo(device, *file, native, first, second, choice, forced, true);
                break;
            case 10:
                format = model.GetFormatAudio(device, *file, native, first, choice, forced);
                break;
            case 12:
                format = model.GetFormatImage(device, *file, native, first, choice, false, forced);
                break;
            default:
                format = model.FindTranscodingFormatImage(device, *file, choice, true, forced, false);
                break;
        }
        // Counted before the MIME type is asked for. That call starts again from the same request
        // and might log the same warning, which would spoil the count of one.
        const int warnings = row.warning ? capture.Count(tsm::log::WARNING, row.warning) : 0;
        // Transcoded kinds lie 30 above the plain ones: 10, 11 and 12 become 40, 41 and 42.
        // Thumbnails have a single number and stay at 13.
        const int transcodedKind = row.kind == 13 ? 13 : row.kind + 30;
        const std::string folder =
            native ? "-" : CDevices::GetFolderName(device, *file, transcodedKind, format, choice, true);
        CDBForcedFile again = request;
        const std::string mime =
            model.GetMimeForRequest(device, *file, native ? row.kind : transcodedKind, again, true);
        // The audio search returns its only stream in the first slot, yet it belongs in the audio
        // place of the pair. Without the swap the native mp3 row would read "#0 -" instead of "-
        // #0".
        const std::string line =
            Describe(*file, format, native, choice,
                     row.kind == 10 ? std::pair<long long, long long>{0, first ? first->ID : 0}
                                    : std::pair<long long, long long>{first ? first->ID : 0, second ? second->ID : 0});
        const std::string rest =
            tsm::str::Format("%s %s %s,%d,%s,%lld", folder.c_str(), mime.c_str(), forced.ContainerID.c_str(),
                             forced.IsRemuxing ? 1 : 0, forced.SubtitleCodecID.c_str(), forced.SubtitleIndex);
        EXPECT_EQ(line, row.choice);
        EXPECT_EQ(rest, row.rest);
        if (row.warning) {
            EXPECT_EQ(warnings, 1);
        }
    }
}

// Only the path in the record is changed, so the streams still fit format ts and the file
// extension is the one thing that can alter the answer. The plain .ts path proves that the record
// does match; the two spellings of ISO prove that letter case makes no difference.
TEST_F(FormatChoiceTest, ADiscImageIsNeverNative) {
    std::unique_ptr<CDBItemFile> file = Library("ts");
    ASSERT_NE(file, nullptr);
    const CDBDevice device = Renderer("0");
    // Starts each search with a fresh choice and request, so that one path's result cannot leak
    // into the next.
    const auto native = [&](const std::string& path) {
        file->Path = path;
        CDevicesFormatChoice choice;
        CDBForcedFile forced;
        CDBStream* video = nullptr;
        CDBStream* audio = nullptr;
        return fixture->FindNativeFormatVideo(device, *file, video, audio, choice, false, forced, true) != nullptr;
    };
    EXPECT_TRUE(native("/media/film.ts"));
    EXPECT_FALSE(native("/media/film.ISO"));
    EXPECT_FALSE(native("/media/film.iso"));
}

// Format mkv_any has encode="0" and is thus no transcoding target, though its codecs could encode.
// The same request is made twice: with the any-format flag it is granted, without it the search
// warns, drops the format ID and settles on the default ts.
TEST_F(FormatChoiceTest, FormatsThatAreNoTargetOnlyWithTheAnyFormatFlag) {
    std::unique_ptr<CDBItemFile> file = Library("mp4");
    ASSERT_NE(file, nullptr);
    const CDBDevice device = Renderer("0");
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    forced.ContainerID = "mkv_any";
    // The first true after the request is the any-format flag; the second search below passes
    // false there and is otherwise the same.
    const CDevicesFormat* format =
        fixture->FindTranscodingFormatVideo(device, *file, choice, forced, true, true, false);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->id, "mkv_any");
    // The file's H.264 stream fits h264_enc, so it is copied even into a format that is no regular
    // target.
    EXPECT_TRUE(choice.Video.Copy);

    Capture capture;
    CDevicesFormatChoice again;
    // Reset because the first search was free to write into the request; the second must begin
    // with nothing but the format ID.
    forced = CDBForcedFile();
    forced.ContainerID = "mkv_any";
    format = fixture->FindTranscodingFormatVideo(device, *file, again, forced, false, true, false);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->id, "ts");
    // The unknown ID must be gone from the request afterwards, not just ignored, or later steps
    // working with the same request would look for it again.
    EXPECT_EQ(forced.ContainerID, "");
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "Unable to find transcoding format for: mkv_any, so trying again"), 1);
}

TEST_F(FormatChoiceTest, ASearchThatFindsNothingLeavesTheChoiceNew) {
    std::unique_ptr<CDBItemFile> video = Library("forced.mkv");
    std::unique_ptr<CDBItemFile> song = Library("mp3");
    ASSERT_TRUE(video && song);
    const CDBDevice device = Renderer("open");
    // New does not mean zero throughout: the two stream indexes and the pixel format start at -1.
    // A search that cleared them to 0 would name a real stream position and is caught here.
    const auto isNew = [](const CDevicesFormatChoice& c) {
        const CDevicesFormatChoice empty;
        return c.Video.Codec == empty.Video.Codec && c.Video.Bitrate == 0 && c.Video.Framerate == 0 &&
               c.Video.StreamID == 0 && c.Video.StreamIndex == -1 && c.Audio.Codec.empty() && c.Audio.Bitrate == 0 &&
               c.Audio.StreamID == 0 && c.Audio.StreamIndex == -1 && c.Image.Codec.empty() &&
               c.Image.PixelFormat == -1 && c.Subtitle.Codec.empty() && c.Subtitle.ID == 0;
    };
    CDevicesFormatChoice choice;
    CDBStream* slot = nullptr;
    CDBForcedFile forced;
    // The audio search gets a video file whose sound is AAC, while "open" lists only mp3 for
    // music. The picture search then gets a song. Both use the same choice, so anything either one
    // leaves behind makes the check below fail.
    EXPECT_EQ(fixture->FindNativeFormatAudio(device, *video, slot, choice, forced), nullptr);
    EXPECT_EQ(fixture->FindNativeFormatImage(device, *song, slot, choice), nullptr);
    EXPECT_TRUE(isNew(choice));
    // A stream in the slot is therefore no sign of success; callers have to look at the returned
    // format.
    EXPECT_NE(slot, nullptr) << "the stream compared is still named";
}

// Works on a bare record with made-up IDs, since the decision needs only the renderer, the IDs and
// the subtitle table. The results have distinct meanings: above 0 is the subtitle to burn, 0 means
// there is nothing to burn, and a negative value means burning is off.
TEST_F(FormatChoiceTest, SubtitleToBurnIn) {
    CDBItemFile file;
    file.ID = 40;
    CDBDevice device = Renderer("open");  // takes no subtitle files
    device.ID = 9;
    EXPECT_EQ(fixture->GetBurnSubtitlesID(device, file, true), -1) << "burning is off";
    device.SubtitlesBurn = true;
    EXPECT_EQ(fixture->GetBurnSubtitlesID(device, file, true), 0) << "no subtitles";

    subtitles->files[40] = {{3, 0x40, "fre"}, {4, 0x1, "GER"}, {5, 0x1, "eng"}};
    EXPECT_EQ(fixture->GetBurnSubtitlesID(device, file, true), 3) << "none in a language: the first";
    // The leading comma makes an empty first language, which must not match anything, and no
    // subtitle is Italian. English comes next and wins with ID 5, although the German one stands
    // earlier in the file's list.
    device.SubtitlesLanguage = ",ita,eng,ger";
    EXPECT_EQ(fixture->GetBurnSubtitlesID(device, file, true), 5) << "the languages in their order";
    // The entry says "GER", so ID 4 is found only if letter case is ignored.
    device.SubtitlesLanguage = "ger";
    EXPECT_EQ(fixture->GetBurnSubtitlesID(device, file, true), 4);

    Capture capture;
    // The stored choice beats the language: "ger" is still set and would give 4.
    subtitles->chosen[{40, 9}] = 3;
    EXPECT_EQ(fixture->GetBurnSubtitlesID(device, file, true), 3);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Burned subtitles override found for file: 40, device: 9 (3)"), 1);
    subtitles->chosen[{40, 9}] = -1;
    EXPECT_EQ(fixture->GetBurnSubtitlesID(device, file, true), -1);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Burned subtitles disabled for file: 40, device: 9"), 1);
    // The entry for device 9 is still -1, so a result of -2 shows that the choice for every
    // renderer is looked at before the one for a single device.
    subtitles->chosen[{40, 0}] = -2;
    EXPECT_EQ(fixture->GetBurnSubtitlesID(device, file, true), -2);
    // Two, because this shorter text is also the beginning of the message for device 9 logged just
    // before.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Burned subtitles disabled for file: 40"), 2);

    // A renderer that shows one of the files itself needs nothing burnt.
    subtitles->chosen.clear();
    CDBDevice strict = Renderer("0");  // takes SRT files
    strict.SubtitlesBurn = true;
    // Subtitles 4 and 5 have type 0x1, which this renderer's SRT setting covers. One such file is
    // enough for the answer 0; the 0x40 entry at the front does not change that.
    EXPECT_EQ(fixture->GetBurnSubtitlesID(strict, file, true), 0);
    // Entry 6 has the covered bit 0x1 together with 0x40, which is not covered. Matching a single
    // bit would wrongly count it as shown by the renderer and give 0; as it is, the first entry,
    // 3, has to be burned.
    subtitles->files[40] = {{3, 0x40, "fre"}, {6, 0x1 | 0x40, "eng"}};
    EXPECT_EQ(fixture->GetBurnSubtitlesID(strict, file, true), 3) << "every type bit must be taken";
}

TEST_F(FormatChoiceTest, MimeTypeOfEachKindOfRequest) {
    std::unique_ptr<CDBItemFile> video = Library("mp4");
    std::unique_ptr<CDBItemFile> song = Library("flac");
    std::unique_ptr<CDBItemFile> picture = Library("jpg");
    ASSERT_TRUE(video && song && picture);
    const CDBDevice device = Renderer("0");
    // Kinds 10 to 12 and 60 give the type of the file as stored, 40 to 42 that of the transcoding
    // result. So the same song is audio/x-flac as 10 and audio/L16 as 40, by way of the preference
    // from flac to lpcm. The pointers are borrowed from the records above.
    const struct {
        CDBItemFile* file;
        int kind;
        const char* mime;
    } cases[] = {
        {video.get(), 11, "video/mp4"},    {video.get(), 60, "video/mp4"},    {video.get(), 41, "video/mpeg"},
        {song.get(), 10, "audio/x-flac"},  {song.get(), 40, "audio/L16"},     {picture.get(), 12, "image/jpeg"},
        {picture.get(), 42, "image/jpeg"}, {picture.get(), 13, "image/jpeg"},
    };
    for (const auto& c : cases) {
        CDBForcedFile forced;
        EXPECT_EQ(fixture->GetMimeForRequest(device, *c.file, c.kind, forced, true), c.mime) << c.kind;
    }

    // An unknown kind is logged but still answered, first from the file's container and, if the
    // definitions do not list that either, with the general application/octet-stream. The caller
    // gets a type in both cases.
    Capture capture;
    CDBForcedFile forced;
    EXPECT_EQ(fixture->GetMimeForRequest(device, *video, 14, forced, true), "video/mp4") << "the container's type";
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unknown file type: 14"), 1);
    // Changed in the record only, to a name that the MimeTypes list does not have.
    video->Container = "unlisted";
    EXPECT_EQ(fixture->GetMimeForRequest(device, *video, 14, forced, true), "application/octet-stream");
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Mime type not found for container: unlisted"), 1);
}

TEST_F(FormatChoiceTest, ProfileNamesAndFormatListsOfADefinition) {
    const CDBDevice device = Renderer("shipped");  // PAL, then NTSC
    const auto* formats = shipped->GetDeviceFormats(11, "0");
    ASSERT_NE(formats, nullptr);
    const CDevicesFormat* ps = nullptr;
    const CDevicesFormat* ts = nullptr;
    // The lists belong to the model, so the pointers picked out here hold as long as it does. If
    // either format is missing from the shipped definition, the pointer stays null and the
    // assertion below stops the test.
    for (const auto& format : *formats) {
        if (format->id == "ps_mpeg2") ps = format.get();
        if (format->id == "ts_h264") ts = format.get();
    }
    ASSERT_TRUE(ps && ts);
    // The renderer has PAL as system 1 and NTSC as system 2, in that order, so for ps_mpeg2 system
    // 2 gives index 1 and system 1 gives index 0. The values 0 and 3 name neither and fall back to
    // 0. For ts_h264 even system 2 gives 0, so the index depends on the format as well as on the
    // system.
    const struct {
        const CDevicesFormat* format;
        int system, index;
    } cases[] = {{ps, 2, 1}, {ps, 1, 0}, {ps, 0, 0}, {ps, 3, 0}, {ts, 2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CDevices::GetDlnaProfileIndex(device, c.system, *c.format), c.index) << c.format->id << c.system;

    // Thumbnails have no list of their own; their formats, such as jpeg_tn, stand in the picture
    // list for kind 12.
    EXPECT_EQ(shipped->GetDeviceFormats(13, "0"), nullptr);
    Capture capture;
    // Compares pointers: an unknown definition has to yield the very list of "0", not a similar
    // one, and log the miss.
    EXPECT_EQ(shipped->GetDeviceFormats(12, "no-such-renderer"), shipped->GetDeviceFormats(12, "0"));
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Device definition not found: no-such-renderer"), 1);
    const auto* videoCodecs = shipped->GetVideoFormatVideoCodecs("0", "ts_h264");
    const auto* audioCodecs = shipped->GetVideoFormatAudioCodecs("0", "ts_h264");
    ASSERT_TRUE(videoCodecs && audioCodecs);
    EXPECT_EQ(videoCodecs->front()->id, "h264_hd");
    EXPECT_EQ(audioCodecs->front()->id, "ac3_enc");
    ASSERT_NE(shipped->GetAudioFormatAudioCodecs("0", "lpcm"), nullptr);
    EXPECT_EQ(shipped->GetAudioFormatAudioCodecs("0", "lpcm")->front()->codec, "pcm_s16be");
    ASSERT_NE(shipped->GetImageFormatImageCodecs("0", "jpeg_tn"), nullptr);
    EXPECT_EQ(shipped->GetImageFormatImageCodecs("0", "jpeg_tn")->front()->width, 160);
    // The name exists in this definition, but among the music formats. The lookup stays within the
    // kind it is asked for and must not find it.
    EXPECT_EQ(shipped->GetVideoFormatVideoCodecs("0", "lpcm"), nullptr) << "an audio format is no video format";
    EXPECT_EQ(shipped->GetImageFormatImageCodecs("0", "gone"), nullptr);
}

// Counts the reads of the subtitle source. The table is empty, so a search has to make both kinds
// of read before it knows that there is nothing to burn, and each extra search would show up as
// more reads.
TEST_F(FormatChoiceTest, TheLibraryIsAskedForASubtitleToBurnOncePerChoice) {
    std::unique_ptr<CDBItemFile> file = Library("mp4");
    ASSERT_NE(file, nullptr);
    CDBDevice device = Renderer("open");  // takes the file only transcoded
    device.SubtitlesBurn = true;
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    CDBStream* video = nullptr;
    CDBStream* audio = nullptr;
    // Starts as true so that the false expected below can come only from the call.
    bool native = true;
    const CDevicesFormat* format = fixture->GetFormatVideo(device, *file, native, video, audio, choice, forced, true);
    ASSERT_NE(format, nullptr);
    EXPECT_FALSE(native);
    // GetFormatVideo runs the native search, fails and goes on to the transcoding search. The
    // second one has to reuse the answer of the first, even when that answer is "nothing to burn";
    // asking again would raise the count above 2.
    EXPECT_EQ(subtitles->reads, 2) << "the choice for every renderer and the file's subtitles, by the native search";
    subtitles->reads = 0;
    // A new choice and a new request, so that no answer from the first search can be carried over.
    // The count of 2 then shows that a transcoding search started directly does its own reads
    // instead of relying on a native search before it.
    CDevicesFormatChoice again;
    CDBForcedFile request;
    fixture->FindTranscodingFormatVideo(device, *file, again, request, false, true, false);
    EXPECT_EQ(subtitles->reads, 2) << "a transcoding search of its own looks for itself";
}

}  // namespace
