#pragma once
// A small dialog in which the user edits one line of text (Rename On Disk, the
// browse edit). It widens and narrows but keeps its height, and reopens where and
// as wide as it was last closed ("DlgEdit"). OK takes the line as typed, empty
// too; Cancel leaves the text as it was given.
#include <QString>

#include "desktop/Widgets/MyXTResizeDialog.h"

class QLineEdit;

class CDlgEdit : public CMyXTResizeDialog {
    Q_OBJECT
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    CDlgEdit(QWidget* parent, const QString& text);
    int DoModal();
    const QString& Text() const { return m_Text; }
    QLineEdit* Edit() const { return m_Edit; }

    void done(int result) override;

private:
    QString m_Text;
    QLineEdit* m_Edit;
};
