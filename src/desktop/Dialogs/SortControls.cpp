/*
 * Builds the sort row and shows a presenter's values in it.
 */
#include "desktop/Dialogs/SortControls.h"

#include "desktop/Dialogs/PlaylistPresenter.h"

namespace tsm::dialogs {

CSortControls::CSortControls(QWidget* parent)
    : m_Line(new QHBoxLayout),
      m_OrderBy(new QCheckBox("Order by", parent)),
      m_Field(new QComboBox(parent)),
      m_Direction(new QComboBox(parent)) {
    // Rows are added in SortFields() order, so a row number is the field index the presenter
    // keeps.
    for (const CPlaylistPresenter::SortField& field : CPlaylistPresenter::SortFields())
        m_Field->addItem(QString::fromStdString(field.text), field.code);
    m_Direction->addItems({"Ascending", "Descending"});
    m_Line->addWidget(m_OrderBy);
    m_Line->addWidget(m_Field, 1);
    m_Line->addWidget(m_Direction);
}

void CSortControls::Show(bool orderBy, int field, int direction) {
    // Setting values from code emits neither clicked nor activated, so Show does not call back
    // into the presenter.
    m_OrderBy->setChecked(orderBy);
    m_Field->setCurrentIndex(field);
    m_Direction->setCurrentIndex(direction);
    m_Field->setEnabled(orderBy);
    m_Direction->setEnabled(orderBy);
}

}  // namespace tsm::dialogs
