#pragma once
// Parts of the File Locations page that stand without widgets: the check of the
// six folders when the page is left, and the stop procedure a folder move runs
// first (transcodes cancelled and drained, the service stopped), whose polls
// wait on an injectable clock.
#include <functional>
#include <string>

#include "desktop/Dialogs/OkResult.h"

namespace tsm::options {

struct FolderFields {
    std::string logs, transcoding, transcoders, artwork, subtitles, databases;
};

// Databases, Transcoding, Transcoders, Logs must name existing folders (633 when
// empty, 384 with the path when missing); Artwork and Subtitles may be empty.
tsm::dialogs::OkResult CheckFolderFields(const FolderFields& fields);

struct StopServices {
    std::function<void()> cancelTranscodings;
    std::function<int()> unfinishedTranscodings;
    std::function<int()> serviceStatus;  // 1: stopped
    // Starts the server program with "stop": 0, or the error of the start.
    std::function<int()> sendStop;
    std::function<void(int ms)> wait;
};

// Accepted once the queue is drained and the service reads stopped; refused
// with 638/639 (queue), 640 with the start error, or 640/639 (service). Refused
// without a message (id 0) when `cancelled` says so between two polls.
tsm::dialogs::OkResult RunStopProcedure(const StopServices& services, const std::function<bool()>& cancelled = {});

}  // namespace tsm::options
