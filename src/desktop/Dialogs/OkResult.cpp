#include "desktop/Dialogs/OkResult.h"

#include "desktop/Base/Msg.h"

namespace tsm::dialogs {

TaskDialogContent RefusalSpec(const OkResult& refusal) {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kError;
    spec.mainInstruction = CMsg(refusal.refusalId).Text();
    spec.content = refusal.content;
    spec.buttons = {{1, "OK"}};
    spec.defaultId = 1;
    return spec;
}

TaskDialogContent YesNoQuestion(unsigned mainId, unsigned contentId) {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kQuestion;
    spec.mainInstruction = CMsg(mainId).Text();
    spec.content = CMsg(contentId).Text();
    spec.buttons = {{kYes, "Yes"}, {kNo, "No"}};
    spec.cancellable = false;
    return spec;
}

}  // namespace tsm::dialogs
