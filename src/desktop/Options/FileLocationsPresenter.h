#pragma once
// The File Locations page's OK without widgets: a new transcoding folder is
// filled by the safe move after the stop procedure (both long steps run where the
// page says, and may be cancelled), a new databases folder is
// left to the server program at the desktop's exit, and artwork, subtitles and
// transcoders are stored. Any move raises the shut-down flag, which stays raised
// when a later step aborts.
#include <functional>
#include <string>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Options/FileLocationsChecks.h"
#include "desktop/Options/FolderMove.h"

class CDBConfig;

class CFileLocationsPresenter {
public:
    static constexpr int kMoveNow = 101;
    static constexpr int kSkipMove = 102;
    static constexpr unsigned kTargetOverlaps = 61573;

    struct Services {
        tsm::options::StopServices stop;
        std::function<void(const std::string& folder)> setPendingDatabases;
        // Runs the stop procedure and the move off the window's thread, under a progress
        // the user may cancel; empty: in place.
        tsm::options::LongStepRunner runLong;
    };
    using Report = std::function<void(const tsm::dialogs::OkResult&)>;

    CFileLocationsPresenter(CDBConfig* config, Services services);

    tsm::options::FolderFields& Fields() { return m_Fields; }
    tsm::dialogs::OkResult OnKillActive() const { return tsm::options::CheckFolderFields(m_Fields); }
    // Questions through `ask`, failures through `report`; raises `shutDown` as the moves demand.
    void OnOK(const tsm::dialogs::Ask& ask, const Report& report, bool& shutDown);

    // What a failed move of the transcoding folder, or a failed removal of the old one,
    // reports: the error and whether the user stopped it, acknowledged with OK.
    static tsm::dialogs::OkResult MoveFailure(int error, bool aborted);
    static tsm::dialogs::OkResult DeleteFailure(int error);

private:
    enum class Step { kGoOn, kAbort, kMove };
    void RunLong(const std::string& label, const std::function<void(const tsm::options::LongStep&)>& step);
    // The answer to a move question: move (after the stop procedure), skip it, or abort.
    Step AskAndStop(int answer, const Report& report, bool& shutDown);
    Step MoveTranscoding(const tsm::dialogs::Ask& ask, const Report& report, bool& shutDown, bool& moved);
    Step MoveDatabases(const tsm::dialogs::Ask& ask, const Report& report, bool& shutDown);
    void StoreOthers(bool& shutDown);

    CDBConfig* m_Config;
    Services m_Services;
    tsm::options::FolderFields m_Fields;
};
