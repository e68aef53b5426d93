#include "desktop/Controls/MyBrowseEdit.h"

#include <QAction>
#include <QStyle>

#include "desktop/App/DialogService.h"

namespace {

// Until a text editor is installed the dialog service answers for it.
bool ServiceEditor(QWidget* parent, QString&) { return CDialogService::Instance().RunDialog(parent, "CDlgEdit") == 1; }

CMyBrowseEdit::TextEditor& Editor() {
    static CMyBrowseEdit::TextEditor editor = ServiceEditor;
    return editor;
}

}  // namespace

void CMyBrowseEdit::SetTextEditor(TextEditor editor) { Editor() = editor ? std::move(editor) : ServiceEditor; }

CMyBrowseEdit::CMyBrowseEdit(QWidget* parent) : QLineEdit(parent) {
    m_Browse = addAction(QIcon(), QLineEdit::TrailingPosition);
    m_Browse->setText("...");
    m_Browse->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(m_Browse, &QAction::triggered, this, &CMyBrowseEdit::OnBrowse);
}

void CMyBrowseEdit::OnBrowse() {
    // The editor works on what the box shows, and its result is what the box shows next.
    QString edited = text();
    if (Editor()(window(), edited)) setText(edited);
}
