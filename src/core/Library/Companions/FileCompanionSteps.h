#pragma once
// The intake steps for what lies beside a media file and inside it besides its
// streams: metadata files, subtitle files and streams, the ".mta" link, and the
// thumbnail sources; and the automatic transcodes of a new file. The file queue
// is given one of these (SetIntakeSteps).

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/Library/Companions/HardLinkThumbnails.h"
#include "core/Library/Companions/ThumbnailSources.h"
#include "core/Library/Intake/IntakeSteps.h"

class CFileCompanionSteps : public CIntakeSteps {
public:
    // Also lets the subtitle search start its conversion threads. With videos
    // analysed beside each other (TesmarinMedia.conf), a file's hard links share
    // one run of the ffmpeg program for their thumbnail.
    explicit CFileCompanionSteps(bool serverFlag);
    // Ends with the file queue, before the program closes every thread's database
    // connections: the subtitle threads the workers left running are ended first.
    ~CFileCompanionSteps() override;

    void GetMetadataExternal(const std::string& path, CDBItemFile* record) override;
    void ProcessExternalFiles(long long itemID, const std::string& path, int kind, bool subtitles) override;
    bool StartEmbeddedSubtitles(bool serverFlag, long long itemID, const std::string& path) override;
    bool GetFileThumbnail(long long itemID, const std::string& path, int kind, long long duration,
                          CThumbnailBytes& thumbnail, int position, int streamIndex, bool blank) override;
    std::string GetPathForThumbnail(long long itemID, int subtype, int& position) override;
    bool GetThumbnailExternal(const std::string& path, int kind, CThumbnailBytes& thumbnail) override;
    // Ends the item's thumbnail runs of the ffmpeg program, the one under way and
    // those its worker would start after it: a stop of the program does not wait
    // for them.
    void StopTools(long long itemID) override;
    void StartAutoTranscodes(bool serverFlag, long long itemID, CThreadTranscoders* transcoders,
                             CDevices* devices) override;

private:
    using StopFlag = std::shared_ptr<std::atomic<bool>>;
    // The item's flag, made when missing.
    StopFlag RunStop(long long itemID);

    const bool m_ServerFlag;
    CThumbnailSources m_Thumbnails;
    const bool m_ShareLinkThumbnails;
    CHardLinkThumbnails m_LinkThumbnails;
    // The stop flags of the items whose thumbnail runs are under way. A stopped
    // item keeps its flag for the life of the steps, so a run its worker starts
    // after the stop ends at once; the file queue stops every worker together and
    // these steps end with it.
    std::mutex m_RunStopsLock;
    std::map<long long, StopFlag> m_RunStops;
};
