// Moving the transcoding folder between real temp folders: what moves, what is
// refused, and that nothing in the target is ever overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "desktop/Options/FileLocationsChecks.h"
#include "desktop/Options/FolderMove.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using tsm::options::FolderMoveResult;
using tsm::options::MoveTranscodingFolder;

namespace {
// Creates the parent folders first, because ofstream makes no directories and would fail silently.
// The unnamed stream closes at the end of its statement, so the text is on disk before the caller
// goes on.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}
// A file that is missing cannot be opened and reads as an empty string, so comparing the result
// with a non-empty text also proves that the file exists.
std::string Read(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// An old folder with a hidden file, a nested folder and a link pointing out of it.
void Fill(const fs::path& old, const fs::path& outside) {
    Write(old / ".hidden", "h");
    Write(old / "a.ts", "aaa");
    // Two levels deep, so a move that handled only direct children of the old folder would lose
    // this file.
    Write(old / "sub" / "nested" / "b.ts", "bbb");
    Write(outside, "outside");
    // The first argument is what the link points to, the second where the link is made. With the
    // link, the old folder has four top entries: .hidden, a.ts, sub and out.
    fs::create_symlink(outside, old / "out");
}
void ExpectMoved(const fs::path& target, const fs::path& outside) {
    EXPECT_EQ(Read(target / ".hidden"), "h");
    EXPECT_EQ(Read(target / "a.ts"), "aaa");
    EXPECT_EQ(Read(target / "sub" / "nested" / "b.ts"), "bbb");
    // is_symlink looks at the link itself. A move that followed the link would leave a regular
    // file holding "outside" here, and read_symlink would fail.
    EXPECT_TRUE(fs::is_symlink(target / "out"));
    EXPECT_EQ(fs::read_symlink(target / "out"), outside);
    // The linked file lies outside the moved folder and has to survive both the move and the
    // removal of the old folder.
    EXPECT_EQ(Read(outside), "outside");
}
}  // namespace

TEST(TranscodingFolderMove, MovesEverythingAndRemovesTheOldFolder) {
    tsm::test::TempDir dir;
    const fs::path old = fs::path(dir.Path()) / "old";
    const fs::path outside = fs::path(dir.Path()) / "elsewhere" / "file";
    Fill(old, outside);
    // Nothing creates this folder beforehand, so the move has to make it as well as the subfolder
    // inside it. The space in the name is part of the check.
    const std::string chosen = dir.Path() + "new place";
    std::vector<std::pair<size_t, size_t>> steps;
    const FolderMoveResult result = MoveTranscodingFolder(
        old.string() + "/", chosen, [&](size_t moved, size_t total) { steps.emplace_back(moved, total); });
    EXPECT_EQ(result.outcome, FolderMoveResult::kMoved) << result.error.message();
    // The chosen folder is only the parent: the files land in a fixed subfolder of it, reported
    // with a trailing slash.
    EXPECT_EQ(result.target, chosen + "/Tesmarin_Transcoding/");
    ExpectMoved(result.target, outside);
    EXPECT_FALSE(fs::exists(old));
    // Four entries at the top: one step before each, then the end.
    const std::vector<std::pair<size_t, size_t>> expected{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}};
    // Progress counts top entries only: sub is one step whatever it holds, so b.ts does not add a
    // fifth.
    EXPECT_EQ(steps, expected);
}

// A rename cannot cross file systems, so this move has to copy the entries and then delete the old
// ones.
TEST(TranscodingFolderMove, AcrossFileSystemsCopiesExclusively) {
    struct stat shm {
    }, tmp{};
    tsm::test::TempDir dir;
    // The device numbers are compared only after both stat calls succeeded. On one shared file
    // system a rename would do, and the test would prove nothing about copying.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.Path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "/dev/shm and the temp folder share a file system here";
    // This folder is outside the TempDir, so nothing removes it automatically. The process id
    // keeps test runs going on at the same time apart.
    const fs::path old = fs::path("/dev/shm") / ("tsm-move-" + std::to_string(::getpid()));
    const fs::path outside = fs::path(dir.Path()) / "elsewhere" / "file";
    Fill(old, outside);
    const FolderMoveResult result = MoveTranscodingFolder(old.string(), dir.Path() + "target");
    EXPECT_EQ(result.outcome, FolderMoveResult::kMoved) << result.error.message();
    ExpectMoved(result.target, outside);
    EXPECT_FALSE(fs::exists(old));
    // Does nothing after a successful move, since remove_all accepts a missing path. The checks
    // above are EXPECT, not ASSERT, so that a failure still reaches this cleanup.
    fs::remove_all(old);
}

