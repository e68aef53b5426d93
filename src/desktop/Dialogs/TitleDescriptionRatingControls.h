#pragma once
// The title edit, the description edit and the rating list of a library dialog,
// wired to its presenter: each edit and choice is told to the presenter as it
// happens, and the view's values are shown without moving the cursor of an edit
// being typed in. A dialog without a description passes no edit for it.
#include <QComboBox>
#include <QLineEdit>
#include <string>

#include "desktop/Dialogs/TitleDescriptionRating.h"

namespace tsm::dialogs {

template <typename Presenter>
void ConnectTitleDescriptionRating(QObject* owner, QLineEdit* title, QLineEdit* description, QComboBox* rating,
                                   Presenter* presenter) {
    QObject::connect(title, &QLineEdit::textEdited, owner,
                     [presenter](const QString& text) { presenter->OnTitleEdited(text.toStdString()); });
    if constexpr (requires { presenter->OnDescriptionEdited(std::string()); })
        if (description)
            QObject::connect(description, &QLineEdit::textEdited, owner,
                             [presenter](const QString& text) { presenter->OnDescriptionEdited(text.toStdString()); });
    QObject::connect(rating, QOverload<int>::of(&QComboBox::activated), owner,
                     [presenter](int level) { presenter->OnParentalChosen(level); });
}

void ShowTitleDescriptionRating(QLineEdit* title, QLineEdit* description, QComboBox* rating,
                                const CTitleDescriptionRating& view);

}  // namespace tsm::dialogs
