// Media requests from a peer namespace, made with curl on files made by ffmpeg:
// byte ranges as each renderer family expects them, HEAD, the DLNA and Samsung
// headers, and what is refused.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <thread>
#include <tuple>

#include "MediaServingFixture.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Companions/ThreadProcessSubtitlesExternal.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/MediaServerDevices.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

class MediaServingTest : public MediaServingFixture {
protected:
    // A video of 100 seconds and 1000000 bytes (the clip, then filler) in the
    // library: times map to bytes in proportion. Its id, 0 when it could not be added.
    long long AddHundredSecondFile(std::string& bytes) {
        bytes = m_ClipBytes;
        bytes.resize(1000000, '\0');
        for (size_t i = m_ClipBytes.size(); i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        const std::string fixture = m_Data.Path() + "long.mkv";
        std::ofstream(fixture, std::ios::binary) << bytes;
        const long long file = Add(fixture, "long.mkv", m_DB->GetFolderIDBySubtype(1));
        tsm::db::Statement update(m_DB->GetConnection(),
                                  "UPDATE Files SET Duration=100000000, FileSize=1000000 WHERE ID=?1");
        update.BindInt64(1, file);
        return file > 0 && update.StepDone() ? file : 0;
    }

    // Sixteen requests from each source address (its whole share), the asks in turn,
    // on sockets that take in little and are never read.
    void SendStalled(const std::vector<std::string>& sources, const std::vector<std::string>& asks,
                     std::vector<int>& readers) {
        for (const std::string& source : sources) {
            ASSERT_TRUE(m_Peer->AddPeerAddress(source));
            for (int i = 0; i < 16; ++i) {
                const int fd = m_Peer->ConnectFrom(source, m_Peer->LocalAddress(), kPort);
                ASSERT_GE(fd, 0);
                int small = 4096;
                ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                const std::string& ask = asks[readers.size() % asks.size()];
                ASSERT_EQ(::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
                readers.push_back(fd);
            }
        }
    }
};

TEST_F(MediaServingTest, RangesAsEachRendererFamilyExpectsThem) {
    const long long size = static_cast<long long>(m_ClipBytes.size());
    const std::string total = "/" + std::to_string(size);
    const std::string last = std::to_string(size - 1);
    const std::string beyond = std::to_string(size + 200) + "-" + std::to_string(size + 300);
    struct Case {
        std::string agent;
        std::string range;
        int status;
        std::string contentRange;
        std::string contentLength;
        long long first;  // the body is the file from here, -1 for no body
        long long count;
    };
    const std::string all = std::to_string(size);
    const std::vector<Case> cases = {
        {"plainua", "bytes=0-", 206, "bytes 0-" + last + total, all, 0, size},
        {"plainua", "bytes=100-" + all, 206, "bytes 100-" + last + total, std::to_string(size - 100), 100, size - 100},
        {"plainua", "bytes=100-199", 206, "bytes 100-199" + total, "100", 100, 100},
        {"plainua", "bytes=-100", 206, "bytes " + std::to_string(size - 100) + "-" + last + total, "100", size - 100,
         100},
        {"plainua", "bytes=" + beyond, 416, "bytes */" + all, "0", -1, 0},
        {"plainua", "bytes=500-400", 416, "bytes */" + all, "0", -1, 0},
        {"plainua", "bytes=0-10,20-30", 416, "bytes */" + all, "0", -1, 0},
        {"plainua", "items=0-10", 400, "<none>", "0", -1, 0},
        // These families take a 206 with the range they may have, and then the file.
        {"recivaua", "bytes=500-400", 206, "bytes 0-400" + total, "<none>", 0, size},
        {"vizioua", "bytes=500-400", 206, "bytes 0-400" + total, "<none>", 0, size},
        {"revoua", "bytes=500-400", 206, "bytes 0-400" + total, "0", -1, 0},
        // lg goes on with a range it cannot have as if it were met, from the start...
        {"lgua", "bytes=" + beyond, 206, "bytes 0-" + last + total, all, 0, size},
        // ...but a start beyond the end would give a negative length.
        {"lgua", "bytes=500-400", 416, "bytes 0-400" + total, "0", -1, 0},
        {"sonyua", "bytes=0-499", 206, "bytes 0-499" + total, "500", 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent + " " + c.range);
        const Reply reply = Request(Id(m_Clip, 11), c.agent, {"-H", "Range: " + c.range});
        EXPECT_EQ(reply.status, c.status) << reply.statusLine << reply.output;
        EXPECT_EQ(reply.Field("Content-Range"), c.contentRange);
        EXPECT_EQ(reply.Field("Content-Length"), c.contentLength);
        if (c.first < 0) {
            EXPECT_TRUE(reply.body.empty()) << reply.body.size();
        } else {
            EXPECT_TRUE(reply.body == m_ClipBytes.substr(static_cast<size_t>(c.first), static_cast<size_t>(c.count)))
                << reply.body.size();
        }
        // A refusal ends the headers: nothing after the range step is sent.
        if (c.status >= 400) {
            EXPECT_EQ(reply.Field("Accept-Ranges"), "<none>");
        }
    }

    // The connection stays usable after a refusal: the next request on it gets the whole file.
    UseRenderer("plainua");
    const std::string second = m_Data.Path() + "reuse.body";
    const std::vector<std::string> each = {"-s", "-A", "plainua", "-w", "%{http_code} %{num_connects}\n"};
    std::vector<std::string> curl = {"curl", "--max-time", "20"};
    curl.insert(curl.end(), each.begin(), each.end());
    curl.insert(curl.end(), {"-H", "Range: bytes=" + beyond, "-o", "/dev/null", Url(Id(m_Clip, 11)), "--next"});
    curl.insert(curl.end(), each.begin(), each.end());
    curl.insert(curl.end(), {"-o", second, Url(Id(m_Clip, 11))});
    const ProcessResult run = RunProcess(m_Peer->Exec(curl), 30000);
    EXPECT_EQ(run.output, "416 1\n200 0\n");
    EXPECT_TRUE(ReadAll(second) == m_ClipBytes);
}

TEST_F(MediaServingTest, TimeSeek) {
    std::string bytes;
    const long long file = AddHundredSecondFile(bytes);
    ASSERT_GT(file, 0);

    struct Case {
        std::string agent;
        std::string npt;
        int status;
        std::string timeSeek;   // "TimeSeekRange.DLNA.ORG"
        std::string seekRange;  // "X-Seek-Range"
        std::string available;  // "X-AvailableSeekRange"
        std::string length;     // "Content-Length"
        long long first;        // where the body starts in the file
    };
    const std::string seconds = "npt=30.0-99.0/100.0 bytes=300000-999999/1000000";
    const std::string clock = "npt=00:00:30-00:01:39/00:01:40 bytes=300000-999999/1000000";
    const std::string whole = "npt=00:00:00-00:01:39/00:01:40 bytes=0-999999/1000000";
    const std::vector<Case> cases = {
        {"seekua", "npt=30-", 206, seconds, seconds, "1 npt=30.00-100.00", "700000", 300000},
        {"seekua", "npt=0:00:30.000-", 206, clock, clock, "1 npt=30.00-100.00", "700000", 300000},
        {"seekua", "npt=30-60", 206, "npt=30.0-60.0/100.0 bytes=300000-600000/1000000",
         "npt=30.0-60.0/100.0 bytes=300000-600000/1000000", "1 npt=30.00-100.00", "300001", 300000},
        {"seekua", "npt=10.5-", 206, "npt=10.5-99.0/100.0 bytes=105000-999999/1000000",
         "npt=10.5-99.0/100.0 bytes=105000-999999/1000000", "1 npt=10.50-100.00", "895000", 105000},
        // What is no time moves nothing: no 206, the whole file, reported from its start.
        {"seekua", "npt=abc", 200, whole, whole, "1 npt=0.00-100.00", "1000000", 0},
        {"seekua", "npt=nan-", 200, whole, whole, "1 npt=0.00-100.00", "1000000", 0},
        {"seekua", "npt=-5-", 200, whole, whole, "1 npt=0.00-100.00", "1000000", 0},
        {"seekua", "npt=inf-", 200, whole, whole, "1 npt=0.00-100.00", "1000000", 0},
        {"noexttsua", "npt=30-", 206, "<none>", "<none>", "<none>", "700000", 300000},
        {"nobytesua", "npt=30-", 206, "npt=30.0-99.0/100.0", "npt=30.0-99.0/100.0", "1 npt=30.00-100.00", "<none>",
         300000},
        // Without seektime only the byte start moves.
        {"plainua", "npt=30-", 206, "<none>", "<none>", "<none>", "700000", 300000},
    };
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.agent + " " + c.npt);
        const Reply reply = Request(Id(file, 11), c.agent, {"-H", "TimeSeekRange.dlna.org: " + c.npt});
        EXPECT_EQ(reply.status, c.status) << reply.output;
        EXPECT_EQ(reply.Field("TimeSeekRange.DLNA.ORG"), c.timeSeek);
        EXPECT_EQ(reply.Field("X-Seek-Range"), c.seekRange);
        EXPECT_EQ(reply.Field("X-AvailableSeekRange"), c.available);
        EXPECT_EQ(reply.Field("Content-Length"), c.length);
        EXPECT_EQ(reply.Field("availableSeekRange.DLNA.ORG"), "<none>");
        const size_t count = c.length == "<none>" ? bytes.size() - static_cast<size_t>(c.first)
                                                  : static_cast<size_t>(std::stoll(c.length));
        EXPECT_TRUE(reply.body == bytes.substr(static_cast<size_t>(c.first), count)) << reply.body.size();
    };
    for (const Case& c : cases) check(c);

