/*
 * Lets the user choose device, stream, format and codec for one music file or photo, and queues
 * the transcode once the dialog is accepted. Run gathers the file's streams and the devices,
 * builds the presenter from them and shows the dialog. A pick in a list goes to the presenter, and
 * Refresh then shows the presenter's state in all four lists. The presenter thus holds the
 * choices, and after OK its result is what Run passes to the queue.
 */
#include "desktop/Transcode/DlgTranscodeFileAudioImage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Markup/MarkupToHtml.h"
#include "desktop/Transcode/TranscodeHeader.h"
#include "desktop/Transcode/TranscodeQueue.h"

namespace {
constexpr unsigned kTranscodeFileAudioImageTitle = 439;
constexpr unsigned kTranscodeFileAudioImageExplanation = 447;
}  // namespace

// The file must not be null, as it is used without a check. False can mean no devices, a dialog
// that was cancelled, or a transcode that was not queued; the caller cannot tell these apart.
bool CDlgTranscodeFileAudioImage::Run(CDBItemFile* file, QWidget* parent, long long preselectedDevice) {
    CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    CDevices* devices = app ? app->GetDevices() : nullptr;
    if (!devices) return false;
    // Streams are fetched only if both lists are empty, and before the presenter is made, as it is
    // constructed from this record. Without a database the dialog still opens, with the record as
    // it is.
    if (file->VideoStreams.empty() && file->AudioStreams.empty())
        if (CDB* db = CDB::GetDB(false)) db->GetItemStreams(file);
    auto presenter =
        std::make_unique<P>(file, CTranscodeDeviceEntries::ReadDevices(devices), devices, preselectedDevice);
    CDlgTranscodeFileAudioImage dialog(std::move(presenter), file->ThumbnailID, parent);
    if (dialog.DoModal() != IDOK) return false;
    const CWaitCursor wait;
    // The dialog object is still in scope after it closes, so its presenter and the chosen result
    // can still be read.
    const bool queued =
        CTranscodeQueue::QueueAudioImage(*file, dialog.Presenter().Result(), *devices, app->GetThreadTranscoders());
    return queued;
}

CDlgTranscodeFileAudioImage::CDlgTranscodeFileAudioImage(std::unique_ptr<P> presenter, long long thumbnailID,
                                                         QWidget* parent)
    : CLibraryDialog(parent, P::kHelpTopic), m_Presenter(std::move(presenter)) {
    setObjectName("CDlgTranscodeFileAudioImage");
    setWindowTitle("Transcode File");
    tsm::transcode::SetHeader(Header(), kTranscodeFileAudioImageTitle, kTranscodeFileAudioImageExplanation,
                              thumbnailID);
    m_Device = new QComboBox(this);
    m_Streams = new QComboBox(this);
    m_Format = new QComboBox(this);
    m_Codec = new QComboBox(this);
    // The targets' names are long: each box is as wide as its longest entry.
    for (QComboBox* list : {m_Device, m_Streams, m_Format, m_Codec})
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* title = new QLineEdit(QString::fromStdString(m_Presenter->Title()), this);
    title->setReadOnly(true);

    auto* from = new QGroupBox("Original File (Convert From)", this);
    auto* fromGrid = new QGridLayout(from);
    fromGrid->addWidget(new QLabel("Title:", this), 0, 0);
    fromGrid->addWidget(title, 0, 1);
    fromGrid->addWidget(new QLabel("Device:", this), 1, 0);
    fromGrid->addWidget(m_Device, 1, 1);
    auto* to = new QGroupBox("Transcoded File (Convert To)", this);
    auto* grid = new QGridLayout(to);
    grid->addWidget(new QLabel("Format:", this), 0, 0);
    grid->addWidget(new QLabel(CMarkupToHtml::Convert(m_Presenter->SourceMarkup()), this), 0, 1);
    grid->addWidget(m_Format, 0, 2);
    grid->addWidget(new QLabel("Codec:", this), 1, 0);
    grid->addWidget(m_Streams, 1, 1);
    grid->addWidget(m_Codec, 1, 2);
    Body()->addWidget(from);
    Body()->addWidget(to);
    Finish();

    // Connects a list to one presenter method, followed by a Refresh. The inner lambdas copy the
    // handler, because they are called long after this constructor and its locals have gone. The
    // address of m_Refreshing goes along so that a refill can be told from a pick.
    auto onList = [this](QComboBox* combo, void (P::*handler)(int)) {
        tsm::transcode::OnPicked(
            combo, this, &m_Refreshing, [this, handler](int index) { (m_Presenter.get()->*handler)(index); },
            [this] { Refresh(); });
    };
    onList(m_Device, &P::OnDeviceSelected);
    onList(m_Streams, &P::OnStreamSelected);
    onList(m_Format, &P::OnFormatSelected);
    onList(m_Codec, &P::OnCodecSelected);
    Refresh();
}

// Refills all four lists, since a pick in one may change what the others offer. The flag must be
// set around every refill: changing a combo box from code emits index signals too.
void CDlgTranscodeFileAudioImage::Refresh() {
    m_Refreshing = true;
    tsm::transcode::ShowList(m_Device, m_Presenter->Devices());
    tsm::transcode::ShowList(m_Streams, m_Presenter->Streams());
    tsm::transcode::ShowList(m_Format, m_Presenter->Formats());
    tsm::transcode::ShowList(m_Codec, m_Presenter->Codecs());
    m_Refreshing = false;
}

// The result goes to ShowRefusal before the verdict is returned, so the user is told while the
// dialog is still there.
bool CDlgTranscodeFileAudioImage::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK();
    ShowRefusal(result);
    return result.accepted;
}
