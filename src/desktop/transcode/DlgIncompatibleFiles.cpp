/*
 * Lists the files that may need preparing for a chosen device, with a tick on each, and hands the
 * ticked ones over on Start. The presenter holds the rows, the filters and the ticks; the widgets
 * pass each click to it, and ShowRows then rebuilds the list from its rows. Each list item carries
 * its row's index in the presenter, which keeps the two matched however the user sorts. The
 * m_Showing flag separates changes made by the rebuild from ticks made by the user.
 */
#include "desktop/transcode/DlgIncompatibleFiles.h"

#include "core/Database/Main/DB.h"
#include "desktop/properties/DlgGetFileInformation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/DisplayFormat.h"
#include "desktop/App/Msg.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Controls/AlphaPic.h"
#include "desktop/dialogs/DialogHeader.h"
#include "desktop/transcode/TranscodeHeader.h"

using P = CPrepareFilesPresenter;

namespace {
constexpr unsigned kTitle = 800;
constexpr unsigned kExplanation = 801;
// The order is that of the column numbers ShowRows fills, 0 to 4, so a change here needs the same
// change there.
constexpr unsigned kColumns[] = {363, 364, 354, 362, 358};  // Title, Type, Duration, Size, Path
}  // namespace

// Without a running application or its device list, this returns false and shows nothing.
// Otherwise it blocks until the dialog closes, and only IDOK counts as started.
bool CDlgIncompatibleFiles::Run(QWidget* parent) {
    CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    CDevices* devices = app ? app->GetDevices() : nullptr;
    if (!devices) return false;
    CDlgIncompatibleFiles dialog(std::make_unique<P>(CTranscodeDeviceEntries::ReadDevices(devices), devices),
                                 app->GetThreadTranscoders(), parent);
    return dialog.DoModal() == IDOK;
}

CDlgIncompatibleFiles::CDlgIncompatibleFiles(std::unique_ptr<P> presenter, CThreadTranscoders* transcoders,
                                             QWidget* parent)
    : CLibraryDialog(parent, P::kHelpTopic), m_Presenter(std::move(presenter)), m_Transcoders(transcoders) {
    setObjectName("CDlgIncompatibleFiles");
    setWindowTitle(QString::fromStdString(CMsg(kTitle).Text()));
    setSizeGripEnabled(true);
    tsm::transcode::SetHeader(Header(), kTitle, kExplanation, 0);
    m_Device = new QComboBox(this);
    m_Video = new QCheckBox("Video", this);
    m_Photo = new QCheckBox("Photo", this);
    m_Music = new QCheckBox("Music", this);
    m_OnlyUntranscoded = new QCheckBox("Show only untranscoded files", this);
    // The box takes its first state from the presenter, so the filter shown agrees with the rows
    // listed first.
    m_OnlyUntranscoded->setChecked(m_Presenter->OnlyUntranscoded());
    m_Report = new QTreeWidget(this);
    m_Report->setRootIsDecorated(false);
    m_Report->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Report->setSortingEnabled(true);
    QStringList captions;
    for (unsigned id : kColumns) captions << QString::fromStdString(CMsg(id).Text());
    m_Report->setHeaderLabels(captions);
    m_Report->setColumnWidth(0, 250);
    m_CheckAll = new QPushButton("Check All", this);
    m_UncheckAll = new QPushButton("Uncheck All", this);
    m_Thumbnails = new QCheckBox("Prepare thumbnails", this);
    m_FileInformation = new QPushButton("File Information", this);

    auto* device = new QHBoxLayout;
    device->addWidget(new QLabel("Device:", this));
    device->addWidget(m_Device, 1);
    device->addWidget(m_OnlyUntranscoded);
    auto* kinds = new QHBoxLayout;
    for (QCheckBox* box : {m_Video, m_Photo, m_Music}) kinds->addWidget(box);
    kinds->addStretch();
    auto* commands = new QHBoxLayout;
    commands->addWidget(m_CheckAll);
    commands->addWidget(m_UncheckAll);
    commands->addWidget(m_Thumbnails);
    commands->addStretch();
    commands->addWidget(m_FileInformation);
    Body()->addLayout(device);
    Body()->addLayout(kinds);
    Body()->addWidget(m_Report, 1);
    Body()->addLayout(commands);
    Finish();
    Buttons()->button(QDialogButtonBox::Ok)->setText("Start");
    resize(760, 520);

    // The devices are listed before the signal is connected, so filling the box does not reach
    // OnDeviceSelected; the ShowRows at the end of the constructor makes the first list.
    tsm::transcode::ShowList(m_Device, m_Presenter->Devices());
    connect(m_Device, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_Presenter->OnDeviceSelected(index);
        ShowRows();
    });
    // Only the first pair spells out its type, and the braced ones after it take the same type.
    // The clicked signal comes from the user's action and not from setChecked, so setting a box in
    // code does not run its handler.
    for (auto [box, handler] : {std::pair{m_Video, &P::OnVideoClicked}, {m_Photo, &P::OnPhotoClicked},
                                {m_Music, &P::OnMusicClicked}, {m_OnlyUntranscoded, &P::OnOnlyUntranscodedClicked}})
        connect(box, &QCheckBox::clicked, this, [this, handler = handler](bool ticked) {
            // Override cursors are stacked, so this call needs its matching restore after the rows
            // are rebuilt, or the wait cursor would stay.
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            (m_Presenter.get()->*handler)(ticked);
            ShowRows();
            QGuiApplication::restoreOverrideCursor();
        });
    for (auto [button, checked] : {std::pair{m_CheckAll, true}, {m_UncheckAll, false}})
        connect(button, &QPushButton::clicked, this, [this, checked = checked] {
            m_Presenter->OnCheckAll(checked);
            ShowRows();
        });
    connect(m_Report, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    connect(m_FileInformation, &QPushButton::clicked, this, [this] { OnFileInformation(); });
    connect(m_Report, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // itemChanged also fires for the texts and ticks ShowRows sets, which must not go back to
        // the presenter as user ticks. The check boxes are in column 0, so other columns are
        // ignored.
        if (m_Showing || column != 0) return;
        m_Presenter->OnChecked(item->data(0, Qt::UserRole).toInt(), item->checkState(0) == Qt::Checked);
        UpdateCommands();
    });
    ShowRows();
}