    // The same with a locale that writes decimal commas, when the machine has one.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8")) {
        check(cases[3]);
        std::setlocale(LC_NUMERIC, "C");
    }

    // Sony is told the seekable range without asking; others when they ask.
    const Reply sony = Request(Id(file, 11), "sonyua", {"-H", "TimeSeekRange.dlna.org: npt=50-"}, true);
    EXPECT_EQ(sony.Field("availableSeekRange.DLNA.ORG"), "1 npt=50.000-100.000 bytes=500000-999999");
    EXPECT_EQ(sony.Field("TimeSeekRange.DLNA.ORG"), "npt=50.0-99.0/100.0 bytes=500000-999999/1000000");
    const Reply asked = Request(Id(file, 11), "plainua", {"-H", "getAvailableSeekRange.dlna.org: 1"}, true);
    EXPECT_EQ(asked.Field("availableSeekRange.DLNA.ORG"), "1 npt=0.000-100.000 bytes=0-999999");

    // Without a duration there is nothing to map: the whole file, no time headers.
    tsm::db::Statement clear(m_DB->GetConnection(), "UPDATE Files SET Duration=0 WHERE ID=?1");
    clear.BindInt64(1, file);
    ASSERT_TRUE(clear.StepDone());
    const Reply zero = Request(Id(file, 11), "seekua", {"-H", "TimeSeekRange.dlna.org: npt=30-"});
    EXPECT_EQ(zero.status, 200);
    EXPECT_EQ(zero.Field("TimeSeekRange.DLNA.ORG"), "<none>");
    EXPECT_TRUE(zero.body == bytes);
}

