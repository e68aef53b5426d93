/*
 * Lists a device's files with a tick for each, lets the user narrow the list by kind, and hands
 * the ticked ones to the presenter when Start is pressed. The presenter owns the rows and the
 * ticks; the list's records are built over them, so the widgets hold no second copy of that state.
 * A change of device or filter goes through Rebuild, which empties the list, lets the presenter
 * change its rows and then shows them anew. Changes of ticks or selection leave the rows alone and
 * end in UpdateCommands, which decides the buttons that can be used.
 */
#include "desktop/Transcode/DlgIncompatibleFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTreeView>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Base/WindowPlacement.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Properties/DlgGetFileInformation.h"
#include "desktop/Report/IncompatibleFileRecord.h"
#include "desktop/Report/ReportCellDelegate.h"
#include "desktop/Report/ReportModel.h"
#include "desktop/Report/ThumbnailCache.h"
#include "desktop/Transcode/TranscodeHeader.h"
#include "desktop/Widgets/AlphaPic.h"

namespace {
// Text ids: the title's serves both the window title and the header, the explanation's only the
// header.
constexpr unsigned kIncompatibleFilesTitle = 800;
constexpr unsigned kIncompatibleFilesExplanation = 801;
// The check and thumbnail cells, then Title, Type, Duration, Size, Path.
constexpr unsigned kColumns[] = {0, 0, 363, 364, 354, 362, 358};
// One width in pixels for each entry of kColumns, in the same order. A new column needs an entry
// in both arrays and a higher kColumnCount, because the width loop runs to that count while the
// captions come from the length of kColumns.
constexpr int kWidths[] = {24, 20, 250, 80, 80, 80, 180};
constexpr int kColumnCount = 7;
}  // namespace

// Returns false without showing anything when there is no application object or it has no devices.
// Otherwise the result only tells how the dialog closed: the work of Start is done in OnOK, while
// the dialog still exists, so nothing is left to do here afterwards.
bool CDlgIncompatibleFiles::Run(QWidget* parent) {
    CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    CDevices* devices = app ? app->GetDevices() : nullptr;
    if (!devices) return false;
    CDlgIncompatibleFiles dialog(std::make_unique<P>(CTranscodeDeviceEntries::ReadDevices(devices), devices),
                                 app->GetThreadTranscoders(), parent);
    return dialog.DoModal() == IDOK;
}

// Takes over the presenter but only keeps the pointer to the transcoders, which must outlive the
// dialog. The widgets are made and laid out first, then filled, then connected, and ShowRows comes
// last because it needs the model, the header and the buttons.
CDlgIncompatibleFiles::CDlgIncompatibleFiles(std::unique_ptr<P> presenter, CThreadTranscoders* transcoders,
                                             QWidget* parent)
    : CLibraryDialog(parent, P::kHelpTopic), m_Presenter(std::move(presenter)), m_Transcoders(transcoders) {
    setObjectName("CDlgIncompatibleFiles");
    setWindowTitle(QString::fromStdString(CMsg(kIncompatibleFilesTitle).Text()));
    setSizeGripEnabled(true);
    tsm::transcode::SetHeader(Header(), kIncompatibleFilesTitle, kIncompatibleFilesExplanation, 0);
    m_Device = new QComboBox(this);
    m_Video = new QCheckBox("Video", this);
    m_Photo = new QCheckBox("Photo", this);
    m_Music = new QCheckBox("Music", this);
    m_OnlyUntranscoded = new QCheckBox("Show only untranscoded files", this);
    m_OnlyUntranscoded->setChecked(m_Presenter->OnlyUntranscoded());
    m_Pictures = new CThumbnailCache(this);
    m_Model = new CReportModel(kColumnCount, this);
    QStringList captions;
    // An id of 0 means a column without a caption, so the check and thumbnail columns get an empty
    // string and the texts start at the third column.
    for (unsigned id : kColumns) captions << (id ? QString::fromStdString(CMsg(id).Text()) : QString());
    m_Model->SetCaptions(captions);
    m_Report = new QTreeView(this);
    // This has to come before the selection handler is connected below: setting a model gives the
    // view a new selection model, and a connection to the earlier one would no longer hear
    // anything.
    m_Report->setModel(m_Model);
    // Parented by the view: a picture that arrives repaints it.
    m_Report->setItemDelegate(new CReportCellDelegate(*m_Pictures, m_Report));
    m_Report->setRootIsDecorated(false);
    m_Report->setUniformRowHeights(true);
    m_Report->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Report->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The files' own order until the user sorts.
    m_Report->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_Report->setSortingEnabled(true);
    m_Report->header()->setStretchLastSection(true);
    for (int column = 0; column < kColumnCount; ++column) m_Report->setColumnWidth(column, kWidths[column]);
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
    // The list grows with the dialog, down to the size its layout needs; the last
    // placement comes back, maximised included.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setMinimumSize(layout()->minimumSize());
    // The size to start from. It is set before the stored placement is loaded, since a resize
    // afterwards would undo the restored size.
    resize(760, 520);
    WindowPlacement::LoadDialog(*this, kPlacementKey, false);

    // Filled before its signal is connected: currentIndexChanged also fires when code changes the
    // index, so filling the list later would run OnDeviceSelected and a rebuild without a pick by
    // the user.
    tsm::transcode::ShowList(m_Device, m_Presenter->Devices());
    connect(m_Device, &QComboBox::currentIndexChanged, this,
            [this](int index) { Rebuild([this, index] { m_Presenter->OnDeviceSelected(index); }); });
    // Each box is paired with its presenter method, and one lambda serves all four. It listens to
    // clicked, which setChecked does not emit, so only the user's clicks rebuild the list.
    for (auto [box, handler] : {std::pair{m_Video, &P::OnVideoClicked},
                                {m_Photo, &P::OnPhotoClicked},
                                {m_Music, &P::OnMusicClicked},
                                {m_OnlyUntranscoded, &P::OnOnlyUntranscodedClicked}})
        connect(box, &QCheckBox::clicked, this, [this, handler = handler](bool ticked) {
            const CWaitCursor wait;
            Rebuild([this, handler, ticked] { (m_Presenter.get()->*handler)(ticked); });
        });
    for (auto [button, checked] : {std::pair{m_CheckAll, true}, {m_UncheckAll, false}})
        connect(button, &QPushButton::clicked, this, [this, checked = checked] {
            // The rows show the presenter's ticks: they only need painting again.
            m_Presenter->OnCheckAll(checked);
            m_Report->viewport()->update();
            UpdateCommands();
        });
    connect(m_Report->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });
    connect(m_FileInformation, &QPushButton::clicked, this, [this] { OnFileInformation(); });
    // Ticks live in the rows, so changed model data can turn the first tick on or the last one
    // off; Start has to follow at once.
    connect(m_Model, &QAbstractItemModel::dataChanged, this, [this] { UpdateCommands(); });
    ShowRows();
}

