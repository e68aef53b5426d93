#pragma once
// What a dialog's OK answers: accepted, or refused with the string id of the
// message (and a content text and a footer where the message has them); the dialog
// then stays open with the user's input. A failed step the user must acknowledge
// cannot be cancelled. Questions on the way are asked through `Ask`.
#include <functional>
#include <string>

#include "desktop/Widgets/TaskDialogContent.h"

namespace tsm::dialogs {

struct OkResult {
    bool accepted = true;
    unsigned refusalId = 0;  // 0 when accepted, or when a question was answered with Cancel
    std::string content;
    std::string footer;
    bool cancellable = true;

    static OkResult Accepted() { return {}; }
    static OkResult Refused(unsigned id, std::string content = {}) { return {false, id, std::move(content)}; }
    // Acknowledged with OK only: Escape and the close box do not end its message.
    static OkResult Failed(unsigned id, std::string content, std::string footer = {}) {
        return {false, id, std::move(content), std::move(footer), false};
    }
    static OkResult Kept() { return {false, 0, {}}; }
};

// Shows a question and returns the id chosen (TaskDialogContent::kCancel when closed).
using Ask = std::function<int(const TaskDialogContent&)>;

// The task dialog of a refusal: the error icon, the text of the id as main
// instruction, the content, the footer, an OK button alone; Escape closes it
// unless the refusal may not be cancelled.
TaskDialogContent RefusalSpec(const OkResult& refusal);

// A question that must be answered Yes (6) or No (7): the question icon, the
// texts of the two ids, no closing without an answer.
TaskDialogContent YesNoQuestion(unsigned mainId, unsigned contentId);
constexpr int kYes = TaskDialogContent::kYes;
constexpr int kNo = TaskDialogContent::kNo;

}  // namespace tsm::dialogs