TEST_F(MediaServingTest, HeadAnswersTheHeadersOfGetWithoutBody) {
    const std::vector<std::vector<std::string>> ranges = {{}, {"-H", "Range: bytes=100-199"}};
    std::vector<Reply> heads;
    for (const std::vector<std::string>& range : ranges)
        heads.push_back(Request(Id(m_Clip, 11), "plainua", range, true));
    // A HEAD starts nothing: no Streaming row is written for it.
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Streaming WHERE FileID=" + std::to_string(m_Clip)), 0);
    for (size_t i = 0; i < ranges.size(); ++i) {
        const Reply get = Request(Id(m_Clip, 11), "plainua", ranges[i]);
        const Reply& head = heads[i];
        EXPECT_EQ(head.status, get.status);
        EXPECT_TRUE(head.body.empty());
        for (const char* name : {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges",
                                 "TransferMode.DLNA.ORG", "RealTimeInfo.DLNA.ORG", "Last-Modified"})
            EXPECT_EQ(head.Field(name), get.Field(name)) << name;
    }
}

TEST_F(MediaServingTest, DlnaAndSamsungHeaders) {
    const Reply plain = Request(Id(m_Clip, 11), "plainua");
    EXPECT_EQ(plain.status, 200) << plain.output;
    EXPECT_EQ(plain.Field("Content-Length"), std::to_string(m_ClipBytes.size()));
    EXPECT_EQ(plain.Field("ContentFeatures.DLNA.ORG"), "<none>");
    EXPECT_EQ(plain.Field("RealTimeInfo.DLNA.ORG"), "DLNA.ORG_TLAG=*");
    EXPECT_EQ(plain.Field("Accept-Ranges"), "bytes");
    EXPECT_EQ(plain.Field("Cache-Control"), "no-cache");
    EXPECT_EQ(plain.Count("EXT"), 1);
    for (const char* date : {"Date", "Last-Modified", "Expires"})
        EXPECT_TRUE(str::EndsWithNoCase(plain.Field(date), " GMT")) << date << ": " << plain.Field(date);
    EXPECT_EQ(plain.Field("MediaInfo.sec"), "<none>");
    EXPECT_EQ(plain.Field("CaptionInfo.sec"), "<none>");

    // Content features when asked, from the renderer's native format; a file in
    // no format of the renderer (this clip) has none to give.
    const std::vector<std::string> asked = {"-H", "getcontentFeatures.dlna.org: 1"};
    EXPECT_EQ(
        Request(Id(m_Song, 10), "plainua", asked, true).Field("ContentFeatures.DLNA.ORG").rfind("DLNA.ORG_PN=MP3;", 0),
        0u);
    EXPECT_EQ(Request(Id(m_Picture, 12), "plainua", asked, true)
                  .Field("ContentFeatures.DLNA.ORG")
                  .rfind("DLNA.ORG_PN=PNG_LRG;", 0),
              0u);
    EXPECT_EQ(Request(Id(m_Clip, 11), "plainua", asked, true).Field("ContentFeatures.DLNA.ORG"), "<none>");

    // Transfer modes: echoed when one of the three, else chosen by kind.
    struct Mode {
        std::string path;
        std::string asked;
        std::string answered;
    };
    const std::vector<Mode> modes = {
        {Id(m_Clip, 11), "Background", "Background"}, {Id(m_Picture, 12), "streaming", "streaming"},
        {Id(m_Clip, 11), "Bogus", "Streaming"},       {Id(m_Song, 10), "", "Streaming"},
        {Id(m_Picture, 12), "", "Interactive"},
    };
    for (const Mode& mode : modes) {
        std::vector<std::string> extra;
        if (!mode.asked.empty()) extra = {"-H", "transferMode.dlna.org: " + mode.asked};
        const Reply reply = Request(mode.path, "plainua", extra, true);
        EXPECT_EQ(reply.Field("TransferMode.DLNA.ORG"), mode.answered) << mode.path << " " << mode.asked;
        EXPECT_EQ(reply.Count("TransferMode.DLNA.ORG"), 1);
    }

    // Samsung's duration and subtitle location, each only when asked for.
    std::unique_ptr<CDBItemFile> clip;
    ASSERT_TRUE(m_DB->GetItemFile(m_Clip, clip) && clip);
    ASSERT_GT(clip->Duration, 0);
    const float seconds = static_cast<float>(static_cast<double>(clip->Duration) / 1000000.0);
    const long long milliseconds = static_cast<long long>(static_cast<double>(seconds) * 1000.0);
    m_DB->AddExternalFile(m_Clip, 1, m_Media.Path() + "clip.srt");
    const Reply samsung =
        Request(Id(m_Clip, 11) + "D5", "samsungua", {"-H", "getMediaInfo.sec: 1", "-H", "getCaptionInfo.sec: 1"}, true);
    EXPECT_EQ(samsung.Field("MediaInfo.sec"), "SEC_Duration=" + std::to_string(milliseconds) + ";");
    // The subtitle's id is built below the item's, and leads back to the same file.
    const std::string caption = Url("/0I" + std::to_string(m_Clip) + "I11I" + std::to_string(m_Clip) + "I14D5.srt");
    EXPECT_EQ(samsung.Field("CaptionInfo.sec"), caption);
    EXPECT_EQ(samsung.Field("CaptionInfoEx.sec"), caption);
}

