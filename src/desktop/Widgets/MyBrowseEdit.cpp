/*
 * Puts a line edit and a "..." button side by side; a click either just emits Browse or first runs
 * the one-line editor on m_Value.
 */
#include "desktop/Widgets/MyBrowseEdit.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "desktop/Widgets/DlgEdit.h"

CMyBrowseEdit::CMyBrowseEdit(QWidget* parent, Mode mode)
    : QWidget(parent), m_Mode(mode), m_Edit(new QLineEdit(this)), m_Button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_Edit, 1);
    m_Button->setText("...");
    layout->addWidget(m_Button);
    connect(m_Button, &QToolButton::clicked, this, &CMyBrowseEdit::OnButton);
}

void CMyBrowseEdit::SetButtonVisible(bool visible) { m_Button->setVisible(visible); }

void CMyBrowseEdit::OnButton() {
    if (m_Mode == kChooser) {
        emit Browse();
        return;
    }
    CDlgEdit editor(this, m_Value);
    if (editor.DoModal() == CDlgEdit::IDOK) m_Value = editor.Text();
    // Emitted after Cancel too, so the signal alone does not mean that the value changed.
    emit Browse();
}
