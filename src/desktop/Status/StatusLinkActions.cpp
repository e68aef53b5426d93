/*
 * Turns the tag of a clicked link into calls on the helper database. OnLink splits the tag into a
 * three-character prefix and a row id; stopping or removing goes through Confirm first, while
 * starting and pausing write the new status directly. For a transcode the outcome is a requested
 * status in its row. The prefixes must match those StatusMarkup.cpp writes into its links.
 */
#include "desktop/Status/StatusLinkActions.h"

#include <strings.h>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Records/DBTranscodeTaskState.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WholeNumber.h"
#include "desktop/Widgets/DialogService.h"

namespace {
constexpr const char* kStatusLinkActionsSource = "TesmarinMediaStatusView";
constexpr const char* kStatusLinkActionsFunction = "CTesmarinMediaStatusView::OnHyperlinkClick";
// The result of ShowTaskDialog that means Yes; any other result counts as a refusal.
constexpr int kYes = 6;

}  // namespace

bool CStatusLinkActions::Confirm(unsigned instruction, const std::string& content) {
    TaskDialogContent spec;
    spec.mainInstruction = CMsg(instruction).Text();
    spec.content = content;  // a title or path, shown as plain text
    // The system's Yes, No and Cancel; the dialog adds Cancel for a closable question.
    spec.buttons = TaskDialogContent::YesNo();
    spec.cancellable = true;
    spec.icon = TaskDialogContent::kQuestion;
    return CDialogService::Instance().ShowTaskDialog(m_Parent, spec) == kYes;
}

// Stop (540) and remove (541) both end in kStopRequested; the instruction changes just the
// question. The row is read for its title, and a transcode gone since the pane was drawn raises no
// question.
void CStatusLinkActions::OnTranscodeQuestion(long long id, unsigned instruction) {
    if (id <= 0) return;
    std::unique_ptr<CDBTranscoding> row;
    m_Helper.GetTranscoding(id, row);
    if (row && Confirm(instruction, row->FileTitle))
        m_Helper.SetTranscodingStatus(id, TranscodeTaskState::kStopRequested);
}

void CStatusLinkActions::OnStopFolder(long long id) {
    if (id <= 0) {
        DESKTOP_LOG(SEVERE, kStatusLinkActionsSource, kStatusLinkActionsFunction, "Clicked on folder ID: %lld", id);
        return;
    }
    std::unique_ptr<CDBItemFolder> folder;
    m_DB.GetItemFolder(id, folder, false, nullptr);
    if (!folder) {
        DESKTOP_LOG(SEVERE, kStatusLinkActionsSource, kStatusLinkActionsFunction,
                    "Clicked on folder ID: %lld, not found in database!", id);
        return;
    }
    if (!Confirm(542, folder->Path)) return;
    // The walk is told to stop before the folder's row is deleted.
    if (m_Files) m_Files->StopFolderThreads(id);
    m_Helper.DeleteProcessedFolder(id);
}

void CStatusLinkActions::OnLink(const std::string& tag) {
    if (tag == "ClearFailedFiles") {
        m_Helper.DeleteFailedItems();
        return;
    }
    // "TS-42" splits into prefix "TS-" and id 42; a tag of three characters or fewer has no room
    // for an id.
    if (tag.size() <= 3) return;
    const std::string prefix = tag.substr(0, 3);
    const long long id = tsm::desktop::LeadingNumber(tag.substr(3));
    // Prefixes compare without regard to case, unlike the whole-word tag above.
    const auto is = [&](const char* name) { return strcasecmp(prefix.c_str(), name) == 0; };
    if (is("TS-"))
        OnTranscodeQuestion(id, 540);
    else if (is("TR-"))
        OnTranscodeQuestion(id, 541);
    else if (is("FS-"))
        OnStopFolder(id);
    else if (is("TG-") && id > 0)
        m_Helper.SetTranscodingStatus(id, TranscodeTaskState::kResumeRequested);
    else if (is("TP-") && id > 0)
        m_Helper.SetTranscodingStatus(id, TranscodeTaskState::kHeld);
}