TEST_F(MediaServingTest, RefusedRequests) {
    const std::string clip = Id(m_Clip, 11);
    EXPECT_EQ(Request(clip, "plainua").status, 200);
    struct Refusal {
        std::string path;
        int status;
    };
    const std::vector<Refusal> refusals = {
        {"/../../../etc/passwd", 404},
        {"/%2e%2e/%2e%2e/etc/passwd", 404},
        {clip + "/../../etc/passwd", 404},
        {clip + "%2f..%2f..%2fetc%2fpasswd", 404},
        {clip + "?sub=../../etc/passwd", 404},
        {clip + "?sub=../x.srt", 404},
        {"/0I" + std::string(5000, '1') + "I11", 404},
        {"/0I999999I11", 404},
        {"/0I" + std::to_string(m_Clip) + "I31", 404},
    };
    for (const Refusal& refusal : refusals) {
        const Reply reply = Request(refusal.path, "plainua");
        EXPECT_EQ(reply.status, refusal.status) << refusal.path.substr(0, 80) << " " << reply.output;
        EXPECT_EQ(reply.body.find("root:"), std::string::npos);
        EXPECT_LT(reply.body.size(), 2000u) << refusal.path.substr(0, 80);
    }

    // A file above the renderer's parental level is refused, with or without a range.
    tsm::db::Statement rate(m_DB->GetConnection(), "UPDATE Files SET Parental=5 WHERE ID=?1");
    rate.BindInt64(1, m_Clip);
    ASSERT_TRUE(rate.StepDone());
    ChangeRow([](CDBDevice& row) { row.DeviceRating = 2; });
    EXPECT_EQ(Request(clip, "plainua").status, 403);
    EXPECT_EQ(Request(clip, "plainua", {"-H", "Range: bytes=0-10"}).status, 403);
    EXPECT_EQ(Request(Id(m_Song, 10), "plainua").status, 200);

    // A blocked renderer gets nothing, nor does one bound to another server address.
    ChangeRow([](CDBDevice& row) { row.DeviceAccess = false; });
    EXPECT_EQ(Request(Id(m_Song, 10), "plainua").status, 403);
    ChangeRow([](CDBDevice& row) {
        row.DeviceAccess = true;
        row.DeviceAccessIP = "192.168.0.77";
    });
    EXPECT_EQ(Request(Id(m_Song, 10), "plainua").status, 403);
    ChangeRow([](CDBDevice& row) { row.DeviceAccessIP.clear(); });
    EXPECT_EQ(Request(Id(m_Song, 10), "plainua").status, 200);
}

