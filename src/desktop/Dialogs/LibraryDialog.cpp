/*
 * Provides the frame a derived dialog fills in: header on top, body in the middle, button row at
 * the bottom. The derived class puts its widgets into the body and then calls Finish, which adds
 * the buttons and fixes the size. Pressing OK runs the derived OnOK, and the dialog closes only if
 * that returns true. Messages, questions and help topics go to the shared dialog service.
 */
#include "desktop/Dialogs/LibraryDialog.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Widgets/DialogService.h"

CLibraryDialog::CLibraryDialog(QWidget* parent, int helpTopic)
    : QDialog(parent),
      m_HelpTopic(helpTopic),
      m_Header(new CDialogHeader(this)),
      m_Body(new QVBoxLayout),
      m_Buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this)) {
    // The body joins the layout here while still empty; the buttons already exist, so they can be
    // connected, but enter the layout only in Finish.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Header);
    layout->addLayout(m_Body, 1);
    connect(m_Buttons, &QDialogButtonBox::accepted, this, [this] {
        if (OnOK()) done(IDOK);
    });
    connect(m_Buttons, &QDialogButtonBox::rejected, this, [this] { done(IDCANCEL); });
    connect(m_Buttons, &QDialogButtonBox::helpRequested, this,
            [this] { CDialogService::Instance().OpenHelpTopic(m_HelpTopic); });
}

void CLibraryDialog::Finish(int minimumWidth) {
    layout()->addWidget(m_Buttons);
    // The button row holds the width: it spans the dialog and adds no space of its own.
    const QMargins margins = layout()->contentsMargins();
    // The margins lie outside the button row, so they are taken off: a width of 400 with margins
    // of 9 on either side asks 382 of the row.
    if (minimumWidth > 0) m_Buttons->setMinimumWidth(minimumWidth - margins.left() - margins.right());
    // Not resizable: the designed size is the size the layout asks for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Any other result code, such as the 0 of QDialog's own reject() on Escape, is reported as
// IDCANCEL.
int CLibraryDialog::DoModal() { return exec() == IDOK ? IDOK : IDCANCEL; }

void CLibraryDialog::ShowRefusal(const tsm::dialogs::OkResult& result) {
    // A result that is not accepted but has id 0 comes from a question the user cancelled, so
    // there is no message to show.
    if (result.accepted || result.refusalId == 0) return;
    CDialogService::Instance().ShowTaskDialog(this, tsm::dialogs::RefusalSpec(result));
}

tsm::dialogs::Ask CLibraryDialog::Asker() {
    // The function captures this dialog and must not be called after the dialog is gone.
    return [this](const TaskDialogContent& spec) { return CDialogService::Instance().ShowTaskDialog(this, spec); };
}

void CLibraryDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        CDialogService::Instance().OpenHelpTopic(m_HelpTopic);
        return;
    }
    QDialog::keyPressEvent(event);
}
