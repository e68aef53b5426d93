// Reading the device file: its faults (what each costs and says), its value
// syntaxes and the model's lookups, on small files written per case.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/Devices/Devices.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::log::Capture;

namespace {

// A small well-formed file; each case edits it. "<!--X-->" marks where cases add entries.
const std::string kBase = R"(<TSM>
 <Version>7</Version>
 <Transcoders>
  <Transcoder ID="ffmpeg" default="1"><Command>?EXEPATH/ffmpeg ?INPATH ?PARAMS ?OUTPATH</Command></Transcoder>
  <!--T-->
 </Transcoders>
 <MimeTypes><Set mime="video/mpeg" format="mpegts"/><Set mime="image/jpeg" format="jpeg"/><!--M--></MimeTypes>
 <FileExtensions><Set format="mpegts" extension="ts"/><Set format="jpeg" extension="jpg"/><!--E--></FileExtensions>
 <Formats>
  <Video><Codec id="v1" codec="h264"/><Codec id="venc" codec="h264" encode="1"/><!--V--></Video>
  <Audio><Codec id="a1" codec="ac3"/><!--A--></Audio>
  <Image><Codec id="i1" codec="jpeg"/><!--I--></Image>
 </Formats>
 <Devices>
  <Device ID="0"><Description manufacturer="Generic"/></Device>
  <!--D-->
 </Devices>
</TSM>)";

// Replaces only the first occurrence. A missing "from" fails the test with the text it looked for
// and returns the file unedited, so a mark lost from kBase can't leave a case silently testing the
// plain base. The text is taken by value, which keeps kBase intact and lets calls be nested.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The base file with text added at a mark ('T', 'M', 'E', 'V', 'A', 'I' or 'D').
std::string With(char mark, const std::string& text) { return Edit(kBase, std::string("<!--") + mark + "-->", text); }

// GoogleTest builds a new fixture for each test, so the folder and the log capture are fresh every
// time. Within one test each Load overwrites the same file while captured lines add up, so loops
// that expect exactly one line clear the log between cases.
class DevicesFileTest : public ::testing::Test {
protected:
    // The inner block closes the stream before the constructor opens the path. Without it the text
    // could still sit in the stream's buffer and CDevices would read an empty or cut file.
    std::unique_ptr<CDevices> Load(const std::string& text) {
        {
            // Binary mode writes the bytes as given, which the byte order mark case relies on, and
            // truncation stops the tail of a longer earlier case from surviving.
            std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
            out << text;
        }
        return std::make_unique<CDevices>(false, Path());
    }
    std::string Path() const { return dir.File("TesmarinDevices.tsmx"); }
    // Keeps the order of GetDevices(), so one comparison checks both which devices were kept and
    // how they are ordered.
    std::vector<std::string> Ids(const CDevices& devices) const {
        std::vector<std::string> ids;
        for (const auto& device : devices.GetDevices()) ids.push_back(device->ID);
        return ids;
    }

    tsm::test::TempDir dir;
    Capture log;
};

