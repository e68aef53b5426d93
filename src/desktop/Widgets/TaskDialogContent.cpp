/*
 * Supplies the ready-made Yes and No buttons, looking their texts up at each call.
 */
#include "desktop/Widgets/TaskDialogContent.h"

#include "desktop/Base/Msg.h"

std::vector<TaskDialogButton> TaskDialogContent::YesNo() {
    return {{kYes, CMsg(495).Text()}, {kNo, CMsg(kNoText).Text()}};
}
