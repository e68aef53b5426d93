#pragma once
// A combo box whose drop-down list is wide enough for its longest entry, so long
// subtitle and transcoding names are never cut.

#include <QComboBox>

class CMyComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // The longest entry's text with an average character to spare, the scroll
    // bar and the list's two edges.
    int DropDownWidth() const;
    void showPopup() override;
};