TEST_F(MediaServingTest, SubtitleFilesByExtensionAndQuery) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n";
    const std::string microDvd = "{25}{50}Hello\n";
    for (const auto& [type, name, text] :
         {std::tuple{1, "clip.srt", srt}, std::tuple{256, "clip-mdvd.sub", microDvd}}) {
        std::ofstream(m_Media.Path() + name, std::ios::binary) << text;
        m_DB->AddExternalFile(m_Clip, type, m_Media.Path() + name);
    }
    const std::string subtitle = Id(m_Clip, 14);
    struct Case {
        std::string path;
        std::string body;
    } cases[] = {{subtitle + ".srt", srt}, {subtitle + ".mdvd.sub", microDvd}, {subtitle + "?sub=clip.srt", srt}};
    for (const Case& c : cases) {
        const Reply reply = Request(c.path, "plainua");
        EXPECT_EQ(reply.status, 200) << c.path << " " << reply.output;
        EXPECT_EQ(reply.body, c.body) << c.path;
        EXPECT_EQ(reply.Field("TransferMode.DLNA.ORG"), "Background") << c.path;
    }
    const Reply part = Request(subtitle + ".srt", "plainua", {"-H", "Range: bytes=3-8"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.Field("Content-Range"), "bytes 3-8/" + std::to_string(srt.size()));
    EXPECT_EQ(part.body, srt.substr(3, 6));
    const Reply head = Request(subtitle + ".mdvd.sub", "plainua", {}, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Field("Content-Length"), std::to_string(microDvd.size()));
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(Request(subtitle + ".ass", "plainua").status, 404);

    // "sub=" names the subtitle by the extension it ends in, whatever its case: each
    // kind the query can name reaches its own file.
    const struct {
        int type;
        const char* name;
        const char* query;
    } named[] = {{2, "named.smi", "?sub=named.smi"},
                 {4, "named.sub", "?sub=named.SUB"},
                 {64, "named.ass", "?sub=named.ass"},
                 {512, "named.idx", "?sub=Named.Idx"}};
    for (const auto& n : named) {
        const std::string text = std::string("the ") + n.name + " file\n";
        std::ofstream(m_Media.Path() + n.name, std::ios::binary) << text;
        m_DB->AddExternalFile(m_Clip, n.type, m_Media.Path() + n.name);
        const Reply reply = Request(subtitle + n.query, "plainua");
        EXPECT_EQ(reply.status, 200) << n.query << " " << reply.output;
        EXPECT_EQ(reply.body, text) << n.query;
    }
}

// The server's own memory: the private pages of the process (its USS).
long long OwnMemoryKiB() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    long long total = 0;
    while (std::getline(rollup, line)) {
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
            total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

// Subtitle files beside a video are read as the system's code page says: with the
// default (0) a UTF-8 file, with or without its byte-order mark, is read as UTF-8
// and any other in CP1252. The stored track holds the text itself, and the file
// reaches the renderer byte for byte.
TEST_F(MediaServingTest, SubtitleTextsInUtf8AreStoredAsTheyReadAndServedAsTheyAre) {
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
    CThreadProcessSubtitlesExternal::Register();
    ASSERT_EQ(CDBConfig::GetDB(true, false)->GetDefaultCodepage(), 0);
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x80\x93 caf\xC3\xA9";  // "Grüße – café" in UTF-8
    const std::string cp1252 =
        "Gr\xFC\xDF"
        "e \x96 caf\xE9";
    const struct {
        const char* name;
        std::string line;
        std::string mark;
    } cases[] = {{"UTF-8", text, ""}, {"UTF-8 with its byte-order mark", text, "\xEF\xBB\xBF"}, {"CP1252", cp1252, ""}};
    const std::string subtitle = m_Media.Path() + "clip.srt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Enough cues that the track is worth storing.
        std::string srt = c.mark;
        for (int cue = 1; cue <= 30; ++cue)
            srt += std::to_string(cue) + "\r\n00:00:01,000 --> 00:00:01,900\r\n" + c.line + "\r\n\r\n";
        std::ofstream(subtitle, std::ios::binary) << srt;
        CDBFuncs::ProcessSubtitles(m_Clip, m_Media.Path() + "clip.mkv", true, true);

        std::list<std::unique_ptr<CDBSubtitle>> tracks;
        m_DB->GetSubtitles(m_Clip, tracks);
        ASSERT_EQ(tracks.size(), 1u);
        const CDBSubtitle& track = *tracks.front();
        ASSERT_GT(track.SubtitleDataLength, 0);
        const std::string stored(track.SubtitleData.get(), static_cast<size_t>(track.SubtitleDataLength));
        EXPECT_NE(stored.find(text), std::string::npos) << stored.substr(0, 600);
        EXPECT_TRUE(tsm::str::IsValidUtf8(stored));

        const Reply reply = Request(Id(m_Clip, 14) + ".srt", "plainua");
        EXPECT_EQ(reply.status, 200) << reply.output;
        EXPECT_TRUE(reply.body == srt) << reply.body.substr(0, 200);
    }
}