// QDialog's accept and reject both end here, so the placement is saved whether the dialog is
// started or cancelled, and before the base class closes it.
void CDlgIncompatibleFiles::done(int result) {
    WindowPlacement::SaveDialog(*this, kPlacementKey);
    CLibraryDialog::done(result);
}

// Any type other than video or photo yields the Music box, so the result is never null once the
// dialog is built.
QCheckBox* CDlgIncompatibleFiles::KindBox(int type) const {
    return type == kVideo ? m_Video : type == kPhoto ? m_Photo : m_Music;
}

// The order matters: the records are made from the files and ticks in the presenter's rows, and
// the change may replace those rows. Clearing the model first means no record is left pointing at
// a row that has gone.
void CDlgIncompatibleFiles::Rebuild(const std::function<void()>& change) {
    m_Model->Clear();
    change();
    ShowRows();
}

void CDlgIncompatibleFiles::ShowRows() {
    // Unsorted while empty: a sort indicator left from the last list would sort the new one.
    m_Model->Clear();
    m_Report->header()->setSortIndicator(-1, Qt::AscendingOrder);
    std::vector<std::unique_ptr<CReportRecord>> records;
    records.reserve(m_Presenter->Rows().size());
    // Bound by reference so that each record is given the presenter's own tick, not one in a copy
    // that ends with the loop pass. Ticks set by OnCheckAll therefore appear after a mere repaint.
    for (P::Row& row : m_Presenter->Rows())
        records.push_back(std::make_unique<CIncompatibleFileRecord>(*row.file, row.checked));
    m_Model->SetRecords(std::move(records));
    UpdateCommands();
}

// Gives -1 when nothing is selected; the view allows one selected row at most.
int CDlgIncompatibleFiles::SelectedRow() const {
    const QModelIndexList selected = m_Report->selectionModel()->selectedRows();
    return selected.size() == 1 ? selected.front().row() : -1;
}

// Start and the thumbnails option need at least one tick, File Information needs a selected row.
// With two rows ticked and none selected, the first two are enabled and the last is not. Call it
// after each change to ticks, rows or selection.
void CDlgIncompatibleFiles::UpdateCommands() {
    const bool any = m_Presenter->AnyChecked();
    Buttons()->button(QDialogButtonBox::Ok)->setEnabled(any);
    m_Thumbnails->setEnabled(any);
    m_FileInformation->setEnabled(SelectedRow() >= 0);
}

// Does nothing if there is no record, the record has no file or no database is available; the last
// two can hold even while the button is enabled.
void CDlgIncompatibleFiles::OnFileInformation() {
    const CReportRecord* record = m_Model->Record(SelectedRow());
    CDB* db = CDB::GetDB(false);
    if (!record || !record->File() || !db) return;
    CDlgGetFileInformation dialog(*db, *record->File(), this);
    dialog.DoModal();
}

// The presenter does the work here, with the dialog still open and the wait cursor shown. Its
// verdict is returned, and Run reports true only if the dialog then closes with IDOK.
bool CDlgIncompatibleFiles::OnOK() {
    const CWaitCursor wait;
    const tsm::dialogs::OkResult result = m_Presenter->OnStart(m_Thumbnails->isChecked(), m_Transcoders);
    return result.accepted;
}
