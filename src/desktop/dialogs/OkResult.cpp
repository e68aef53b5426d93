/*
 * Builds the task dialogs for a refused OK and for a yes/no question, turning message ids into
 * texts.
 */
#include "desktop/dialogs/OkResult.h"

#include "desktop/App/Msg.h"

namespace tsm::dialogs {

TaskDialogSpec RefusalSpec(const OkResult& refusal) {
    TaskDialogSpec spec;
    spec.icon = TaskDialogSpec::kError;
    spec.mainInstruction = CMsg(refusal.refusalId).Text();
    spec.content = refusal.content;
    spec.buttons = {{1, "OK"}};
    spec.defaultId = 1;
    return spec;
}

TaskDialogSpec YesNoQuestion(unsigned mainId, unsigned contentId) {
    TaskDialogSpec spec;
    spec.icon = TaskDialogSpec::kQuestion;
    spec.mainInstruction = CMsg(mainId).Text();
    spec.content = CMsg(contentId).Text();
    spec.buttons = {{kYes, "Yes"}, {kNo, "No"}};
    // With cancelling off, the answer has to be kYes or kNo.
    spec.cancellable = false;
    return spec;
}

}  // namespace tsm::dialogs
