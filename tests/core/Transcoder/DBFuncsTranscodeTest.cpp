// Preparing renditions ahead of time: native files are left alone, an existing
// or queued rendition is not made again, and requests without a renderer, for
// folders or for renderers without a thumbnail format end quietly.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Transcoder/DBFuncsTranscode.h"
#include "core/Transcoder/TranscoderTestSupport.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;

namespace {

// Gives the tests two routes to the same rendition. Prepare sends a request through the code under
// test, and RenditionPath works out where its file belongs, so that a test can put a file there
// first or look for the result.
class DBFuncsTranscodeTest : public tsm::test::TranscoderTest {
protected:
    // Where the rendition of that kind goes for renderer "0", as the request would find it.
    std::string RenditionPath(CDBItemFile& file, int kind) {
        const CDBDevice device = Renderer();
        // The format lookup and GetFilePath must share this object and the request, since the path
        // is worked out from both.
        CDevicesFormatChoice choice;
        CDBForcedFile request;
        // 41 asks for video and 40 for audio. Anything else goes to the image lookup, where 13
        // selects the thumbnail.
        const CDevicesFormat* format =
            kind == 41   ? devices->FindTranscodingFormatVideo(device, file, choice, request, false, true, false)
            : kind == 40 ? devices->FindTranscodingFormatAudio(device, file, choice, request, false)
                         : devices->FindTranscodingFormatImage(device, file, choice, kind == 13, request, false);
        CTranscoder transcoder(true, nullptr);
        // Asking for the path must not queue anything: a test below calls this first and then
        // expects no transcoding rows.
        return transcoder.GetFilePath(file, kind, device, *devices, format, choice, false, request);
    }
    void Prepare(CDBItemFile& file, CDBForcedFile request, const std::string& definition = "0") {
        const CDBDevice device = Renderer(definition);
        // Without a renderer's ID the request would end without doing anything. The request is a
        // copy, so the caller's options stay as they were.
        request.DeviceID = device.ID;
        CTranscoder transcoder(true, nullptr);
        CDBFuncsTranscode::TranscodeItemFile(file, device, request, transcoder, *devices);
    }
    static CDBForcedFile Options(bool force, bool overwrite) {
        CDBForcedFile request;
        request.ForceTranscode = force;
        request.OverwriteExisting = overwrite;
        return request;
    }
};

TEST_F(DBFuncsTranscodeTest, ANativeFileIsLeftAloneUnlessATranscodeIsForced) {
    auto music = Music();
    ASSERT_TRUE(music);
    {
        Capture capture;
        Prepare(*music, Options(false, false));
        // The missing log line shows that the native file was dismissed before a rendition was
        // even looked for. The row count alone could not tell that from a rendition that was
        // found.
        EXPECT_EQ(capture.Count(tsm::log::INFO, "Checking for existence"), 0);
        EXPECT_EQ(TranscodingRows(), 0);
    }
    Prepare(*music, Options(true, false));
    auto row = TranscodingRow(RenditionPath(*music, 40));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Status, 1);
    EXPECT_EQ(row->FileType, 10);
    EXPECT_EQ(row->AudioCodecID, "mp3_enc");
    EXPECT_TRUE(row->SubtitleCodecName.empty());
    EXPECT_EQ(row->AspectRatio, 0);
    // Preparing only queues: the row waits with Status 1 and no encoder is started.
    EXPECT_TRUE(recorder->Starts().empty());
}

TEST_F(DBFuncsTranscodeTest, AnExistingRenditionIsMadeAgainOnlyWhenAskedAndAQueuedOneNever) {
    auto video = Video();
    ASSERT_TRUE(video);
    const std::string path = RenditionPath(*video, 41);
    // The file's presence at exactly this path is what stops the first request. Its content is not
    // a real rendition and does not matter.
    std::ofstream(path) << "made before";
    Prepare(*video, Options(false, false));
    EXPECT_EQ(TranscodingRows(), 0);
    // Overwriting is enough to queue the file again, even though the rendition exists and no
    // transcode is forced.
    Prepare(*video, Options(false, true));
    auto queued = TranscodingRow(path);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->Status, 1);
    EXPECT_TRUE(queued->OverwriteExisting);
    // Queued: nothing more, whatever the options, whether the old rendition is there or not.
    for (bool present : {true, false}) {
        // The order of the outer loop matters: the file is there for the first four requests and,
        // once removed, stays away for the last four.
        if (!present) std::filesystem::remove(path);
        for (bool force : {false, true})
            for (bool overwrite : {false, true}) Prepare(*video, Options(force, overwrite));
        EXPECT_EQ(TranscodingRows(), 1);
        // The same ID shows that the row was kept, not deleted and replaced by an equal one.
        EXPECT_EQ(TranscodingRow(path)->ID, queued->ID);
    }
    EXPECT_TRUE(recorder->Starts().empty());
    EXPECT_EQ(Rows("ForcedFile"), 1);
}