TEST(TranscodingFolderMove, ASameNamedFileInTheTargetIsKeptAndFailsTheMove) {
    tsm::test::TempDir dir;
    const fs::path old = fs::path(dir.Path()) / "old";
    Fill(old, fs::path(dir.Path()) / "elsewhere" / "file");
    const fs::path target = fs::path(dir.Path()) / "chosen" / "Tesmarin_Transcoding";
    // One clash at the top and one inside a folder that exists on both sides, so the protection is
    // tested at both depths.
    Write(target / "a.ts", "keep me");
    Write(target / "sub" / "nested" / "b.ts", "keep me too");
    std::pair<size_t, size_t> last;
    const FolderMoveResult result = MoveTranscodingFolder(old.string(), (fs::path(dir.Path()) / "chosen").string(),
                                                          [&](size_t moved, size_t total) {
                                                              last = {moved, total};
                                                          });
    EXPECT_EQ(result.outcome, FolderMoveResult::kFailed);
    EXPECT_EQ(last, std::make_pair(size_t{4}, size_t{4})) << "a failed move still ends the progress";
    EXPECT_TRUE(result.error);
    EXPECT_EQ(Read(target / "a.ts"), "keep me");
    EXPECT_EQ(Read(target / "sub" / "nested" / "b.ts"), "keep me too");
    EXPECT_TRUE(fs::exists(old));
    // Both sources must still hold their text: a missing file reads as empty, and the sum would
    // fall short of "aaabbb".
    EXPECT_EQ(Read(old / "a.ts") + Read(old / "sub" / "nested" / "b.ts"), "aaa" + std::string("bbb"));
}

TEST(TranscodingFolderMove, TargetsAtInsideOrAroundTheOldFolderAreRefused) {
    tsm::test::TempDir dir;
    const fs::path parent = fs::path(dir.Path()) / "media";
    // The old folder bears the very name the move appends. Choosing media therefore gives
    // media/Tesmarin_Transcoding, the old folder itself; with deep as the old folder, the same
    // target encloses it.
    const fs::path old = parent / "Tesmarin_Transcoding";
    const fs::path deep = old / "inner";
    Write(deep / "a.ts", "aaa");
    struct Case {
        fs::path old, chosen;
    } cases[] = {
        {old, parent},             // the same folder
        {old, parent / "." / ""},  // the same, written otherwise
        {old, old},                // inside the old folder
        {old, deep},               // deeper inside
        {deep, parent},            // around it
    };
    // The cases share one tree, which works because a refusal must leave it as it was; the read
    // after each case checks that.
    for (const Case& c : cases) {
        const FolderMoveResult result = MoveTranscodingFolder(c.old.string(), c.chosen.string());
        EXPECT_EQ(result.outcome, FolderMoveResult::kRefused) << c.old << " -> " << c.chosen;
        EXPECT_EQ(Read(deep / "a.ts"), "aaa");
    }
}

namespace {
using tsm::options::FolderFields;
using tsm::options::StopServices;

// A queue and a service that answer from counters; the clock only counts.
struct FakeServer {
    int unfinishedUntilPoll = 0;  // the queue drains after this many waits
    // Counted from the first wait of all, including those spent on the queue. With {3, 10} the
    // queue takes three waits and the service seven more, ten in total.
    int stoppedAfterPoll = 0;     // the service reads stopped after this many waits (-1: never)
    int stopError = 0;
    int waits = 0;
    int waitedMs = 0;
    int stopsSent = 0;
    bool cancelled = false;
    // The functions hold a pointer to this object, so it must stay alive and in place while they
    // are used.
    StopServices Services() {
        return {[this] { cancelled = true; }, [this] { return waits < unfinishedUntilPoll ? 1 : 0; },
                [this] { return stoppedAfterPoll >= 0 && waits >= stoppedAfterPoll ? 1 : 4; },
                [this] {
                    ++stopsSent;
                    return stopError;
                },
                [this](int ms) {
                    ++waits;
                    waitedMs += ms;
                }};
    }
};
}  // namespace

