/*
 * Puts the port problem to the user as a modal warning with two choices and turns the answer into
 * a control point code.
 */
#include "desktop/App/SearchPortQuestion.h"

#include <string>

#include "desktop/Base/Msg.h"
#include "desktop/Remote/DBCtrlPoint.h"
#include "desktop/Widgets/DialogService.h"

namespace tsm::desktop {

int AskAboutSearchPort(QWidget* owner, int port) {
    TaskDialogContent spec;
    spec.mainInstruction = CMsg(778).Text();
    spec.content = CMsg(777).Text() + ": " + std::to_string(port);
    // A line break makes a command link.
    spec.buttons = {{CDBCtrlPoint::kRetrySamePort, CMsg(779).Text() + "\n"},
                    {CDBCtrlPoint::kTryAnotherPort, CMsg(780).Text() + "\n"}};
    spec.cancellable = false;
    spec.icon = TaskDialogContent::kWarning;
    const int answer = CDialogService::Instance().ShowTaskDialog(owner, spec);
    // Anything but the retry answer counts as the other port, so the caller gets one of two
    // values.
    return answer == CDBCtrlPoint::kRetrySamePort ? answer : CDBCtrlPoint::kTryAnotherPort;
}

}  // namespace tsm::desktop
