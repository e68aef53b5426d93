#pragma once
// A new folder whose title a sibling already bears (ignoring case) is not refused
// outright: the user is offered the first free "%s (%d)" name, or stays in the
// dialog.
#include <string>

#include "desktop/Dialogs/OkResult.h"

class IFolderNames;

namespace tsm::dialogs {

// The question: the error icon, "Folder name already exists!", link 101 renaming
// to the proposal, and Cancel.
TaskDialogContent NameCollisionSpec(const std::string& proposal);

// True when the title may be stored: no sibling bears it, or the user took the
// proposal (which then replaces `title`). False keeps the dialog open.
bool ResolveNameCollision(IFolderNames& names, long long parentID, std::string& title, const Ask& ask);

}  // namespace tsm::dialogs
