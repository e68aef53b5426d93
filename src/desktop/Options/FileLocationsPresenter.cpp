/*
 * Carries out the folder changes confirmed on OK, by comparing the edited fields with the paths in
 * the configuration. OnOK tries the transcoding move, then the databases move, then stores the
 * rest; each move asks its question, runs the stop procedure through AskAndStop and answers with a
 * Step. kAbort ends OnOK before the later stages, while kGoOn also covers an unchanged folder, a
 * skipped move and a failed one. The caller's shutDown flag is raised here but never lowered.
 */
#include "desktop/Options/FileLocationsPresenter.h"

#include <filesystem>

#include "core/Database/Config/DBConfig.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Options/FolderMove.h"
#include "platform/runtime/StringUtil.h"

using tsm::dialogs::OkResult;

namespace {
constexpr const char* kFileLocationsPresenterSource = "Desktop";
constexpr const char* kFileLocationsPresenterFunction = "CPPOptionsFileLocations::OnOK";
constexpr unsigned kStopSteps = 635;

std::string WithSlash(std::string folder) {
    // Gives a folder one spelling, so that two texts can be compared; an empty text becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void EnsureFolder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return;
    // A failure is logged and nothing more, so callers cannot tell that the folder may still be
    // missing.
    std::filesystem::create_directories(folder, error);
    if (error)
        DESKTOP_LOG(SEVERE, kFileLocationsPresenterSource, kFileLocationsPresenterFunction,
                    "SHCreateDirectoryEx failed: %s - %ld", folder.c_str(), static_cast<long>(error.value()));
}

// The move question: go on with the move (101), skip it (102) or cancel everything.
TaskDialogContent MoveQuestion(unsigned instruction, unsigned moveNow, unsigned skip) {
    TaskDialogContent spec;
    spec.mainInstruction = CMsg(instruction).Text();
    spec.content = CMsg(kStopSteps).Text();
    // AskAndStop reads these ids: 101 moves, 102 skips, and any other answer aborts.
    spec.buttons = {{CFileLocationsPresenter::kMoveNow, CMsg(moveNow).Text()},
                    {CFileLocationsPresenter::kSkipMove, CMsg(skip).Text()},
                    {TaskDialogContent::kCancel, CMsg(335).Text()}};
    return spec;
}

// A failed step's message names the error and whether the user stopped it.
OkResult Failure(unsigned instruction, unsigned content, int error, bool aborted) {
    // The message takes two numbers, the error and 1 or 0 for a stop by the user: error 28 without
    // a stop gives {28, 0}.
    return OkResult::Failed(instruction, CMsg::Format(content, {static_cast<long long>(error), aborted ? 1LL : 0LL}));
}
}  // namespace

OkResult CFileLocationsPresenter::MoveFailure(int error, bool aborted) { return Failure(643, 642, error, aborted); }

// The removal of the old folder has no cancel of its own, hence the fixed false.
OkResult CFileLocationsPresenter::DeleteFailure(int error) { return Failure(645, 644, error, false); }

CFileLocationsPresenter::CFileLocationsPresenter(CDBConfig* config, Services services)
    : m_Config(config), m_Services(std::move(services)) {
    // These are copies to edit: OnOK finds a change by comparing them with what the configuration
    // holds at that time.
    m_Fields.logs = CDBConfig::GetLogsPath();
    m_Fields.transcoding = config->GetPathToTranscoding();
    m_Fields.transcoders = config->GetPathToTranscoders();
    m_Fields.artwork = config->GetPathToArtwork();
    m_Fields.subtitles = config->GetPathToSubtitles();
    m_Fields.databases = config->GetPathToDBs();
}

void CFileLocationsPresenter::OnOK(const tsm::dialogs::Ask& ask, const Report& report, bool& shutDown) {
    bool moved = false;
    // An abort here leaves before any path of this OK is stored. `moved` is separate from the
    // step, because kGoOn is also returned when no move took place.
    if (MoveTranscoding(ask, report, shutDown, moved) == Step::kAbort) return;
    // After a transcoding move a changed databases folder waits for another time.
    if (!moved && MoveDatabases(ask, report, shutDown) == Step::kAbort) return;
    StoreOthers(shutDown);
}

void CFileLocationsPresenter::RunLong(const std::string& label,
                                      const std::function<void(const tsm::options::LongStep&)>& step) {
    // The step must have finished when the runner returns: the callers' lambdas write to locals by
    // reference, and the result is read straight after.
    if (m_Services.runLong) return m_Services.runLong(label, step);
    // An empty LongStep has neither progress nor cancelled, so a step run in place cannot be
    // stopped by the user.
    step({});
}

CFileLocationsPresenter::Step CFileLocationsPresenter::AskAndStop(int answer, const Report& report, bool& shutDown) {
    if (answer == kSkipMove) return Step::kGoOn;
    if (answer != kMoveNow) return Step::kAbort;
    // Raised before the stop procedure starts, as that cancels the transcodings at once; a failed
    // or cancelled stop leaves it raised.
    shutDown = true;
    OkResult stopped = OkResult::Accepted();
    RunLong("Stopping the server and the transcoding queue...", [&](const tsm::options::LongStep& step) {
        stopped = tsm::options::RunStopProcedure(m_Services.stop, step.cancelled);
    });
    if (!stopped.accepted) {
        report(stopped);
        return Step::kAbort;
    }
    return Step::kMove;
}

