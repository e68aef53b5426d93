#pragma once
// Thumbnails and subtitle conversions made through the loaded FFmpeg libraries,
// step for step as the ffmpeg program makes them from the helper's arguments, so
// the files written are the program's. Each answers false, leaving no file
// behind, whenever it cannot: the caller then runs the program.

#include <string>

#include "core/Analysis/FFmpegHelper.h"

namespace tsm::analysis {

// The PNG of "ffmpeg [-ss position] -i file:<path> [-map 0:<streamIndex>] -frames:v 1 <outputPath>".
bool WriteThumbnailInProcess(const CFFmpegCalls& av, const std::string& path, int position, int streamIndex,
                             const std::string& outputPath, const StopCheck& stop);

// The ASS file of "ffmpeg [-f format] -sub_charenc <charenc> -i file:<path> [-map 0:<streamIndex>] -f ass
// <outputPath>"; format null for the probed one, streamIndex -1 for the program's own choice.
bool WriteSubtitlesInProcess(const CFFmpegCalls& av, const std::string& path, const char* format,
                             const std::string& charenc, int streamIndex, const std::string& outputPath,
                             const StopCheck& stop);

}  // namespace tsm::analysis
