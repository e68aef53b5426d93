/*
 * Takes one file path, by chooser or by typing, and passes it to the presenter, which is given the
 * file list and decides on OK. InitDialog opens the chooser once, before the modal loop starts;
 * later changes come from the edit or its browse button. The presenter must hear of each path, so
 * code that sets the edit itself also calls OnPathEdited.
 */
#include "desktop/Dialogs/DlgAddFile.h"

#include <QFormLayout>
#include <QLineEdit>
#include <algorithm>

#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Widgets/AlphaPic.h"
#include "desktop/Widgets/DialogService.h"
#include "desktop/Widgets/MyBrowseEdit.h"

namespace {
constexpr unsigned kPicture = 134;
constexpr unsigned kHeaderTitle = 283;
constexpr unsigned kHeaderText = 284;
// How wide the path may grow the dialog's edit, so a long path still leaves a dialog.
constexpr int kWidestPath = 720;
}  // namespace

CDlgAddFile::CDlgAddFile(CAddFilePresenter::FileList* files, QWidget* parent)
    : CLibraryDialog(parent, CAddFilePresenter::kHelpTopic), m_Presenter(std::make_unique<CAddFilePresenter>(files)) {
    setWindowTitle("Add File");
    Header()->SetTexts(CMsg(kHeaderTitle).Text(), CMsg(kHeaderText).Text());
    Header()->Picture()->SetPicture(kPicture, 48);
    auto* form = new QFormLayout;
    m_File = new CMyBrowseEdit(this, CMyBrowseEdit::kChooser);
    form->addRow("File:", m_File);
    Body()->addLayout(form);
    Finish(440);

    connect(m_File->Edit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->OnPathEdited(text.toStdString()); });
    // The dialog's size follows its layout: the edit widens (never narrows) to show the path whole.
    connect(m_File->Edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        QLineEdit* edit = m_File->Edit();
        const QMargins margins = edit->textMargins() + edit->contentsMargins();
        const int wanted = edit->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 12;
        // With no margins, a text 500 pixels wide asks for 512, while one of 900 asks for 912 and
        // gets 720.
        if (wanted > edit->minimumWidth()) edit->setMinimumWidth(std::min(wanted, kWidestPath));
    });
    connect(m_File, &CMyBrowseEdit::Browse, this, [this] {
        const std::string path = CDialogService::Instance().ChooseOpenFile(this, "File", "");
        if (path.empty()) return;
        // setText does not emit textEdited, so the presenter is told here; textChanged does fire
        // and widens the edit.
        m_Presenter->OnPathEdited(path);
        m_File->Edit()->setText(QString::fromStdString(path));
    });
}

CDlgAddFile::~CDlgAddFile() = default;

QLineEdit* CDlgAddFile::FileEdit() const { return m_File->Edit(); }

void CDlgAddFile::InitDialog() {
    if (m_Initialised) return;
    // Set before the chooser opens, so a call made while it is open returns at once.
    m_Initialised = true;
    const std::string path = CDialogService::Instance().ChooseOpenFile(this, "File", "");
    // A cancelled chooser gives an empty path, and the dialog still opens for typing.
    m_Presenter->OnPathEdited(path);
    m_File->Edit()->setText(QString::fromStdString(path));
}

int CDlgAddFile::DoModal() {
    InitDialog();
    return CLibraryDialog::DoModal();
}

bool CDlgAddFile::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK();
    ShowRefusal(result);
    return result.accepted;
}