TEST_F(MediaServingTest, ABigSubtitleIsSentFromItsFileAndNeverReadWhole) {
    // 40 MB, sparse: its pages are the page cache's, never the server's.
    const std::string path = m_Media.Path() + "big.srt";
    std::ofstream(path, std::ios::binary) << "1\r\n";
    std::filesystem::resize_file(path, 40'000'000);
    m_DB->AddExternalFile(m_Clip, 1, path);
    const std::string ask = "GET " + Id(m_Clip, 14) + ".srt HTTP/1.1\r\nHost: " + m_Peer->LocalAddress() + ":" +
                            std::to_string(kPort) + "\r\nUser-Agent: plainua\r\n\r\n";
    ASSERT_EQ(Request(Id(m_Clip, 14) + ".srt", "plainua", {"-r", "0-9"}).body,
              std::string("1\r\n") + std::string(7, '\0'));

    const long long before = OwnMemoryKiB();
    // Open descriptors by what they name: database files, or anything else.
    const auto descriptors = [] {
        std::map<std::string, int> kinds;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            ++kinds[target.find(".tsm") != std::string::npos ? target : "other"];
        }
        return kinds;
    };
    const int othersBefore = descriptors()["other"];
    // 32 GETs that never read, from two addresses (each within its share).
    std::vector<int> readers;
    ASSERT_NO_FATAL_FAILURE(SendStalled({"192.168.0.21", "192.168.0.22"}, {ask}, readers));
    // Every answer under way: each reader's window is full.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long during = OwnMemoryKiB();
    // Each connection holds its socket, its file and its thread's neighbour-table
    // socket (and here, in one process, the client's socket); the threads' database
    // connections go back to a pool of at most 16 per file. So 128 connections
    // (and the closed ones still ending) stay within 1,024 descriptors.
    // A connection open has its file's log open: the logs tell the connections open
    // now. A database file's own descriptors outlive a closed connection while others
    // hold the file (the system would drop their locks with it), so they tell the most
    // connections once open at the same time: on a loaded machine each of the 32
    // threads may have held one while setting up its answer.
    // The last threads may still be handing their connections back: the steady state
    // is what counts, within a bounded wait.
    const auto isLog = [](const std::string& name) { return name.size() > 4 && name.ends_with("-wal"); };
    const auto poolSettled = [&] {
        for (const auto& [name, count] : descriptors())
            if (isLog(name) && count > 26) return false;
        return true;
    };
    WaitUntil(poolSettled, 10000);
    for (const auto& [name, count] : descriptors()) {
        if (name == "other")
            EXPECT_LE(count - othersBefore, 32 * 4);
        else if (isLog(name))
            EXPECT_LE(count, 26) << name << ": the pool and the threads at work, not one a connection";
        else
            EXPECT_LE(count, 32 + 26) << name << ": at most one a connection and a thread at work";
    }
    for (int fd : readers) ::close(fd);
    // Read whole, the answers would hold 1.3 GB.
    EXPECT_LT(during, 100 * 1024) << "KiB of the server (and the test) with 32 answers of 40 MB under way";
    std::printf("USS before %lld KiB, with 32 subtitle answers under way %lld KiB\n", before, during);
}

// Open descriptors of each database file (the file, its log and its shared index
// counted apart), by the path they name.
std::map<std::string, int> DatabaseDescriptors() {
    std::map<std::string, int> files;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.find(".tsm") != std::string::npos) ++files[target];
    }
    return files;
}

TEST_F(MediaServingTest, StalledReadersHoldAtMostOneConnectionOfEachDatabaseEach) {
    // 40 MB each (sparse), far beyond what the sockets' buffers take in.
    const std::string video = m_Data.Path() + "stalled.mkv";
    std::ofstream(video, std::ios::binary) << m_ClipBytes;
    std::filesystem::resize_file(video, 40'000'000);
    const long long file = Add(video, "stalled.mkv", m_DB->GetFolderIDBySubtype(1));
    ASSERT_GT(file, 0);
    const std::string subtitle = m_Media.Path() + "stalled.srt";
    std::ofstream(subtitle, std::ios::binary) << "1\r\n";
    std::filesystem::resize_file(subtitle, 40'000'000);
    m_DB->AddExternalFile(m_Clip, 1, subtitle);
    UseRenderer("plainua");
    const std::string host = "Host: " + m_Peer->LocalAddress() + ":" + std::to_string(kPort) + "\r\n";
    // A plain file streamed with its Streaming row written as it goes, and a
    // companion file sent from disk.
    const std::vector<std::string> asks = {
        "GET " + Id(file, 11) + " HTTP/1.1\r\n" + host + "User-Agent: plainua\r\n\r\n",
        "GET " + Id(m_Clip, 14) + ".srt HTTP/1.1\r\n" + host + "User-Agent: plainua\r\n\r\n"};
    // 64 GETs that never read, 16 from each of four addresses (each within its share).
    std::vector<int> readers;
    ASSERT_NO_FATAL_FAILURE(
        SendStalled({"192.168.0.31", "192.168.0.32", "192.168.0.33", "192.168.0.34"}, asks, readers));
    // Every answer under way: body bytes (beyond the head) wait in each reader's
    // socket, so each thread has read from its file and noted its progress.
    const auto underWay = [&] {
        for (int fd : readers) {
            int waiting = 0;
            if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 2048) return false;
        }
        return true;
    };
    const auto started = std::chrono::steady_clock::now();
    while (!underWay() && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(underWay()) << "not every answer started";
    // While the 64 answers wait for their readers, each thread sending one holds at
    // most one connection of each database (a connection has its file's log open);
    // beside them stay the pool of at most 16 per file and the connections of the
    // threads at work (the server's own, this test's). A database file's own
    // descriptors stay at the most connections it had at once, at most one per HTTP
    // connection and server thread.
    const auto counts = [](const std::string& suffix) {
        std::map<std::string, int> files;
        for (const auto& [name, count] : DatabaseDescriptors())
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files[name] = count;
        return files;
    };
    const auto within = [&] {
        for (const auto& [name, count] : counts("-wal"))
            if (count > 64 + 26) return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!within() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const auto& [name, count] : counts("-wal"))
        EXPECT_LE(count, 64 + 26) << name << ": connections held by the threads of stalled answers";
    ASSERT_EQ(counts(".tsm").size(), 3u);
    for (const auto& [name, count] : counts(".tsm")) EXPECT_LE(count, 128 + 26) << name;
    for (int fd : readers) ::close(fd);
}

