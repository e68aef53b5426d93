#pragma once
// The test of one online URL, shared by the online URL dialog and the test
// dialog: the URL is completed and rewritten, probed on a worker thread with a
// time limit, and the media information found replaces the record's own (one
// set of streams however often it is tested). The record's Type tells the
// outcome: 0 when nothing was found. Messages go to the caller's window.
#include <functional>
#include <string>

class CDBItemFile;

namespace tsm::dialogs {

struct URLTestHooks {
    // A refusal by string id, with the content text ("" for none).
    std::function<void(unsigned id, const std::string& content)> showError;
    // Runs between two waits: the caller's window stays painted (user input kept out).
    std::function<void()> pump;
    // 300 waits of 100 ms; tests make the limit short.
    int waits = 300;
    int waitMs = 100;
};

// Returns the URL as tested; the record gets the media information found.
std::string TestURL(const std::string& url, CDBItemFile& record, const URLTestHooks& hooks);

}  // namespace tsm::dialogs