TEST_F(DBFuncsTranscodeTest, RequestsWithoutRendererForFoldersOrPlaylistsOrMissingFilesDoNothing) {
    auto video = Video();
    ASSERT_TRUE(video);
    const CDBDevice device = Renderer();
    CTranscoder transcoder(true, nullptr);
    Capture capture;
    // DeviceID is left unset here, which is what makes the next two calls end early.
    CDBForcedFile request;
    CDBFuncsTranscode::TranscodeFile(video->ID, device, request, *db, transcoder, *devices);
    // The file's ID is filled in even when nothing is queued, so the call is known to have got
    // that far.
    EXPECT_EQ(request.FileID, video->ID);
    // Clears the ID the first call wrote; otherwise the check after the image request would pass
    // without that call doing anything.
    request = {};
    CDBFuncsTranscode::TranscodeImage(video->ID, device, request, *db, transcoder, *devices);
    EXPECT_EQ(request.FileID, video->ID);
    request.DeviceID = 7;
    CDBFuncsTranscode::TranscodeFile(video->ID + 1000, device, request, *db, transcoder, *devices);
    for (int type : {1, 15, 32}) {
        CDBItemFile other;
        other.ID = video->ID;
        other.Type = type;
        other.Path = video->Path;
        // Force and overwrite are both set and the path is that of a real video, so only the type
        // can hold these requests back.
        Prepare(other, Options(true, true));
    }
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Checking for existence"), 0);
    EXPECT_EQ(TranscodingRows(), 0);

    // The same request with a renderer queues the rendition.
    request = {};
    // Apart from the renderer's ID this repeats the first call of the test, which shows that the
    // missing ID was what stopped it.
    request.DeviceID = 7;
    CDBFuncsTranscode::TranscodeFile(video->ID, device, request, *db, transcoder, *devices);
    EXPECT_EQ(TranscodingRows(), 1);
}

TEST_F(DBFuncsTranscodeTest, ThumbnailsAreMadeOnceAndNotForRenderersWithoutAThumbnailFormat) {
    auto photo = Photo();
    ASSERT_TRUE(photo);
    {
        std::ifstream in(photo->Path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Stores the photo's own bytes as its thumbnail. The ID is set only on this item in
        // memory, which is why the calls below pass the item itself and not its ID.
        photo->ThumbnailID = db->AddThumbnailImage(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   static_cast<int>(bytes.size()), 1);
    }
    CTranscoder transcoder(true, nullptr);
    {
        Capture capture;
        CDBForcedFile request;
        request.DeviceID = 7;
        // The "bare" renderer has no thumbnail format, so the request ends before any rendition is
        // looked for.
        CDBFuncsTranscode::TranscodeItemImage(*photo, Renderer("bare"), request, transcoder, *devices);
        EXPECT_EQ(capture.Count(tsm::log::INFO, "Checking for existence"), 0);
    }
    const std::string path = RenditionPath(*photo, 13);
    EXPECT_FALSE(Exists(path));
    CDBForcedFile request;
    request.DeviceID = 7;
    CDBFuncsTranscode::TranscodeItemImage(*photo, Renderer(), request, transcoder, *devices);
    // The thumbnail is there as soon as the call returns, unlike audio and video, which are only
    // queued.
    ASSERT_TRUE(Exists(path));
    // Made once: a second request finds it and converts nothing.
    std::ofstream(path, std::ios::app) << "marker";
    // The appended marker makes the file longer than a fresh conversion, so making it again would
    // change the size.
    const long long size = Size(path);
    CDBFuncsTranscode::TranscodeItemImage(*photo, Renderer(), request, transcoder, *devices);
    EXPECT_EQ(Size(path), size);
    // Thumbnails leave no record of a forced format, whereas the queued video above left one.
    EXPECT_EQ(Rows("ForcedFile"), 0);
}

}  // namespace
