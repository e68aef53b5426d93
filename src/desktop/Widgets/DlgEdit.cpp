#include "desktop/Widgets/DlgEdit.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgEdit::CDlgEdit(QWidget* parent, const QString& text)
    : CMyXTResizeDialog(parent, true), m_Text(text), m_Edit(new QLineEdit(text, this)) {
    setWindowTitle("Edit");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Edit);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(IDOK); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(IDCANCEL); });
    resize(qMax(sizeHint().width(), 330), sizeHint().height());
    OnInitDialog();
    // Widens and narrows only.
    setFixedHeight(sizeHint().height());
    // The rectangle only: applying a shown state here would show the dialog before
    // DoModal and so leave it without modality.
    AutoLoadPlacement("DlgEdit");
}

int CDlgEdit::DoModal() { return exec() == IDOK ? IDOK : IDCANCEL; }

void CDlgEdit::done(int result) {
    if (result == IDOK) m_Text = m_Edit->text();
    CMyXTResizeDialog::done(result);
}
