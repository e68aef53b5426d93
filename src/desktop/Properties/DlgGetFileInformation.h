#pragma once
// Get File Information: what the library knows of a file's streams and the
// ffmpeg program's report on it, read-only, as plain text. The report is made
// while the dialog opens, under the wait cursor.
#include "desktop/Widgets/MyXTResizeDialog.h"

class CDB;
class CDBItemFile;
class QPlainTextEdit;

class CDlgGetFileInformation : public CMyXTResizeDialog {
    Q_OBJECT
public:
    CDlgGetFileInformation(CDB& db, const CDBItemFile& file, QWidget* parent);
    int DoModal() { return exec(); }
    QPlainTextEdit* Text() const { return m_Text; }

private:
    QPlainTextEdit* m_Text;
};
