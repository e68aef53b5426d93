#pragma once
// The intake steps for what lies beside a media file and inside it besides its
// streams: metadata files, subtitle files and streams, the ".mta" link, and the
// thumbnail sources. The file queue is given one of these (SetIntakeSteps).

#include <string>

#include "core/Library/IntakeSteps.h"
#include "core/Library/ThumbnailSources.h"

class CFileCompanionSteps : public CIntakeSteps {
public:
    // Also lets the subtitle search start its conversion threads.
    explicit CFileCompanionSteps(bool serverFlag);

    void GetMetadataExternal(const std::string& path, CDBItemFile* record) override;
    void ProcessExternalFiles(long long itemID, const std::string& path, int kind, bool subtitles) override;
    bool StartEmbeddedSubtitles(bool serverFlag, long long itemID, const std::string& path) override;
    bool GetFileThumbnail(const std::string& path, int kind, long long duration, CThumbnailBytes& thumbnail,
                          int position, int streamIndex, bool blank) override;
    std::string GetPathForThumbnail(long long itemID, int subtype, int& position) override;
    bool GetThumbnailExternal(const std::string& path, int kind, CThumbnailBytes& thumbnail) override;

private:
    const bool m_ServerFlag;
    CThumbnailSources m_Thumbnails;
};
