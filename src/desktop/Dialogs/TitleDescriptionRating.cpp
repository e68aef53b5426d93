/*
 * Fills the edited values and remembers the stored ones for the later comparison.
 */
#include "desktop/Dialogs/TitleDescriptionRating.h"

#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/FolderMessages.h"

namespace tsm::dialogs {

void CTitleDescriptionRating::Open(const std::string& openingTitle, const std::string& openingDescription,
                                   int openingParental, EmptyTitle emptyTitle) {
    // Kept as stored, not as shown: an empty title displayed as the untitled text and then stored
    // counts as changed.
    m_OpeningTitle = openingTitle;
    m_OpeningDescription = openingDescription;
    m_OpeningParental = openingParental;
    title = openingTitle.empty() && emptyTitle == kUntitledWhenEmpty ? CMsg(kUntitled).Text() : openingTitle;
    description = openingDescription;
    parental = openingParental;
}

}  // namespace tsm::dialogs
