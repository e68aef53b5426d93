#pragma once
// What a question or notice to the user says: texts from the string table or
// fixed English, buttons with ids 101 to 104 (a text holding "\n" is a command
// link whose second line is its note) or the system's OK (1), Cancel (2), Yes (6)
// and No (7), a default id, a main icon and a footer. Library and network texts in
// it are shown as plain text.

#include <string>
#include <vector>

struct TaskDialogButton {
    int id;
    std::string text;
};

struct TaskDialogContent {
    enum Icon { kNone = 0, kInformation = 0xFFFD, kQuestion = 0xFFFB, kError = 0xFFFE, kWarning = 0xFFFF };
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;
    // The string of the system's "No" (its "Yes" is string 495).
    static constexpr unsigned kNoText = 61930;

    // The system's Yes and No, in the interface language.
    static std::vector<TaskDialogButton> YesNo();

    std::string title;
    std::string mainInstruction;
    std::string content;
    std::string footer;
    std::vector<TaskDialogButton> buttons;
    bool cancellable = true;
    int defaultId = 0;
    int icon = kQuestion;
};
