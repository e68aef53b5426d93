/*
 * Shows the widgets for transcoding many files to one device and forwards each user action to the
 * presenter, which holds the state. The constructor builds the layout, fills the lists from the
 * presenter and then connects the signals. Run drives the whole exchange: it reads the devices,
 * shows the dialog modally and, once OnOK has let it close, hands the presenter's result to the
 * transcode queue.
 */
#include "desktop/Transcode/DlgTranscodeFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Transcode/TranscodeHeader.h"
#include "desktop/Transcode/TranscodeQueue.h"

namespace {
constexpr unsigned kTranscodeFilesTitle = 448;
constexpr unsigned kTranscodeFilesExplanation = 449;
constexpr unsigned kListTitle = 450;
constexpr unsigned kRemove = 451;
}  // namespace

// False also means that there was no application object or device configuration, in which case no
// dialog is shown.
bool CDlgTranscodeFiles::Run(const std::vector<long long>& fileIDs, QWidget* parent, long long preselectedDevice) {
    CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    CDevices* devices = app ? app->GetDevices() : nullptr;
    if (!devices) return false;
    CDlgTranscodeFiles dialog(
        std::make_unique<P>(fileIDs, CTranscodeDeviceEntries::ReadDevices(devices), preselectedDevice), parent);
    if (dialog.DoModal() != IDOK) return false;
    // Created only after the dialog has closed with OK, so the cursor covers the queuing and lasts
    // until the return.
    const CWaitCursor wait;
    CTranscodeQueue::QueueFiles(dialog.Presenter().Result(), *devices, app->GetThreadTranscoders());
    return true;
}

CDlgTranscodeFiles::CDlgTranscodeFiles(std::unique_ptr<P> presenter, QWidget* parent)
    : CLibraryDialog(parent, P::kHelpTopic), m_Presenter(std::move(presenter)) {
    setObjectName("CDlgTranscodeFiles");
    setWindowTitle("Transcode Files");
    tsm::transcode::SetHeader(Header(), kTranscodeFilesTitle, kTranscodeFilesExplanation, 0);
    m_Files = new QListWidget(this);
    // Key presses go to the focused list rather than to the dialog, so the dialog has to watch the
    // list to see Delete.
    m_Files->installEventFilter(this);
    m_Remove = new QPushButton("Remove", this);
    m_Remove->setToolTip(QString::fromStdString(CMsg(kRemove).Text()));
    m_Device = new QComboBox(this);
    m_Native = new QCheckBox("Transcode native files", this);
    m_Overwrite = new QCheckBox("Re-transcode already converted files", this);

    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QString::fromStdString(CMsg(kListTitle).Text()), this), 1);
    title->addWidget(m_Remove);
    Body()->addLayout(title);
    Body()->addWidget(m_Files);
    auto* device = new QHBoxLayout;
    device->addWidget(new QLabel("Device:", this));
    device->addWidget(m_Device, 1);
    Body()->addLayout(device);
    auto* options = new QGroupBox("Transcoding Options", this);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(m_Native);
    optionsLayout->addWidget(m_Overwrite);
    Body()->addWidget(options);
    Finish();

    // The widgets take their first contents from the presenter, including a preselected device,
    // before the handlers are connected.
    tsm::transcode::ShowList(m_Device, m_Presenter->Devices());
    ShowFiles();
    connect(m_Device, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_Presenter->OnDeviceSelected(index); });
    connect(m_Remove, &QPushButton::clicked, this, &CDlgTranscodeFiles::RemoveSelected);
    connect(m_Native, &QCheckBox::toggled, this, [this](bool on) { m_Presenter->OnTranscodeNativeClicked(on); });
    connect(m_Overwrite, &QCheckBox::toggled, this, [this](bool on) { m_Presenter->OnOverwriteClicked(on); });
}

void CDlgTranscodeFiles::ShowFiles() {
    m_Files->clear();
    for (const CTranscodeListEntry& file : m_Presenter->Files()) m_Files->addItem(QString::fromStdString(file.text));
}

void CDlgTranscodeFiles::RemoveSelected() {
    const int row = m_Files->currentRow();
    if (row < 0) return;
    m_Presenter->OnRemove(row);
    ShowFiles();
    // Rebuilding the list loses the current row, so it is set again to let repeated removals
    // continue from the same place. Removing row 2 of three files leaves two, and min(2, 1)
    // selects row 1; removing the last file gives -1, no current row.
    m_Files->setCurrentRow(std::min(row, m_Files->count() - 1));
}

bool CDlgTranscodeFiles::eventFilter(QObject* watched, QEvent* event) {
    // Entries can be removed with the Delete key, never added or edited.
    if (watched == m_Files && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveSelected();
        return true;
    }
    return CLibraryDialog::eventFilter(watched, event);
}

// The refusal is shown here and the dialog stays open unless the presenter accepted, so Run reads
// Result only after an accepted OK.
bool CDlgTranscodeFiles::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK();
    ShowRefusal(result);
    return result.accepted;
}