// Duplicate codec ids in a definition group and duplicate device ids belong here, not among the
// faults that skip one entry. The last two cases differ in what is left: removing the only device
// leaves none, while renaming it to 1 leaves a device but no definition 0, and each has its own
// message.
TEST_F(DevicesFileTest, FaultsThatFailTheWholeLoad) {
    // The missing-section cases rename both the start and the end tag, which keeps the XML well
    // formed. Changing one tag alone would produce a corrupt file and never reach the check for
    // the required element.
    struct Case {
        // "what" names the case in a failure, "text" is the whole file, and "line" is the part of
        // the severe message to look for; the corrupt-file cases stop before the path.
        std::string what, text, line;
    } cases[] = {
        {"empty", "", "Device definitions file is corrupt: "},
        {"three bytes", "<a>", "Device definitions file is corrupt: "},
        {"not XML", "TSM devices", "Device definitions file is corrupt: "},
        {"document type", "<!DOCTYPE TSM><TSM/>", "Device definitions file is corrupt: "},
        {"no TSM", Edit(Edit(kBase, "<TSM>", "<TSN>"), "</TSM>", "</TSN>"), "Required element missing: TSM"},
        {"no Version", Edit(kBase, "<Version>7</Version>", ""), "Required element missing: Version"},
        {"no Transcoders", Edit(Edit(kBase, "<Transcoders>", "<X>"), "</Transcoders>", "</X>"),
         "Required element missing: Transcoders"},
        {"no MimeTypes", Edit(Edit(kBase, "<MimeTypes>", "<X>"), "</MimeTypes>", "</X>"),
         "Required element missing: MimeTypes"},
        {"no FileExtensions", Edit(Edit(kBase, "<FileExtensions>", "<X>"), "</FileExtensions>", "</X>"),
         "Required element missing: FileExtensions"},
        {"no Formats", Edit(Edit(kBase, "<Formats>", "<X>"), "</Formats>", "</X>"),
         "Required element missing: Formats"},
        {"no Devices", Edit(Edit(kBase, "<Devices>", "<X>"), "</Devices>", "</X>"),
         "Required element missing: Devices"},
        {"MIME set without mime", With('M', R"(<Set format="avi"/>)"), "Required attribute missing: mime"},
        {"extension set without extension", With('E', R"(<Set format="avi" extension=""/>)"),
         "Required attribute missing: extension"},
        {"codec id twice in a group", With('V', R"(<Codec id="v1" codec="mpeg2video"/>)"), "Codec id not unique: v1"},
        {"device id twice", With('D', R"(<Device ID="0"><Description manufacturer="Other"/></Device>)"),
         "Device id not unique: 0"},
        {"no device accepted", Edit(kBase, R"(<Device ID="0"><Description manufacturer="Generic"/></Device>)", ""),
         "No device were loaded!"},
        {"no definition 0", Edit(kBase, R"(Device ID="0")", R"(Device ID="1")"), "Default device definition 0 missing"},
    };
    for (const Case& c : cases) {
        // Several cases expect the same message. Without clearing, the second corrupt file would
        // count 2 instead of 1.
        log.Clear();
        auto devices = Load(c.text);
        EXPECT_FALSE(devices->IsLoaded()) << c.what;
        // Exactly one line is wanted, so a fault that is reported twice fails as well as one that
        // is not reported.
        EXPECT_EQ(log.Count(tsm::log::SEVERE, c.line), 1) << c.what;
    }

    log.Clear();
    // Nothing is ever written under this name. An absent file has a message of its own, distinct
    // from the one for a corrupt file.
    CDevices missing(false, dir.File("none.tsmx"));
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Devices definition file does not exist: " + dir.File("none.tsmx")), 1);
}

