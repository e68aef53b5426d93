#include "desktop/Dialogs/FolderNames.h"

#include "platform/runtime/StringUtil.h"

std::string IFolderNames::MakeUniqueFolderName(const std::string& title, long long parentID) {
    // Bounded: a parent holds far fewer children than this.
    for (int number = 2; number < 100000; ++number) {
        std::string candidate = tsm::str::Format("%s (%d)", title.c_str(), number);
        if (!FolderNameExists(candidate, parentID)) return candidate;
    }
    return title;
}
