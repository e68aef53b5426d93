/*
 * Reads files through CDBGrowingBufferStream, both finished ones and ones that are still being
 * written. A row in the Transcoding table with the file's path marks it as growing: a read that
 * has caught up then succeeds with no bytes, and the end is reported only once that row is gone
 * and the remaining bytes are read. The stream also records its position and the file size in a
 * Streaming row, which the tests read back. It lets go of the calling thread's database
 * connection, so Reconnect() comes before the next query once a stream has ended.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "core/Library/LibraryTestSupport.h"
#include "core/Library/Streaming/DBGrowingBufferStream.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"

namespace {

using namespace tsm::test;

class DBGrowingBufferStreamTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // Keeps the reads that are expected to come back empty short. The field is static, so
        // TearDown has to set it back for the tests that follow.
        CDBGrowingBufferStream::s_GrowthWaitMs = 20;
    }
    void TearDown() override {
        CDBGrowingBufferStream::s_GrowthWaitMs = -1;
        LibraryTest::TearDown();
    }

    // The returned ID is handed to the stream, which updates this row as it is read.
    long long StreamingRow(long long fileID) {
        CDBStreaming row;
        row.FileID = fileID;
        row.DeviceID = 1;
        row.FileType = 11;
        return helper->AddStreaming(row);
    }
    // The path is the only link between this row and a stream, which is never given the ID. It
    // must be the same string the stream is opened with.
    long long TranscodingRow(const std::string& path) {
        CDBTranscoding row;
        row.Status = 3;
        row.TranscodingPath = path;
        return helper->AddTranscoding(row);
    }
    // Current position first, then total size: "6 10" is byte 6 of 10.
    std::string RowCounters(long long id) {
        return HelperText("SELECT CurrentByte || ' ' || TotalBytes FROM Streaming WHERE ID=" + std::to_string(id));
    }
    // The temporary file stream closes at the end of the statement, so the bytes can be read on
    // return. Appending nothing still creates a missing file, which is how the tests make empty
    // ones.
    static void Append(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    }
    // One read of up to `size` bytes: "<result> <bytes>".
    static std::string ReadOnce(CDBGrowingBufferStream& stream, std::size_t size = 4096) {
        // Only the "got" bytes the stream reports are returned, so a wrong count shows up as
        // missing or extra characters.
        std::string buffer(size, '\0');
        std::size_t got = 0;
        const int result = stream.Read(buffer.data(), size, got);
        return std::to_string(result) + " " + buffer.substr(0, got);
    }
};

TEST_F(DBGrowingBufferStreamTest, AFinishedFileEndsWhereItEnds) {
    const std::string ok = std::to_string(tsm::kResultSuccess) + " ";
    const std::string end = std::to_string(tsm::kResultEndOfStream) + " ";
    struct Case {
        const char* name;
        int kind;
        std::string content;
        long long seek;  // -1: none
        bool row;
        std::vector<std::string> reads;
        const char* line;
        int severe;
        const char* counters;  // of the Streaming row afterwards
    };
    // For these finished files CurrentByte stays where reading began: 0 after ten bytes read from
    // the start, 6 after a seek to 6 and a read of "6789". A seek to 20 in a ten-byte file
    // succeeds, and the next read reports the end. A missing row is logged as severe for kind 11
    // but not for kind 13.
    const Case cases[] = {
        {"empty native file", 11, "", -1, true, {end}, "Read the whole file", 0, "0 0"},
        {"native file read to its end",
         10,
         "0123456789",
         -1,
         true,
         {ok + "0123456789", end},
         "Read the whole file",
         0,
         "0 10"},
        {"seek beyond the end", 11, "0123456789", 20, true, {end}, "Read past EOF", 0, "20 10"},
        {"seek into the middle", 11, "0123456789", 6, true, {ok + "6789", end}, "Read the whole file", 0, "6 10"},
        {"thumbnail without a row", 13, "abc", -1, false, {ok + "abc", end}, "Read past EOF", 0, ""},
        {"native file without a row", 11, "abc", -1, false, {ok + "abc", end}, "Read the whole file", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = media.File(std::string(c.name) + ".bin");
        Append(path, c.content);
        // ID 0 stands for no Streaming row.
        const long long id = c.row ? StreamingRow(AddFile(path, 11)) : 0;
        tsm::log::Capture capture;
        {
            // The inner block destroys the stream before the log and the row are checked, so what
            // it does on closing is included.
            CDBGrowingBufferStream stream(path, c.kind, id);
            long long size = -1;
            EXPECT_EQ(stream.GetSize(size), tsm::kResultSuccess);
            EXPECT_EQ(size, static_cast<long long>(c.content.size()));
            if (c.seek >= 0) {
                ASSERT_EQ(stream.Seek(c.seek), tsm::kResultSuccess);
            }
            std::vector<std::string> reads;
            for (std::size_t i = 0; i < c.reads.size(); ++i) reads.push_back(ReadOnce(stream));
            EXPECT_EQ(reads, c.reads);
        }
        Reconnect();  // the stream let go of this thread's connection
        EXPECT_EQ(capture.Count(tsm::log::INFO, c.line), 1);
        EXPECT_EQ(capture.Count(tsm::log::SEVERE), c.severe);
        if (c.row) {
            EXPECT_EQ(RowCounters(id), c.counters);
        }
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, so a stream that failed to
// refuse it would hang the test.
TEST_F(DBGrowingBufferStreamTest, OnlyRegularFilesAreOpened) {
    const std::string fifo = media.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, media.File("missing")}) {
        SCOPED_TRACE(path);
        tsm::log::Capture capture;
        CDBGrowingBufferStream stream(path, 11, 0);
        // Starts at 1, and value below at -1, so the checks for 0 show that the stream really
        // wrote them.
        std::size_t got = 1;
        char buffer[16];
        long long value = -1;
        EXPECT_EQ(stream.Read(buffer, sizeof buffer, got), tsm::kResultFailure);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(stream.Tell(value), tsm::kResultFailure);
        EXPECT_EQ(stream.Seek(0), tsm::kResultFailure);
        // Unlike the other calls, asking for the size succeeds without an open file and gives 0.
        EXPECT_EQ(stream.GetSize(value), tsm::kResultSuccess);
        EXPECT_EQ(value, 0);
        // The failed opening is logged once; the calls that fail after it add no further lines.
        EXPECT_EQ(capture.Count(tsm::log::SEVERE), 1);
    }
}

TEST_F(DBGrowingBufferStreamTest, ARenditionIsFollowedWhileItsTranscodeRunsAndEndsWithItsLastBytes) {
    const std::string path = media.File("41/7-41.tsmv");
    MakeDir("41");
    Append(path, "");
    const long long transcode = TranscodingRow(path);
    const long long row = StreamingRow(7);
    CStreamingRowWriter::s_IntervalMs = 10000;  // however slow the machine, the reads below fall within it
    {
        CDBGrowingBufferStream stream(path, 41, row);
        long long size = -1;
        EXPECT_EQ(ReadOnce(stream), "0 ");  // no data yet
        EXPECT_EQ(stream.GetSize(size), 0);
        EXPECT_EQ(size, 0);
        Append(path, "abc");
        // The size follows the file as it grows, before the new bytes have been read.
        EXPECT_EQ(stream.GetSize(size), 0);
        EXPECT_EQ(size, 3);
        EXPECT_EQ(ReadOnce(stream), "0 abc");
        EXPECT_EQ(ReadOnce(stream), "0 ");
        // Within the second, reads leave the row as the first read wrote it.
        EXPECT_EQ(RowCounters(row), "0 0");

        // The encoder writes its last bytes and its row goes before the stream reads again.
        Append(path, "defg");
        helper->DeleteTranscoding(transcode);
        // Four bytes are left when the row disappears. Reading two first shows that the missing
        // row alone doesn't end the stream: "fg" must still come before the end.
        EXPECT_EQ(ReadOnce(stream, 2), "0 de");
        EXPECT_EQ(ReadOnce(stream), "0 fg");
        EXPECT_EQ(ReadOnce(stream), std::to_string(tsm::kResultEndOfStream) + " ");
        // Three bytes and then four make 7, for both position and size, although the writing
        // interval has not passed.
        EXPECT_EQ(RowCounters(row), "7 7");  // the end is written at once
    }
    CStreamingRowWriter::s_IntervalMs = -1;
    Reconnect();
}

// Uses a real encoder on a second thread and compares what was received with the finished file,
// byte for byte.
TEST_F(DBGrowingBufferStreamTest, AStreamOpenedAtOnceReadsExactlyWhatTheEncoderWrote) {
    const std::string path = media.File("mpegts/3-41.tsmv");
    MakeDir("mpegts");
    Append(path, "");  // the placeholder the transcoder makes before the encoder starts
    const long long transcode = TranscodingRow(path);
    const long long row = StreamingRow(3);
    CDBGrowingBufferStream::s_GrowthWaitMs = -1;

    bool encoded = false;
    // The -re option makes ffmpeg work at playing speed, so the three-second clip takes about
    // three seconds and the reader catches up with it on the way. The row is deleted even if
    // ffmpeg fails, so that the reader can still reach the end.
    std::thread encoder([&] {
        encoded = RunProgram({"/usr/bin/ffmpeg", "-y", "-v", "error", "-re", "-f", "lavfi", "-i",
                              "testsrc=size=320x240:rate=25", "-t", "3", "-c:v", "mpeg2video", "-f", "mpegts", path});
        // What the transcode thread does once its encoder has ended.
        CDBHelper::GetDB(true)->DeleteTranscoding(transcode);
        CDBHelper::ReleaseDB(false);
    });
    std::string received;
    int emptyReads = 0, result = tsm::kResultSuccess;
    {
        CDBGrowingBufferStream stream(path, 41, row);
        // Stops the loop after 30 seconds if the end is never reported; the check of the result
        // then fails.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string buffer(256 * 1024, '\0');
        while (result == tsm::kResultSuccess && std::chrono::steady_clock::now() < end) {
            std::size_t got = 0;
            result = stream.Read(buffer.data(), buffer.size(), got);
            received.append(buffer, 0, got);
            // Success without bytes means the reader caught up with the encoder. At least one such
            // read is required below, or the test would have read a finished file only.
            if (result == tsm::kResultSuccess && got == 0) ++emptyReads;
        }
    }
    // Joined before the first ASSERT that could leave the test, because destroying a thread that
    // is still joinable ends the program. It also makes "encoded" ready to read here.
    encoder.join();
    Reconnect();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(result, tsm::kResultEndOfStream);
    EXPECT_GT(emptyReads, 0);
    std::ifstream written(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_GT(file.size(), 10000u);
    // Compared as a plain condition, so a failure prints the two sizes and not the binary
    // contents.
    EXPECT_TRUE(received == file) << received.size() << " bytes read of " << file.size();
    EXPECT_EQ(RowCounters(row), std::to_string(file.size()) + " " + std::to_string(file.size()));

    const std::string copy = media.File("received.ts");
    std::ofstream(copy, std::ios::binary) << received;
    auto probe = Probe(copy);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "mpeg2video");
    // A little under the three seconds encoded, to allow for rounding at the ends. A missing
    // duration becomes 0 and fails.
    EXPECT_GT(std::atof(probe["format.duration"].c_str()), 2.5);
}

}  // namespace
