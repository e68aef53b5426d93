/*
 * Fills in the task dialogs for refusals and for yes-or-no questions, taking the main texts from
 * the string table by id; showing them is left to the caller.
 */
#include "desktop/Dialogs/OkResult.h"

#include "desktop/Base/Msg.h"

namespace tsm::dialogs {

TaskDialogContent RefusalSpec(const OkResult& refusal) {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kError;
    spec.mainInstruction = CMsg(refusal.refusalId).Text();
    spec.content = refusal.content;
    spec.footer = refusal.footer;
    spec.buttons = {{TaskDialogContent::kOk, "OK"}};
    spec.defaultId = TaskDialogContent::kOk;
    spec.cancellable = refusal.cancellable;
    return spec;
}

TaskDialogContent YesNoQuestion(unsigned mainId, unsigned contentId) {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kQuestion;
    spec.mainInstruction = CMsg(mainId).Text();
    spec.content = CMsg(contentId).Text();
    spec.buttons = TaskDialogContent::YesNo();
    // Without this the dialog could be closed with neither Yes nor No, and callers would have a
    // third answer to handle.
    spec.cancellable = false;
    return spec;
}

}  // namespace tsm::dialogs
