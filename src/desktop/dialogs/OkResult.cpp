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

}  // namespace tsm::dialogs