CFileLocationsPresenter::Step CFileLocationsPresenter::MoveTranscoding(const tsm::dialogs::Ask& ask,
                                                                       const Report& report, bool& shutDown,
                                                                       bool& moved) {
    const std::string old = m_Config->GetPathToTranscoding();
    // Done before the comparison, so a missing folder in use is made again even when the field is
    // unchanged.
    EnsureFolder(old);
    if (m_Fields.transcoding == old) return Step::kGoOn;
    const Step asked = AskAndStop(ask(MoveQuestion(634, 636, 637)), report, shutDown);
    // A skip gives kGoOn, a cancelled question or a failed stop kAbort; either way the configured
    // path stays.
    if (asked != Step::kMove) return asked;
    DESKTOP_LOG(INFO, kFileLocationsPresenterSource, kFileLocationsPresenterFunction, "Moving from: %s, to: %s",
                (old + "*").c_str(), tsm::options::TranscodingFolderTarget(m_Fields.transcoding).c_str());
    tsm::options::FolderMoveResult result;
    RunLong("Moving the transcoding folder...", [&](const tsm::options::LongStep& step) {
        result = tsm::options::MoveTranscodingFolder(old, m_Fields.transcoding, step.progress, step.cancelled);
    });
    if (result.outcome == tsm::options::FolderMoveResult::kMoved ||
        result.outcome == tsm::options::FolderMoveResult::kOldKept) {
        // The move removes the old folder once it is empty; one still there held more
        // than the move could take, and is kept (and named below) rather than deleted.
        const std::string oldName = !old.empty() && old.back() == '/' ? old.substr(0, old.size() - 1) : old;
        DESKTOP_LOG(INFO, kFileLocationsPresenterSource, kFileLocationsPresenterFunction, "Checking for existince: %s",
                    oldName.c_str());
        if (result.outcome == tsm::options::FolderMoveResult::kOldKept)
            DESKTOP_LOG(INFO, kFileLocationsPresenterSource, kFileLocationsPresenterFunction, "Deleting: %s",
                        oldName.c_str());
    }
    // Only kMoved and kOldKept leave the switch for the store below; the other three return first,
    // so the configuration keeps naming the old folder.
    switch (result.outcome) {
        case tsm::options::FolderMoveResult::kRefused:
            report(OkResult::Refused(kTargetOverlaps, result.target));
            return Step::kGoOn;
        case tsm::options::FolderMoveResult::kCancelled:
        case tsm::options::FolderMoveResult::kFailed: {
            // A move the user stopped is told like a failed one: what had moved went back,
            // the old folder stays in use, and the rest of the confirmed changes go ahead.
            const bool aborted = result.outcome == tsm::options::FolderMoveResult::kCancelled;
            DESKTOP_LOG(SEVERE, kFileLocationsPresenterSource, kFileLocationsPresenterFunction,
                        "Error in move: %d (%d)", result.error.value(), aborted ? 1 : 0);
            report(MoveFailure(result.error.value(), aborted));
            return Step::kGoOn;
        }
        case tsm::options::FolderMoveResult::kOldKept:
            DESKTOP_LOG(SEVERE, kFileLocationsPresenterSource, kFileLocationsPresenterFunction,
                        "Error in deleting: %d (%d)", result.error.value(), 0);
            report(DeleteFailure(result.error.value()));
            break;
        case tsm::options::FolderMoveResult::kMoved:
            break;
    }
    // The path stored is the subfolder filled by the move, not the text typed: "/mnt/big" is
    // stored as "/mnt/big/Tesmarin_Transcoding/".
    m_Config->SetPathToTranscoding(result.target);
    moved = true;
    return Step::kGoOn;
}

CFileLocationsPresenter::Step CFileLocationsPresenter::MoveDatabases(const tsm::dialogs::Ask& ask, const Report& report,
                                                                     bool& shutDown) {
    // The configured databases path is read but not written in this method, in contrast to
    // MoveTranscoding; a confirmed move only hands the new folder on.
    const std::string old = m_Config->GetPathToDBs();
    EnsureFolder(old);
    if (m_Fields.databases == old) return Step::kGoOn;
    const Step asked = AskAndStop(ask(MoveQuestion(752, 753, 754)), report, shutDown);
    // After a skip no folder is handed on, and OnOK still stores the other paths.
    if (asked != Step::kMove) return asked;
    // The server program moves the files when the desktop program has exited.
    m_Services.setPendingDatabases(WithSlash(m_Fields.databases));
    return Step::kGoOn;
}

void CFileLocationsPresenter::StoreOthers(bool& shutDown) {
    // Artwork and subtitles are stored unconditionally and as typed; unlike a new transcoders
    // folder they do not raise shutDown.
    m_Config->SetPathToArtwork(m_Fields.artwork);
    m_Config->SetPathToSubtitles(m_Fields.subtitles);
    // Linux paths differ by letter case, so only an identical text is the same folder.
    if (WithSlash(m_Fields.transcoders) != WithSlash(m_Config->GetPathToTranscoders())) {
        // Reached only for a real change: "/opt/t" against a stored "/opt/t/" is none, so it
        // demands no shut-down.
        shutDown = true;
        m_Config->SetPathToTranscoders(WithSlash(m_Fields.transcoders));
    }
}
