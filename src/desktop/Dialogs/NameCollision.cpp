/*
 * Settles a title clash by one question: the library is asked for a free name, the user is offered
 * it, and the title changes only on acceptance.
 */
#include "desktop/Dialogs/NameCollision.h"

#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/FolderNames.h"

namespace tsm::dialogs {

namespace {
constexpr unsigned kRenameLink = 334;
constexpr unsigned kNameExists = 336;
constexpr int kRename = 101;
}  // namespace

TaskDialogContent NameCollisionSpec(const std::string& proposal) {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kError;
    spec.mainInstruction = CMsg(kNameExists).Text();
    spec.buttons = {{kRename, CMsg::Format(kRenameLink, {proposal})}};
    spec.cancellable = true;
    return spec;
}

bool ResolveNameCollision(IFolderNames& names, long long parentID, std::string& title, const Ask& ask) {
    if (!names.FolderNameExists(title, parentID)) return true;
    const std::string proposal = names.MakeUniqueFolderName(title, parentID);
    // Every answer but the rename link, closing included, leaves `title` untouched and keeps the
    // dialog open.
    if (ask(NameCollisionSpec(proposal)) != kRename) return false;
    title = proposal;
    return true;
}

}  // namespace tsm::dialogs
