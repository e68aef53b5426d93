/*
 * Hands a finished probe's results to another record; the strings and lists are moved out, so the
 * probed record's streams must not be read afterwards.
 */
#include "desktop/Dialogs/ProbedMedia.h"

#include "core/Records/DBItemFile.h"

namespace tsm::dialogs {

void TakeProbedStreams(CDBItemFile& probed, CDBItemFile& record) {
    record.Container = std::move(probed.Container);
    record.Duration = probed.Duration;
    record.Bitrate = probed.Bitrate;
    record.AudioStreams = std::move(probed.AudioStreams);
    record.VideoStreams = std::move(probed.VideoStreams);
    record.SubtitleStreams = std::move(probed.SubtitleStreams);
}

}  // namespace tsm::dialogs
