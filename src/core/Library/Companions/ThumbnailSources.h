#pragma once
// Where a library file's thumbnail comes from: a frame or picture the ffmpeg
// program cuts from the file (or the photo itself), the VOB file and position of
// a DVD folder, or a cover image lying beside the file. Every thumbnail is a JPEG
// fitted into the process's thumbnail square.

#include <string>
#include <vector>

struct CThumbnailBytes;

class CThumbnailSources {
public:
    explicit CThumbnailSources(bool serverFlag) : m_ServerFlag(serverFlag) {}

    // A thumbnail made from the media file itself; position in seconds or -1,
    // stream index or -1. True when bytes were made.
    bool GetFileThumbnail(const std::string& path, int kind, long long duration, CThumbnailBytes& thumbnail,
                          int position, int streamIndex, bool blank);
    // For a DVD folder (subtype 12): the VOB file the frame is cut from, and the
    // position (written only when an angle was walked); "" for none.
    std::string GetPathForThumbnail(long long itemID, int subtype, int& position);
    // A cover image file of the media file, made into the thumbnail; true when a
    // cover was found, whether or not it could be read.
    bool GetThumbnailExternal(const std::string& path, int kind, CThumbnailBytes& thumbnail);
    // Where in an angle the frame is cut, from its chapters' lengths in seconds:
    // half the first chapter longer than 40 seconds, else one second before the
    // end of the last one shorter than 15, else 15.
    static int PositionInAngle(const std::vector<double>& chapterSeconds);
    // The cover file itself, "" when there is none.
    std::string FindCover(const std::string& path, int kind);

private:
    const bool m_ServerFlag;
};