TEST_F(MediaServingTest, OneStreamingRowPerFileAndRenderer) {
    UseRenderer("plainua");
    Request(Id(m_Song, 10), "plainua");  // the renderer's row exists from here on
    const std::string url = Url(Id(m_Clip, 11));
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            RunProcess(m_Peer->Exec({"curl", "-s", "--max-time", "20", "-A", "plainua", "-o", "/dev/null", url}),
                       30000);
        });
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM Streaming WHERE FileID=" + std::to_string(m_Clip)), 1);
    EXPECT_EQ(CountRows("SELECT TotalBytes FROM Streaming WHERE FileID=" + std::to_string(m_Clip)),
              static_cast<long long>(m_ClipBytes.size()));
    // The position the body reached is in the row once the body is sent.
    EXPECT_EQ(CountRows("SELECT CurrentByte FROM Streaming WHERE FileID=" + std::to_string(m_Clip)),
              static_cast<long long>(m_ClipBytes.size()));
}

TEST_F(MediaServingTest, FolderImage) {
    const std::string png = ReadAll(m_Media.Path() + "photo.png");
    const long long thumbnail =
        m_DB->AddThumbnailImage(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()), 1);
    ASSERT_GT(thumbnail, 0);
    const long long folder = m_DB->GetFolderIDBySubtype(2);
    tsm::db::Statement set(m_DB->GetConnection(), "UPDATE Folders SET ThumbnailID=?1 WHERE ID=?2");
    set.BindInt64(1, thumbnail).BindInt64(2, folder);
    ASSERT_TRUE(set.StepDone());
    const Reply reply = Request("/0I" + std::to_string(folder) + "I16", "plainua");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Field("Content-Type"), "image/jpeg");  // whatever was stored
    EXPECT_EQ(reply.Field("TransferMode.DLNA.ORG"), "Interactive");
    EXPECT_TRUE(reply.body == png);

    // A folder without a picture, and a folder that is not there, have none to send.
    for (const long long missing : {m_DB->GetFolderIDBySubtype(1), 987654LL}) {
        const Reply none = Request("/0I" + std::to_string(missing) + "I16", "plainua");
        EXPECT_EQ(none.status, 404) << missing;
    }
}

// The length of a thumbnail follows the renderer's size trick until its copy is
// made: what decides is the copy the answer sends, not the picture it is made from.
TEST_F(MediaServingTest, AThumbnailNotMadeYetIsAnnouncedByTheSizeTrick) {
    const std::string thumbnail = Id(m_Picture, 12) + "?thumbnail=true";
    struct Case {
        const char* agent;
        std::string length;
    } cases[] = {
        {"plainua", "<none>"},   // size trick 1: no length before the copy exists
        {"maxsizeua", "32000"},  // size trick 2: the maximum, 32000 without maxsizei
    };
    for (const Case& c : cases) {
        const Reply head = Request(thumbnail, c.agent, {}, true);
        EXPECT_EQ(head.status, 200) << c.agent << " " << head.output;
        EXPECT_EQ(head.Field("Content-Type"), "image/jpeg") << c.agent;
        EXPECT_EQ(head.Field("Content-Length"), c.length) << c.agent;
    }
    // Only the whole query asks for the thumbnail: one that merely holds the words
    // gets the picture itself, as it is.
    const std::string picture = std::to_string(std::filesystem::file_size(m_Media.Path() + "photo.png"));
    for (const char* query : {"?nothumbnail=true", "?thumbnail=true&x=1", "?xalbumArt=true"}) {
        const Reply head = Request(Id(m_Picture, 12) + query, "plainua", {}, true);
        EXPECT_EQ(head.status, 200) << query << " " << head.output;
        EXPECT_EQ(head.Field("Content-Type"), "image/png") << query;
        EXPECT_EQ(head.Field("Content-Length"), picture) << query;
    }
}

