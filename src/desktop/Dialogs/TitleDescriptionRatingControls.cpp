#include "desktop/Dialogs/TitleDescriptionRatingControls.h"

#include "desktop/Dialogs/FolderDialogParts.h"

namespace tsm::dialogs {

void ShowTitleDescriptionRating(QLineEdit* title, QLineEdit* description, QComboBox* rating,
                                const CTitleDescriptionRating& view) {
    ShowText(title, view.title);
    if (description) ShowText(description, view.description);
    // The list holds the levels in order, so a level is its index.
    rating->setCurrentIndex(view.parental);
}

}  // namespace tsm::dialogs
