// A time seek into a transcode that is still running: the time maps to bytes by
// the encoder's bitrate, which a just-started encoder has not reported yet.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "MediaServerTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DBFilesTestSupport.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"

namespace tsm::test {
namespace {

class TranscodeTimeSeekTest : public FilesDBTest {
protected:
    void SetUp() override {
        FilesDBTest::SetUp();
        output = MakeFile("Transcoded/1-41.tsmv", 1000);
        const std::string folder = std::filesystem::path(output).parent_path().string() + "/";
        host = std::make_unique<TestServerHost>(
            WriteRendererDevices(folder, "seek.tsmx", {{"waitua", "waitseconds=\"3\""}}));
        delegate = std::make_unique<CDBMediaServerDelegate>(*host, "/");
        file.ID = 1;
        file.Type = 11;
        file.Duration = 100000000;  // 100 s
        device.ID = 1;
        device.DeviceDefinition = "test-waitua";
        device.SetDefinition(host->GetDevices()->GetDeviceDefinition("test-waitua"));
        ASSERT_NE(device.GetDefinition(), nullptr);
    }
    void TearDown() override {
        delegate.reset();
        host.reset();
        FilesDBTest::TearDown();
    }

    // A running transcode of the file that has reported nothing yet.
    long long RunningRow() {
        CDBTranscoding row;
        row.FileID = file.ID;
        row.DeviceID = device.ID;
        row.Status = 3;
        row.FileDuration = file.Duration;
        row.TranscodingPath = output;
        return CDBHelper::GetDB(true)->AddTranscoding(row);
    }

    // The start byte of "npt=30-" on the transcode, and how long the answer took.
    long long Seek(long long transcodingID, bool head, long long& milliseconds) {
        http::HttpRequest request(head ? "HEAD" : "GET", "/0I1I41");
        request.GetHeaders().Set("TimeSeekRange.dlna.org", "npt=30-");
        http::HttpResponse response;
        CDBForcedFile options;
        CDBObjectID id("0I1I41");
        long long startByte = -1;
        const auto start = std::chrono::steady_clock::now();
        delegate->BuildHeader(request, response, output, file, device, 41, 0, startByte, transcodingID, "video/mpeg",
                              options, head, id, nullptr);
        milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return startByte;
    }

    std::unique_ptr<TestServerHost> host;
    std::unique_ptr<CDBMediaServerDelegate> delegate;
    std::string output;
    CDBItemFile file;
    CDBDevice device;
};

// The encoder's first report (2 s of output) is no measure yet; the one over 6 s
// is: 8000 bit/s over 100 s makes 100000 bytes, so 30 s starts at byte 30000.
TEST_F(TranscodeTimeSeekTest, AGetWaitsForTheEncodersSettledBitrate) {
    const long long id = RunningRow();
    ASSERT_GT(id, 0);
    std::thread encoder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        CDBHelper::GetDB(true)->SetTranscodingProgress(id, 2, 25, 800000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CDBHelper::GetDB(true)->SetTranscodingProgress(id, 6, 25, 8000);
        CDBHelper::ReleaseDB(false);
    });
    long long waited = 0;
    const long long startByte = Seek(id, false, waited);
    encoder.join();
    EXPECT_EQ(startByte, 30000);
    EXPECT_GE(waited, 400);
    EXPECT_LT(waited, 3000);
}

// A HEAD, a transcode that ends meanwhile, and an encoder that never reports are
// not waited for beyond the renderer's wait time (3 s here).
TEST_F(TranscodeTimeSeekTest, TheWaitEndsWithTheRowOrTheRenderersWaitTime) {
    long long id = RunningRow();
    long long waited = 0;
    Seek(id, true, waited);
    EXPECT_LT(waited, 1000);

    // The encoder ends before it reports: the time maps onto the whole output
    // (4000 bytes), not onto the 1000 written when the request came.
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::filesystem::resize_file(output, 4000);
        CDBHelper::GetDB(true)->DeleteTranscoding(id);
        CDBHelper::ReleaseDB(false);
    });
    EXPECT_EQ(Seek(id, false, waited), 1200);
    ending.join();
    EXPECT_LT(waited, 2000);

    std::filesystem::resize_file(output, 1000);
    id = RunningRow();
    // 1000 bytes written, no bitrate: the time maps onto what is there.
    EXPECT_EQ(Seek(id, false, waited), 300);
    EXPECT_GE(waited, 2900);
    EXPECT_LT(waited, 6000);
}

}  // namespace
}  // namespace tsm::test