// The byte ranges and time seeks of a renderer without answers of its own, as
// HTTP says them: each answer describes the bytes it carries.
TEST_F(MediaServingTest, RangeAndTimeSeekAnswersAPlayerCanTrust) {
    std::string bytes;
    const long long file = AddHundredSecondFile(bytes);
    ASSERT_GT(file, 0);

    struct Case {
        std::string agent;
        std::vector<std::string> headers;
        int status;
        std::string contentRange;
        std::string contentLength;
        long long first;                  // the body is the file from here, -1 for no body
        std::string timeSeek = "<none>";  // "TimeSeekRange.DLNA.ORG"
    };
    const std::string size = "1000000";
    const std::vector<Case> cases = {
        {"plainua", {"Range: bytes=0-0"}, 206, "bytes 0-0/" + size, "1", 0},
        {"plainua", {"Range: bytes=-"}, 200, "<none>", size, 0},
        {"plainua", {"Range: bytes=999990-2000000"}, 206, "bytes 999990-999999/" + size, "10", 999990},
        {"plainua", {"Range: bytes=0-1000000"}, 206, "bytes 0-999999/" + size, size, 0},
        {"plainua", {"Range: bytes=-2000000"}, 206, "bytes 0-999999/" + size, size, 0},
        {"plainua", {"Range: bytes=1000000-"}, 416, "bytes */" + size, "0", -1},
        {"plainua", {"Range: bytes=1200000-1300000"}, 416, "bytes */" + size, "0", -1},
        {"plainua", {"Range: bytes=500-400"}, 416, "bytes */" + size, "0", -1},
        {"plainua", {"Range: bytes=-0"}, 416, "bytes */" + size, "0", -1},
        // Numbers no file reaches (past 64 bits, or past the signed positions) are
        // refused for every family; a position that is no number leaves the field ignored.
        {"plainua", {"Range: bytes=0-18446744073709551616"}, 416, "bytes */" + size, "0", -1},
        {"plainua", {"Range: bytes=99999999999999999999999-"}, 416, "bytes */" + size, "0", -1},
        {"plainua", {"Range: bytes=9223372036854775807-"}, 416, "bytes */" + size, "0", -1},
        {"lgua", {"Range: bytes=-18446744073709551616"}, 416, "bytes */" + size, "0", -1},
        {"plainua", {"Range: bytes=x-5"}, 200, "<none>", size, 0},
        {"seekua", {"TimeSeekRange.dlna.org: npt=100-"}, 416, "bytes */" + size, "0", -1},
        {"seekua", {"TimeSeekRange.dlna.org: npt=0:999999999:00.000-"}, 416, "bytes */" + size, "0", -1},
        {"seekua", {"TimeSeekRange.dlna.org: npt=150.5-"}, 416, "bytes */" + size, "0", -1},
        {"plainua", {"TimeSeekRange.dlna.org: npt=0:02:00.000-"}, 416, "bytes */" + size, "0", -1},
        // A time seek sent with a Range: the range is what is sent, and what is said.
        {"seekua",
         {"TimeSeekRange.dlna.org: npt=30-", "Range: bytes=0-"},
         206,
         "bytes 0-999999/" + size,
         size,
         0,
         "npt=0.0-99.0/100.0 bytes=0-999999/1000000"},
        {"seekua",
         {"TimeSeekRange.dlna.org: npt=30-", "Range: bytes=500000-599999"},
         206,
         "bytes 500000-599999/" + size,
         "100000",
         500000,
         "npt=50.0-59.0/100.0 bytes=500000-599999/1000000"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        std::string name = c.agent;
        for (const std::string& header : c.headers) {
            arguments.insert(arguments.end(), {"-H", header});
            name += " | " + header;
        }
        SCOPED_TRACE(name);
        const Reply reply = Request(Id(file, 11), c.agent, arguments);
        EXPECT_EQ(reply.status, c.status) << reply.statusLine << reply.output;
        EXPECT_EQ(reply.Field("Content-Range"), c.contentRange);
        EXPECT_EQ(reply.Field("Content-Length"), c.contentLength);
        EXPECT_EQ(reply.Field("TimeSeekRange.DLNA.ORG"), c.timeSeek);
        if (c.first < 0) {
            EXPECT_TRUE(reply.body.empty()) << reply.body.size();
        } else {
            EXPECT_TRUE(reply.body == bytes.substr(static_cast<size_t>(c.first), std::stoull(c.contentLength)))
                << reply.body.size();
        }
    }
}

}  // namespace
}  // namespace tsm::test
