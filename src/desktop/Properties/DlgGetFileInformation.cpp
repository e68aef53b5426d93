/*
 * Builds a dialog around one read-only text edit and fills it before the constructor returns. The
 * widgets and the placement come first, then FileInformationText gathers the text synchronously,
 * so the caller waits until it is finished. The dialog keeps neither db nor file afterwards.
 */
#include "desktop/Properties/DlgGetFileInformation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Properties/FileInformationText.h"

namespace {
constexpr unsigned kGetFileInformationCaption = 61805;
}

CDlgGetFileInformation::CDlgGetFileInformation(CDB& db, const CDBItemFile& file, QWidget* parent)
    : CMyXTResizeDialog(parent, true), m_Text(new QPlainTextEdit(this)) {
    setWindowTitle(QString::fromStdString(CMsg(kGetFileInformationCaption).Text()));
    m_Text->setReadOnly(true);
    // Unwrapped lines in a fixed-width font keep text that is aligned with spaces in its columns.
    m_Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Text, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    resize(640, 480);
    OnInitDialog();
    AutoLoadPlacement("DlgGetFileInformation");

    std::string text;
    {
        // The cursor object lives only in this block, so it is gone before the edit is filled.
        const CWaitCursor wait;
        text = tsm::properties::FileInformationText(db, file);
    }
    // The library's texts end lines with "\r\n"; the edit wants "\n".
    m_Text->setPlainText(QString::fromStdString(text).remove('\r'));
}
