// A renderer's request end to end: the rendition is started through the
// transcode threads, and a stream opened at once follows the growing file until
// the transcode's row goes.

#include "core/Library/Streaming/DBGrowingBufferStream.h"
#include "core/Records/DBStreaming.h"
#include "core/Transcoder/ThreadTranscodersTestSupport.h"

namespace {

using namespace tsm::test;

class TranscodeStreamTest : public TranscodeThreadsTest {};

TEST_F(TranscodeStreamTest, AStreamOpenedAtOnceReadsExactlyTheFinishedRendition) {
    // Paced, so that the stream catches up with the encoder and waits at the growing end.
    CTranscodeCommandSource::Set([](CTranscoder&, CDBItemFile&, const std::string& output, const CDBDevice&,
                                    CDevicesFormat&, CDevicesFormatChoice&, CDevices&,
                                    std::string*) { return PacedEncoderLine(output, 3); });
    std::unique_ptr<CDBItemFile> file = Video();
    ASSERT_TRUE(file);
    const CDBDevice device = Renderer();
    CDBForcedFile settings;
    settings.QueueTranscode = false;
    CDevicesFormatChoice choice;
    CDevicesFormat* format = devices->FindTranscodingFormatVideo(device, *file, choice, settings, false, true, false);
    ASSERT_NE(format, nullptr);
    CTranscoder transcoder(true, transcoders.get());
    const std::string path = transcoder.GetFilePath(*file, 41, device, *devices, format, choice, true, settings);
    const long long id = helper->GetTranscodingID(path);
    ASSERT_GT(id, 0);

    CDBStreaming streaming;
    streaming.FileID = file->ID;
    streaming.DeviceID = device.ID;
    streaming.FileType = 11;
    streaming.TranscodingID = id;
    const long long row = helper->AddStreaming(streaming);
    std::string received;
    int emptyReads = 0, result = tsm::kResultSuccess;
    {
        // A short wait at the growing end, so that the reader comes back empty-handed
        // between the encoder's writes however fast the machine is.
        CDBGrowingBufferStream::s_GrowthWaitMs = 5;
        CDBGrowingBufferStream stream(path, 41, row);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string buffer(256 * 1024, '\0');
        while (result == tsm::kResultSuccess && std::chrono::steady_clock::now() < end) {
            std::size_t got = 0;
            result = stream.Read(buffer.data(), buffer.size(), got);
            received.append(buffer, 0, got);
            if (result == tsm::kResultSuccess && got == 0) ++emptyReads;
        }
        CDBGrowingBufferStream::s_GrowthWaitMs = -1;
    }
    // The stream released this thread's connections.
    db = CDB::GetDB(true);
    helper = CDBHelper::GetDB(true);
    EXPECT_EQ(result, tsm::kResultEndOfStream);
    EXPECT_GT(emptyReads, 0) << "the stream waited for the encoder";
    EXPECT_EQ(History(id), "2 3 7 0");
    std::ifstream written(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_GT(whole.size(), 20480u);
    EXPECT_TRUE(received == whole) << received.size() << " bytes read of " << whole.size();
    const std::string copy = media.File("received.ts");
    std::ofstream(copy, std::ios::binary) << received;
    auto probe = Probe(copy);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "mpeg2video");
    EXPECT_GT(std::atof(probe["format.duration"].c_str()), 2.5);
}

}  // namespace