TEST(FileLocationsChecks, FoldersAreCheckedInOrderAndOnlyArtworkAndSubtitlesMayBeEmpty) {
    tsm::test::TempDir dir;
    const std::string ok = dir.Path();
    const std::string missing = dir.Path() + "missing";
    // The braces fill FolderFields by position, so reordering its members changes what each row
    // means. An empty field gives 633 with no content, a path that does not exist gives 384 with
    // that path.
    struct Case {
        FolderFields fields;
        unsigned refusal;
        std::string content;
    } cases[] = {
        {{ok, ok, ok, ok, ok, ok}, 0, ""},
        {{ok, ok, ok, "", "", ok}, 0, ""},
        {{ok, "", "", ok, ok, ""}, 633, ""},            // databases first
        {{ok, missing, "", ok, ok, ok}, 384, missing},  // then transcoding
        {{ok, ok, "", ok, ok, ok}, 633, ""},            // then transcoders
        {{"", ok, ok, ok, ok, ok}, 633, ""},            // logs may not be empty
        {{ok, ok, ok, missing, ok, ok}, 384, missing},  // artwork, when given, must exist
        {{ok, ok, ok, ok, missing + "2", ok}, 384, missing + "2"},
    };
    for (const Case& c : cases) {
        const tsm::dialogs::OkResult result = tsm::options::CheckFolderFields(c.fields);
        EXPECT_EQ(result.refusalId, c.refusal) << c.fields.transcoding << "|" << c.fields.artwork;
        EXPECT_EQ(result.content, c.content);
    }
}

TEST(FileLocationsChecks, TheStopProcedureOnAFakeClock) {
    // Each wait is 50 ms, so 8001 waits for the queue are just over 400 seconds and 4001 for the
    // service just over 200. A queue that never drains ends the procedure before any stop is sent.
    struct Case {
        const char* name;
        FakeServer server;
        unsigned refusal;
        int stopsSent;
        int waits;
    } cases[] = {
        {"already stopped, empty queue", {0, 0}, 0, 0, 0},  {"queue drains, service stops", {3, 10}, 0, 1, 10},
        {"queue never drains", {1 << 30, 0}, 638, 0, 8001}, {"service never stops", {0, -1}, 640, 1, 4001},
        {"the stop cannot be sent", {0, -1, 2}, 640, 1, 0},
    };
    for (Case& c : cases) {
        const tsm::dialogs::OkResult result = tsm::options::RunStopProcedure(c.server.Services());
        EXPECT_TRUE(c.server.cancelled) << c.name;
        EXPECT_EQ(result.refusalId, c.refusal) << c.name;
        EXPECT_EQ(c.server.stopsSent, c.stopsSent) << c.name;
        EXPECT_EQ(c.server.waits, c.waits) << c.name;
        EXPECT_EQ(c.server.waitedMs, 50 * c.waits) << c.name;
        // Each failure is acknowledged with OK: no cancelling it.
        if (c.refusal != 0) EXPECT_FALSE(result.cancellable) << c.name;
    }
    FakeServer cannotSend{0, -1, 2};
    const tsm::dialogs::OkResult unsent = tsm::options::RunStopProcedure(cannotSend.Services());
    EXPECT_EQ(unsent.content, "Execution error: 2");
    EXPECT_EQ(unsent.footer, "Please contact support about this with the error code.");
    FakeServer neverStops{0, -1};
    EXPECT_EQ(tsm::options::RunStopProcedure(neverStops.Services()).footer, "") << "only the failed start has a footer";
}

// Cancel: between two polls of the stop, or between two entries of the move. A
// cancelled stop ends without a message; a cancelled move brings back what had moved.
TEST(FileLocationsChecks, ACancelledStopEndsAtTheNextPollWithoutAMessage) {
    // Without the cancel this service would be polled 4001 times. Refusal id 0 with accepted false
    // is what tells a cancel from a failure that has a message.
    FakeServer server{0, -1};
    const tsm::dialogs::OkResult result =
        tsm::options::RunStopProcedure(server.Services(), [&] { return server.waits >= 3; });
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.refusalId, 0u);
    EXPECT_EQ(server.waits, 3);
}

TEST(TranscodingFolderMove, ACancelledMoveBringsBackWhatHadMoved) {
    tsm::test::TempDir dir;
    const fs::path old = fs::path(dir.Path()) / "old";
    const fs::path outside = fs::path(dir.Path()) / "elsewhere" / "file";
    Fill(old, outside);
    // Keeps the highest count reported, so the cancel condition stays true once two entries have
    // moved, even if later reports were lower.
    size_t reached = 0;
    const FolderMoveResult result = MoveTranscodingFolder(
        old.string(), dir.Path() + "chosen", [&](size_t moved, size_t) { reached = std::max(reached, moved); },
        [&] { return reached >= 2; });
    EXPECT_EQ(result.outcome, FolderMoveResult::kCancelled) << result.error.message();
    // The same check as after a move, now on the old folder: everything is back, the link still as
    // a link.
    ExpectMoved(old, outside);
    EXPECT_FALSE(fs::exists(result.target)) << "the target made for the move is gone again";
}
