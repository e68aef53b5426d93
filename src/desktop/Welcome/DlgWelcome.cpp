/*
 * Fills an editable list with the folders CWelcomeFolders proposes and, on OK, turns its rows back
 * into CPredefinedFolders records. A row's text is the path and its kind travels beside it as item
 * data, so editing a path leaves the kind alone. OnOK hands the rows to CWelcomeFolders::Accept,
 * and the answers reach the members behind the getters only once every row has passed.
 */
#include "desktop/Welcome/DlgWelcome.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/Base/Msg.h"
#include "desktop/Base/MsgText.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Widgets/AlphaPic.h"
#include "desktop/Widgets/DialogService.h"

namespace {
constexpr unsigned kProgramPicture = 171;
constexpr int kKindRole = Qt::UserRole;

using tsm::desktop::Text;
}  // namespace

CDlgWelcome::CDlgWelcome(QWidget* parent)
    : CLibraryDialog(parent, kHelpTopic),
      m_List(new QListWidget(this)),
      m_Add(new QPushButton(this)),
      m_Remove(new QPushButton(this)),
      m_StartBox(new QCheckBox("Start the media server now, so you can start streaming straight away", this)),
      m_ConfigureBox(new QCheckBox("Configure how files are processed before adding them in", this)),
      m_AdvancedBox(new QCheckBox("Configure advanced file processing options before starting", this)) {
    setObjectName("CDlgWelcome");
    setWindowTitle("Welcome to Tesmarin Media");
    Header()->SetTexts(CMsg(468).Text(), CMsg(469).Text());
    Header()->Picture()->SetPicture(kProgramPicture, 48);
    Header()->Picture()->SetReadOnly(true);

    auto* title = new QLabel(Text(470), this);
    m_List->setObjectName("folderList1044");
    m_List->setMinimumSize(520, 140);
    // These triggers open an editor only on items flagged ItemIsEditable, which AddLine sets for
    // each row.
    m_List->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_Add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_Add->setToolTip(Text(471));
    m_Add->setObjectName("add");
    m_Remove->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    m_Remove->setToolTip(Text(451));
    m_Remove->setObjectName("remove");
    connect(m_Add, &QPushButton::clicked, this, &CDlgWelcome::OnAdd);
    // Deleting a list item also takes it out of its list. With no current row the pointer is null
    // and the delete does nothing.
    connect(m_Remove, &QPushButton::clicked, this, [this] { delete m_List->currentItem(); });

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title, 1);
    titleRow->addWidget(m_Add);
    titleRow->addWidget(m_Remove);
    Body()->addLayout(titleRow);
    Body()->addWidget(m_List);
    m_StartBox->setObjectName("check1002");
    m_ConfigureBox->setObjectName("check1007");
    m_AdvancedBox->setObjectName("check1014");
    for (QCheckBox* box : {m_StartBox, m_ConfigureBox, m_AdvancedBox}) Body()->addWidget(box);

    // AddLine makes each new row current, so the last proposed folder is the selected one when the
    // dialog opens.
    for (const CPredefinedFolders& folder : CWelcomeFolders::Proposed()) AddLine(folder.kind, folder.path);
    m_StartBox->setChecked(true);
    Finish();
}

void CDlgWelcome::AddLine(long long kind, const std::string& path) {
    // Passing the list to the item's constructor appends the row and gives the list ownership.
    // Nothing here looks for a path that is already listed.
    auto* item = new QListWidgetItem(QString::fromStdString(path), m_List);
    item->setData(kKindRole, kind);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_List->setCurrentItem(item);
}

void CDlgWelcome::OnAdd() {
    const std::string folder = CDialogService::Instance().ChooseFolder(this, Text(470).toStdString());
    // An empty answer adds no row. A chosen folder gets the kind kUser, 0.
    if (!folder.empty()) AddLine(CWelcomeFolders::kUser, folder);
}

bool CDlgWelcome::OnOK() {
    std::vector<CPredefinedFolders> lines;
    // The rows are read afresh because the user may have edited them in place. Trimming turns a
    // row of blanks into an empty path, which Accept skips.
    for (int row = 0; row < m_List->count(); ++row) {
        const QListWidgetItem* item = m_List->item(row);
        lines.push_back({item->data(kKindRole).toLongLong(), item->text().trimmed().toStdString()});
    }
    std::optional<std::string> refused;
    std::vector<CPredefinedFolders> entries = CWelcomeFolders::Accept(lines, refused);
    // The test is on the refusal, not on empty entries: a list without rows also gives no entries
    // and is a valid answer.
    if (refused) {
        TaskDialogContent spec;
        spec.icon = TaskDialogContent::kError;
        spec.mainInstruction = CMsg(384).Text();
        spec.content = *refused;
        spec.buttons = {{1, "OK"}};
        CDialogService::Instance().ShowTaskDialog(this, spec);
        return false;
    }
    // Assigned only past the check, so a refused OK leaves the earlier answers as they were.
    m_Entries = std::move(entries);
    m_StartServer = m_StartBox->isChecked();
    m_Configure = m_ConfigureBox->isChecked();
    m_ConfigureAdvanced = m_AdvancedBox->isChecked();
    return true;
}
