#include "desktop/Dialogs/OnlineURLTester.h"

#include "core/Records/DBItemFile.h"
#include "desktop/Dialogs/OnlineURLRules.h"
#include "desktop/Dialogs/ProbedMedia.h"
#include "desktop/Dialogs/ThreadFileInformation.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::dialogs {

namespace {
constexpr unsigned kTooShort = 423;
constexpr unsigned kNotInTime = 723;

// What a probe fills in, moved from the probe's own record into the caller's.
void TakeMediaInformation(CDBItemFile& from, CDBItemFile& to) {
    to.Type = from.Type;
    TakeProbedStreams(from, to);
    to.Album = std::move(from.Album);
    to.Artists = std::move(from.Artists);
    to.AlbumArtists = std::move(from.AlbumArtists);
    to.Authors = std::move(from.Authors);
    to.Genres = std::move(from.Genres);
    to.Year = from.Year;
    to.Month = from.Month;
    to.TrackOrder = from.TrackOrder;
    to.DateCreated = from.DateCreated;
}
}  // namespace

std::string TestURL(const std::string& url, CDBItemFile& record, const URLTestHooks& hooks) {
    if (tsm::str::Utf8CharCount(url) < 7) {
        hooks.showError(kTooShort, "");
        record.Type = 0;
        return url;
    }
    const std::string tested = RewriteWindowsMedia(ApplyHttpRule(url));

    // A fresh record: a probe that is given up on leaves nothing half written in
    // the caller's, and earlier tests' streams are replaced, not added to.
    CDBItemFile probe;
    CThreadFileInformation thread;
    thread.SetRequest(false, tested, &probe);
    record.Type = 0;
    if (!thread.Start()) return tested;
    bool ended = false;
    for (int wait = 0; wait < hooks.waits && !ended; ++wait) {
        ended = thread.WaitFor(hooks.waitMs);
        if (!ended && hooks.pump) hooks.pump();
    }
    thread.Stop();
    if (ended && thread.ExitCode() == 0) {
        TakeMediaInformation(probe, record);
    } else if (!ended) {
        hooks.showError(kNotInTime, tested);
    }
    return tested;
}

}  // namespace tsm::dialogs