// Type 11 gives the video box and 12 the photo box; every other number falls to music.
QCheckBox* CDlgIncompatibleFiles::KindBox(int type) const {
    return type == 11 ? m_Video : type == 12 ? m_Photo : m_Music;
}

void CDlgIncompatibleFiles::ShowRows() {
    m_Showing = true;
    // Sorting is off during the fill, since the tree could otherwise move items while their texts
    // are still being set.
    m_Report->setSortingEnabled(false);
    m_Report->clear();
    int index = 0;
    for (const P::Row& row : m_Presenter->Rows()) {
        const CDBItemFile& file = *row.file;
        auto* item = new QTreeWidgetItem(m_Report);
        item->setText(0, QString::fromStdString(file.Title));
        item->setText(1, QString::fromStdString(file.Container));
        item->setText(2, QString::fromStdString(CDisplayFormat::FormatDuration(file.Duration)));
        item->setText(3, QLocale().toString(static_cast<qlonglong>(file.FileSize)));
        item->setText(4, QString::fromStdString(file.Path));
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        // The index is the position in the presenter's rows, before sorting: the third row keeps 2
        // wherever the list later puts it.
        item->setData(0, Qt::UserRole, index++);
    }
    m_Report->setSortingEnabled(true);
    m_Showing = false;
    // Clearing the list also dropped the selection, so File Information is disabled until a row is
    // selected again.
    UpdateCommands();
}

// Start and the thumbnails box need at least one ticked file, while File Information depends on
// the selection and needs exactly one row.
void CDlgIncompatibleFiles::UpdateCommands() {
    const bool any = m_Presenter->AnyChecked();
    Buttons()->button(QDialogButtonBox::Ok)->setEnabled(any);
    m_Thumbnails->setEnabled(any);
    m_FileInformation->setEnabled(m_Report->selectedItems().size() == 1);
}

void CDlgIncompatibleFiles::OnFileInformation() {
    const QList<QTreeWidgetItem*> selected = m_Report->selectedItems();
    CDB* db = CDB::GetDB(false);
    if (selected.size() != 1 || !db) return;
    const int index = selected.front()->data(0, Qt::UserRole).toInt();
    const std::vector<P::Row>& rows = m_Presenter->Rows();
    // The stored index is checked against the current rows before use, and a row without a file
    // opens no report.
    if (index < 0 || static_cast<size_t>(index) >= rows.size() || !rows[static_cast<size_t>(index)].file) return;
    CDlgGetFileInformation dialog(*db, *rows[static_cast<size_t>(index)].file, this);
    dialog.DoModal();
}

bool CDlgIncompatibleFiles::OnOK() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The thumbnails choice is read only now, at Start; the presenter's verdict becomes the
    // dialog's answer.
    const tsm::dialogs::OkResult result = m_Presenter->OnStart(m_Thumbnails->isChecked(), m_Transcoders);
    QGuiApplication::restoreOverrideCursor();
    return result.accepted;
}
