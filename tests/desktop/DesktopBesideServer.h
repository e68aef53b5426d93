#pragma once
// What the tests that run the server program beside the desktop share: how often a
// text stands in a program's output (a subscriber's events, a log's lines), and a
// new title given to the selected disk folder through its Properties, as a user
// gives it.
#include <QString>
#include <string>

#include "ModalScript.h"
#include "desktop/Dialogs/DlgDiskFolder.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/MainFrame/MainFrame.h"

namespace tsm::test {

inline size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// True once the dialog took the title and closed with OK.
inline bool RetitleSelectedFolder(CMainFrame* frame, const QString& title) {
    ModalScript script({[title](QWidget* dialog) {
        auto* disk = static_cast<CDlgDiskFolder*>(dialog);
        disk->TitleEdit()->setText(title);
        emit disk->TitleEdit()->textEdited(title);
        PressOK(dialog);
    }});
    return frame->TreeCommands()->EditFolderProperties(frame->TreeView()->GetSelectedFolderItem()) && script.Done();
}

}  // namespace tsm::test