// Only a regular file is read: a pipe or a folder at the device file's place would
// otherwise hold the program's start until something writes to it.
TEST_F(DevicesFileTest, AnythingButARegularFileIsCorrupt) {
    // Opening a FIFO for reading normally blocks until some process opens it for writing, so a
    // load that simply opened the path would hang here.
    ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
    // The load runs on a thread of its own so that the test can stop waiting for it.
    auto loading = std::async(std::launch::async, [this] { return CDevices(false, Path()).IsLoaded(); });
    // wait_for returns as soon as the load ends, so the full 60 seconds pass only when the load
    // hangs.
    const bool answered = loading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A blocked load has to be released even after the failure is known: get() below waits for the
    // thread, and so does the destructor of a future made by std::async.
    if (!answered) {
        // A writer that opens and closes ends the blocked read, so the test itself ends.
        const int fd = ::open(Path().c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK a write-only open of a FIFO fails at once if no reader has it open, so
        // there may be no descriptor to close.
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(answered) << "the load waited on the pipe";
    EXPECT_FALSE(loading.get());
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Device definitions file is corrupt: " + Path()), 1);

    log.Clear();
    // The FIFO has to go first, because mkdir fails when the name is already taken.
    ASSERT_EQ(::unlink(Path().c_str()), 0);
    ASSERT_EQ(::mkdir(Path().c_str(), 0700), 0);
    EXPECT_FALSE(CDevices(false, Path()).IsLoaded());
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Device definitions file is corrupt: " + Path()), 1);
    ::rmdir(Path().c_str());
}

// Each case puts a faulty device in front of a good one. A fault deep inside, in a format, one of
// its codecs or a preference, costs the whole device and not just that part. In "v1|nope" the
// first id is defined, so a single unknown id in the list is enough.
TEST_F(DevicesFileTest, FaultsThatSkipOneEntryAndLoadTheRest) {
    // It stands after the fault, so finding it shows that reading went on past the rejected
    // device.
    const std::string good = R"(<Device ID="after"><Description manufacturer="Later"/></Device>)";
    auto device = [](const std::string& body) { return R"(<Device ID="bad">)" + body + "</Device>"; };
    // A valid description, so that the fault of the case is the only one in its device.
    const std::string description = R"(<Description manufacturer="M"/>)";
    struct Case {
        std::string what, text, line;
    } cases[] = {
        {"device without ID", With('D', R"(<Device><Description manufacturer="M"/></Device>)" + good),
         "Required attribute missing: ID"},
        {"device without Description", With('D', device("<Video/>") + good), "Required element missing: Description"},
        {"device without manufacturer", With('D', device(R"(<Description model="X"/>)") + good),
         "Required attribute missing: manufacturer"},
        {"format without id",
         With('D', device(description + R"(<Video><Format format="mpegts" encode="1"/></Video>)") + good),
         "Required attribute missing: id"},
        {"format without encode",
         With('D', device(description + R"(<Video><Format id="f" format="mpegts"/></Video>)") + good),
         "Required attribute missing: encode"},
        {"format codec without id",
         With('D',
              device(description + R"(<Video><Format id="f" format="mpegts" encode="1"><Codec/></Format></Video>)") +
                  good),
         "Required attribute missing: id"},
        {"format naming an undefined codec",
         With('D',
              device(description +
                     R"(<Video><Format id="f" format="mpegts" encode="1"><Codec id="v1|nope"/></Format></Video>)") +
                  good),
         "Unknown codec id in format: nope"},
        {"format id twice in a group",
         With('D', device(description + R"(<Audio><Format id="f" format="mpegts" encode="0"/>)"
                                        R"(<Format id="f" format="jpeg" encode="0"/></Audio>)") +
                       good),
         "Format id not unique: f"},
        {"preference without from",
         With('D', device(description + R"(<TranscodingPreference><Set to="f"/></TranscodingPreference>)") + good),
         "Required attribute missing: from"},
    };
    for (const Case& c : cases) {
        log.Clear();
        auto devices = Load(c.text);
        EXPECT_TRUE(devices->IsLoaded()) << c.what;
        // The whole list is compared: a faulty device that was kept would show up as an extra
        // entry, and a load that stopped early would lack "after".
        EXPECT_EQ(Ids(*devices), (std::vector<std::string>{"0", "after"})) << c.what;
        EXPECT_EQ(log.Count(tsm::log::SEVERE, c.line), 1) << c.what;
    }
}

// A transcoder is dropped as a whole when one of its Codec, Format or Additional entries is
// incomplete. The case without ?PARAMS spells the engine "FFmpeg" and still gets as far as the
// command check, so the engine name is accepted in any letter case.
TEST_F(DevicesFileTest, BadTranscodersAndCodecsAreSkippedAndLaterSectionsStillLoad) {
    struct Case {
        std::string what, text, line;
    } cases[] = {
        {"transcoder without ID",
         With('T', R"(<Transcoder><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH</Command></Transcoder>)"),
         "Required attribute missing: ID"},
        {"another engine",
         With('T', R"(<Transcoder ID="x264"><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH</Command></Transcoder>)"),
         "Transcoding engine unknown: x264"},
        {"no Command", With('T', R"(<Transcoder ID="ffmpeg"/>)"), "Required element missing: Command"},
        {"no ?PARAMS",
         With('T', R"(<Transcoder ID="FFmpeg"><Command>?exepath ?inpath ?outpath</Command></Transcoder>)"),
         "Transcoder missing ?PARAMS"},
        {"codec entry without encode",
         With(
             'T',
             R"(<Transcoder ID="ffmpeg"><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH</Command><Codec decode="h264"/></Transcoder>)"),
         "Incorrect codec definition: encode = , decode = h264"},
        {"format entry without decode",
         With(
             'T',
             R"(<Transcoder ID="ffmpeg"><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH</Command><Format encode="dvd"/></Transcoder>)"),
         "Incorrect format definition: encode = dvd, decode = "},
        {"additional entry without text",
         With(
             'T',
             R"(<Transcoder ID="ffmpeg"><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH</Command><Additional id="v1"/></Transcoder>)"),
         "Incorrect codec definition: id = v1, data = "},
        {"codec without codec", With('V', R"(<Codec id="v2"/>)"), "Required attribute missing: codec"},
        {"codec of another system", With('V', R"(<Codec id="v2" codec="h264" system="SECAM"/>)"),
         "Unknown system value: SECAM"},
    };
    for (const Case& c : cases) {
        log.Clear();
        // Every case also gains a MIME entry. Transcoders come before MimeTypes in the file, so
        // finding "after" shows that a bad transcoder did not end the reading.
        auto devices = Load(Edit(c.text, "<!--M-->", R"(<Set mime="video/x-a" format="after"/>)"));
        EXPECT_TRUE(devices->IsLoaded()) << c.what;
        // Only the base file's own transcoder is left, so the faulty one was not kept in part.
        EXPECT_EQ(devices->GetTranscoders().size(), 1u) << c.what;
        // These are v1 and venc of the base file; a rejected v2 would make three.
        EXPECT_EQ(devices->GetVideoCodecs().size(), 2u) << c.what;
        EXPECT_EQ(CDevices::GetMime("after"), "video/x-a") << c.what;
        EXPECT_EQ(log.Count(tsm::log::SEVERE, c.line), 1) << c.what;
    }
}

TEST_F(DevicesFileTest, ByteOrderMarkAndLetterCaseOfNamesDoNotMatter) {
    // Start and end tags change together, since XML itself requires them to match exactly. The
    // edits cover element names and attribute names, not values.
    const std::string text = Edit(Edit(Edit(kBase, "<TSM>", "<tsm>"), "</TSM>", "</tsm>"),
                                  R"(<Device ID="0"><Description manufacturer="Generic"/></Device>)",
                                  R"(<device Id="0"><description MANUFACTURER="Generic"/></device>)");
    // The second round puts the three bytes of the UTF-8 byte order mark in front of the same
    // text.
    for (const std::string& file : {text, "\xEF\xBB\xBF" + text}) {
        auto devices = Load(file);
        ASSERT_TRUE(devices->IsLoaded());
        // This one value depends on the lookup through "Id" and on the name read from
        // "MANUFACTURER".
        EXPECT_EQ(devices->GetDeviceDefinition("0")->DisplayName, "Generic");
        EXPECT_EQ(log.Count(tsm::log::INFO, "Device definitions version: 7"), 1);
        log.Clear();
    }
}

TEST_F(DevicesFileTest, AdvancedValuesAndListsReadAsTheirSyntaxesSay) {
    auto devices = Load(With('D', R"(
      <Device ID="d">
        <Description manufacturer="Maker" model="TV" system="NTSC|SECAM|pal||JAPAN|KOREA|PAL">
          <Details>Some &amp; more</Details>
          <Identity useragent="Agent" xavclient="XAV" model="Model" name="Name" tsm="Ours/1.0"/>
          <Advanced seektime="true" nosoaplimit="2" sizetrick="3" sizetrickaudio="5" statusseconds="91"
                    maxsizev="5000000000" type="SAMSUNG" description="ps3" dlnaci="  -7x"/>
          <Subtitles external="SRT|disable|ASS|VTT"/>
        </Description>
      </Device>
      <Device ID="e"><Description manufacturer="Other"><Advanced statusseconds="90" type="betamax"/>
        <Subtitles external="ASS|disable"/></Description></Device>)"));
    ASSERT_TRUE(devices->IsLoaded());
    const CDevice& d = *devices->GetDeviceDefinition("d");
    // Manufacturer and model are joined by a space. Device "e" has no model and gets "Other" with
    // no space after it.
    EXPECT_EQ(d.DisplayName, "Maker TV");
    EXPECT_EQ(d.Details, "Some & more");
    // NTSC gives 2, the unknown SECAM still takes a place as 0, pal gives 1, the empty item is
    // skipped, and JAPAN and KOREA give 3 and 4. That fills the five places, so the final PAL is
    // dropped with the warning checked below.
    EXPECT_EQ(d.system, (std::array<int, 5>{2, 0, 1, 3, 4}));
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Unknown system in device: SECAM"), 1);
    EXPECT_EQ(log.Count(tsm::log::WARNING, "Systems past the fifth ignored in device: d"), 1);
    EXPECT_EQ(d.tsm, "Ours/1.0");
    EXPECT_FALSE(d.seektime);  // the word true is not a number
    // The attribute is "2": a number other than 1 also switches the flag on.
    EXPECT_TRUE(d.nosoaplimit);
    // sizetrick="3" sets video and image alike, while audio takes 5 from its own attribute.
    EXPECT_EQ(d.sizetrickvideo, 3);
    EXPECT_EQ(d.sizetrickaudio, 5);
    EXPECT_EQ(d.sizetrickimage, 3);
    // The file says 91, which is not accepted and becomes 5. Device "e" says 90 and keeps it, so
    // the two devices test both sides of the upper limit.
    EXPECT_EQ(d.statusseconds, 5);
    // The value does not fit in 32 bits, so reading it through an int would lose part of it.
    EXPECT_EQ(d.maxsizev, 5000000000LL);
    EXPECT_EQ(d.type, 3);
    EXPECT_EQ(d.description, 5);
    // Leading blanks are skipped, the sign is read, and the "x" after the digits is ignored.
    EXPECT_EQ(d.dlnaci, -7);
    EXPECT_EQ(d.external, 0x10040u);
    // An unknown subtitle name costs one log line, not the device.
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Unknown subtitle type in device: VTT"), 1);
    // Defaults of what the file leaves out.
    EXPECT_TRUE(d.dlnapi);
    EXPECT_EQ(d.waitbytes, 192000);
    EXPECT_EQ(d.VideoClass, "object.item.videoItem");

    const CDevice& e = *devices->GetDeviceDefinition("e");
    EXPECT_EQ(e.DisplayName, "Other");
    EXPECT_EQ(e.statusseconds, 90);
    // An unknown type name falls back to 0, whereas SAMSUNG above gives 3.
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.external, 0x10000u);
}

TEST_F(DevicesFileTest, CodecDefinitionsAndTheCopiesFormatsHold) {
    auto devices = Load(Edit(With('V', R"(
        <Codec id="x" codec="H264" encode="1"><Framerate>23.976|25|0|x|-3</Framerate>
          <Bitrate min="100" def="2000">0|5000|abc|7000</Bitrate><Dimensions width="1280" height="720"/>
          <tags def="avc1">avc1|H264||x</tags></Codec>
        <Codec id="y" codec="mpeg4" level="3" system="pal"/>)"),
                             "<!--I-->", R"(<Codec id="p" codec="png"><PixelFormats>YUV420P|rgb24|yuv444p</PixelFormats>
          <Dimensions width="160" minwidth="16" exact="1" background="0xFF00ff"/></Codec>)") +
                        "");
    ASSERT_TRUE(devices->IsLoaded());
    // Index 2, because v1 and venc of the base file come before the added codecs.
    const auto& x = *devices->GetVideoCodecs()[2];
    // Rates are held in thousandths, so 23.976 becomes 23976 and 25 becomes 25000. The zero, the
    // word and the negative entry are left out.
    EXPECT_EQ(x.Framerate, (std::vector<int>{23976, 25000}));
    // The same rule holds for bit rates, without scaling: 0 and "abc" are left out of the list.
    EXPECT_EQ(x.Bitrate, (std::vector<int>{5000, 7000}));
    EXPECT_EQ(x.BitrateMin, 100);
    EXPECT_EQ(x.BitrateDefault, 2000);
    EXPECT_EQ(x.level, 41);  // an encodable h264 without its own level and profile
    EXPECT_EQ(x.profile, 77);
    // The empty item between the bars gives no tag, and letter case makes no difference to the
    // numbers. TagDefault, by contrast, keeps the text as the file has it.
    EXPECT_EQ(x.tags, (std::vector<uint32_t>{CDevices::FourCCTag("AVC1"), CDevices::FourCCTag("h264"),
                                             CDevices::FourCCTag("X")}));
    EXPECT_EQ(x.TagDefault, "avc1");
    const auto& y = *devices->GetVideoCodecs()[3];
    EXPECT_EQ(y.level, 3);
    EXPECT_EQ(y.profile, 0);
    EXPECT_EQ(y.system, 1);
    const auto& p = *devices->GetImageCodecs()[1];
    // Three names give four numbers, so this list must not be matched to the names in the file by
    // position.
    EXPECT_EQ(p.PixelFormats, (std::vector<int>{12, 0, 14, 5}));
    EXPECT_EQ(p.minwidth, 16);
    EXPECT_TRUE(p.exact);
    EXPECT_EQ(p.background, 0xFF00FFu);

    // One Codec element naming a video and an audio definition; copies are whole and separate.
    devices = Load(Edit(With('D', R"(<Device ID="d"><Description manufacturer="M"/><Video>
          <Format id="f" format="mpegts" encode="1"><Codec id="v1|a1" minlevel="30" encode="1"/><Codec id="v1"/></Format>
        </Video></Device>)"),
                        "<!--A-->", R"(<Codec id="v1" codec="mp3"/>)"));
    // Ids must be unique only within a group, so an audio "v1" beside the video one is no fault.
    // The CDevices that x, y and p were taken from was destroyed by the assignment above, so they
    // must not be used from here on.
    ASSERT_TRUE(devices->IsLoaded()) << "one id in two groups";
    const CDevicesFormat& f = *devices->GetDeviceDefinition("d")->VideoFormats[0];
    // "v1" is found among the video definitions before the audio one of that id.
    ASSERT_EQ(f.VideoCodecs.size(), 2u);
    // "v1|a1" gives one video and one audio copy, and the second Codec element adds another video
    // copy: two and one in all.
    ASSERT_EQ(f.AudioCodecs.size(), 1u);
    EXPECT_EQ(f.AudioCodecs[0]->id, "a1");
    EXPECT_TRUE(f.AudioCodecs[0]->encode);
    // The attributes of a format's Codec element go to the copies it makes. The first v1 gets
    // minlevel 30 and encode, and the second, made by a bare element, keeps the definition's
    // values.
    EXPECT_EQ(f.VideoCodecs[0]->minlevel, 30);
    EXPECT_TRUE(f.VideoCodecs[0]->encode);
    EXPECT_EQ(f.VideoCodecs[1]->minlevel, 0);
    EXPECT_FALSE(f.VideoCodecs[1]->encode);
    // The shared definition stays as the file defined it; if formats held it directly, one
    // format's encode would leak into the others.
    EXPECT_FALSE(devices->GetVideoCodecs()[0]->encode);
    EXPECT_EQ(f.mime, "video/mpeg");
}

TEST_F(DevicesFileTest, FormatsMimeTypesAndTheDefaultAndThumbnailRules) {
    // Only the id and the extra attributes vary; each format made here uses the mpegts container,
    // which the base file's tables know.
    auto format = [](const std::string& id, const std::string& attributes) {
        return R"(<Format id=")" + id + R"(" format="mpegts" )" + attributes + "/>";
    };
    auto devices =
        Load(With('D', R"(<Device ID="abc"><Description manufacturer="M"/><Video>)" + format("A", R"(encode="1")") +
                           format("B", R"(encode="1" default="1")") + format("C", R"(encode="1" default="1")") +
                           format("D", R"(encode="1")") + R"(</Video><Audio>)" + format("A", R"(encode="1")") +
                           R"(<Format id="x" format="no-such" encode="1" dlna="A|B|C|D|E|F"/></Audio><Image>)" +
                           format("t1", R"(encode="0" special="thumbnail")") +
                           format("t2", R"(encode="0" special="THUMBNAIL")") + R"(</Image></Device>
        <Device ID="none"><Description manufacturer="M"/><Video>)" +
                           format("A", R"(encode="0" default="1")") + R"(</Video></Device>)"));
    ASSERT_TRUE(devices->IsLoaded());
    const CDevice& d = *devices->GetDeviceDefinition("abc");
    // B and C are both marked as default, and the later one wins.
    EXPECT_EQ(d.DefaultVideoFormat->id, "C");
    // No audio format is marked, so the first one with encode="1" is taken, ahead of x.
    EXPECT_EQ(d.DefaultAudioFormat->id, "A");
    // The last thumbnail wins here too, and its value may be in any letter case.
    EXPECT_EQ(d.ThumbnailFormat->id, "t2");
    // Both image formats have encode="0", so there is nothing to choose and callers must expect a
    // null default.
    EXPECT_EQ(d.DefaultImageFormat, nullptr);
    // A default mark does not count on a format that has encode="0".
    EXPECT_EQ(devices->GetDeviceDefinition("none")->DefaultVideoFormat, nullptr);
    const CDevicesFormat& x = *d.AudioFormats[1];
    // A container missing from both tables does not reject the format: it stays with a general
    // MIME type and one severe line for each table.
    EXPECT_EQ(x.mime, "application/octet-stream");
    EXPECT_EQ(x.dlna, (std::array<std::string, 5>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Mime type not found for container: no-such"), 1);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "File extension not found for container: no-such"), 1);
    EXPECT_EQ(log.Count(tsm::log::WARNING, "DLNA names past the fifth ignored in format: x"), 1);
}

TEST_F(DevicesFileTest, DefinitionAndTranscoderLookups) {
    auto devices = Load(With('T', R"(<Transcoder ID="ffmpeg"><Command>?EXEPATH ?INPATH ?PARAMS ?OUTPATH 2</Command>
        <Codec decode="h264" encode="libx264"/><Codec decode="h264" encode="h264_vaapi"/></Transcoder>)"));
    ASSERT_TRUE(devices->IsLoaded());
    CDevice* zero = devices->GetDeviceDefinition("0");
    // Stops here on null, since the comparisons below would otherwise pass with null on both
    // sides.
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(devices->GetDeviceDefinition(""), zero);
    // An empty ID is an ordinary request for definition 0 and logs nothing. This has to be checked
    // before the next lookup, which returns the same device but logs the unknown ID.
    EXPECT_EQ(log.Count(tsm::log::SEVERE), 0);
    EXPECT_EQ(devices->GetDeviceDefinition("missing"), zero);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Device definition not found: missing"), 1);

    // Both transcoders of one ID stay; a lookup by it finds the later, none named finds the default.
    ASSERT_EQ(devices->GetTranscoders().size(), 2u);
    EXPECT_EQ(devices->GetTranscoder("ffmpeg"), devices->GetTranscoders()[1].get());
    // Two Codec entries decode h264, and the later one replaces the earlier.
    EXPECT_EQ(devices->GetTranscoder("ffmpeg")->Codec.at("h264"), "h264_vaapi");
    EXPECT_EQ(devices->GetTranscoder(""), devices->GetTranscoders()[0].get());
    // An unknown ID also ends at the default transcoder, not at null.
    EXPECT_EQ(devices->GetTranscoder("vlc"), devices->GetTranscoders()[0].get());
    devices = Load(Edit(kBase, R"(default="1")", ""));
    // With no transcoder marked as default there is nothing to fall back on, so callers have to
    // handle null.
    EXPECT_EQ(devices->GetTranscoder(""), nullptr);
}

TEST_F(DevicesFileTest, ContainerTablesAndCodecTags) {
    auto devices = Load(kBase);
    ASSERT_TRUE(devices->IsLoaded());
    EXPECT_EQ(CDevices::GetMime("mpegts"), "video/mpeg");
    EXPECT_EQ(CDevices::GetFileExtension("jpeg"), "jpg");
    log.Clear();
    EXPECT_EQ(CDevices::GetMime("MPEGTS"), "application/octet-stream");  // keys are exact
    // Unlike the MIME lookup, which has a general type to fall back on, an unknown container gives
    // an empty extension.
    EXPECT_EQ(CDevices::GetFileExtension("unknown"), "");
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Mime type not found for container: MPEGTS"), 1);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "File extension not found for container: unknown"), 1);

    // The first character goes into the lowest byte and letters are made upper case: "xvid" gives
    // 0x44495658.
    EXPECT_EQ(CDevices::FourCCTag("xvid"), static_cast<uint32_t>('X' | 'V' << 8 | 'I' << 16 | 'D' << 24));
    EXPECT_EQ(CDevices::FourCCTag("xvid"), CDevices::FourCCTag("XVID"));
    // Characters after the fourth are ignored.
    EXPECT_EQ(CDevices::FourCCTag("mp4vextra"), CDevices::FourCCTag("MP4V"));
    // A shorter name leaves the upper bytes zero: "ab" gives 0x4241.
    EXPECT_EQ(CDevices::FourCCTag("ab"), static_cast<uint32_t>('A' | 'B' << 8));
    log.Clear();
    EXPECT_EQ(CDevices::FourCCTag(""), 0u);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Unrecognized tag: "), 1);
}

// "(unclosed" lacks its closing bracket and "[z-a]" is a range written backwards, so neither
// compiles as a regular expression. The device still loads; only its patterns are lost.
TEST_F(DevicesFileTest, APatternThatDoesNotCompileIsLoggedWithItsDefinitionAndNeverMatches) {
    auto devices = Load(With('D', R"(<Device ID="broken"><Description manufacturer="M">
        <Identity useragent="(unclosed" model="[z-a]"/></Description></Device>
      <Device ID="next"><Description manufacturer="N"><Identity useragent="unclosed"/></Description></Device>)"));
    ASSERT_TRUE(devices->IsLoaded());
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Failed to put_Pattern: (unclosed (device broken"), 1);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Failed to put_Pattern: [z-a] (device broken"), 1);
    // The agent text equals the broken pattern itself, yet the answer is the next device, whose
    // pattern "unclosed" is found inside the text without covering all of it.
    EXPECT_EQ(devices->GetDeviceUAXAVServer("(unclosed", "", ""), "next");
    // No other device has a model pattern, so the answer falls back to definition 0.
    EXPECT_EQ(devices->GetDeviceModelName("[z-a]", ""), "0");
}

}  // namespace
