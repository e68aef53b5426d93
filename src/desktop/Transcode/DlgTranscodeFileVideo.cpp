/*
 * Lets the user set up the transcode of one video file, with its target format, a stream and
 * target each for video, audio and subtitles, and further options, then queues it. Run prepares
 * the record and the presenter, shows the dialog and passes the presenter's result to the queue
 * after OK. Nearly every input follows one loop: a pick or click calls a presenter method, then
 * Refresh writes the presenter's whole state back to the widgets. The frame rate text is the
 * exception, going to the presenter without a Refresh. The m_Refreshing flag marks the time in
 * which the lists are changed by code.
 */
#include "desktop/Transcode/DlgTranscodeFileVideo.h"

#include <QCheckBox>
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
#include "desktop/Widgets/AlphaPic.h"

namespace {
constexpr unsigned kTranscodeFileVideoTitle = 439;
constexpr unsigned kTranscodeFileVideoExplanation = 440;
// Text id of the first entry in the aspect ratio list; the other entries are literal strings.
constexpr unsigned kOriginal = 297;

// Copies tick and enabled state from the presenter to a box. setChecked does not emit clicked, so
// this cannot call the click handlers again and needs no guard of its own.
void Show(QCheckBox* box, const CTranscodeVideoPresenter::Box& state) {
    box->setChecked(state.ticked);
    box->setEnabled(state.enabled);
}
}  // namespace

// The file must not be null. It returns false when there are no devices, when the dialog is not
// accepted and when nothing was queued. Nothing is queued while the dialog is open: that happens
// here, after DoModal has returned IDOK.
bool CDlgTranscodeFileVideo::Run(CDBItemFile* file, QWidget* parent, long long preselectedDevice) {
    CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    CDevices* devices = app ? app->GetDevices() : nullptr;
    if (!devices) return false;
    // A record read without its streams (as the list reads its rows) gets them here.
    if (file->VideoStreams.empty() && file->AudioStreams.empty() && file->SubtitleStreams.empty())
        if (CDB* db = CDB::GetDB(false)) db->GetItemStreams(file);
    // Made only after the streams are in the record, because it is constructed from that record.
    // The external subtitles are looked up separately by the file's ID.
    auto presenter = std::make_unique<P>(file, CTranscodeDeviceEntries::ReadDevices(devices), devices,
                                         P::ExternalSubtitles(file->ID), preselectedDevice);
    CDlgTranscodeFileVideo dialog(std::move(presenter), file->ThumbnailID, parent);
    if (dialog.DoModal() != IDOK) return false;
    const CWaitCursor wait;
    const bool queued =
        CTranscodeQueue::QueueVideo(*file, dialog.Presenter().Result(), *devices, app->GetThreadTranscoders());
    return queued;
}

// Makes the lists for device, format, streams and targets. The aspect ratio list is created
// directly in the constructor, as its entries are short and fixed.
QComboBox* CDlgTranscodeFileVideo::MakeList() {
    auto* list = new QComboBox(this);
    // The targets' names are long ("mpegts (ts_...)"): each box is as wide as its longest entry.
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return list;
}

QCheckBox* CDlgTranscodeFileVideo::MakeBox(const char* text) { return new QCheckBox(text, this); }

// Builds the widgets, lays them out, connects them and only then calls Refresh, which touches
// nearly all of them and so needs every pointer set. The thumbnail ID is used just for the header.
CDlgTranscodeFileVideo::CDlgTranscodeFileVideo(std::unique_ptr<P> presenter, long long thumbnailID, QWidget* parent)
    : CLibraryDialog(parent, P::kHelpTopic), m_Presenter(std::move(presenter)) {
    setObjectName("CDlgTranscodeFileVideo");
    setWindowTitle("Transcode File");
    tsm::transcode::SetHeader(Header(), kTranscodeFileVideoTitle, kTranscodeFileVideoExplanation, thumbnailID);

    const P& p = *m_Presenter;
    m_Device = MakeList();
    m_Source = new QLabel(CMarkupToHtml::Convert(p.SourceMarkup()), this);
    m_Format = MakeList();
    m_Video = MakeBox("Video:");
    m_VideoStream = MakeList();
    m_VideoCodec = MakeList();
    m_Audio = MakeBox("Audio:");
    m_AudioStream = MakeList();
    m_AudioCodec = MakeList();
    m_Subtitle = MakeBox("Subtitle:");
    m_SubtitleStream = MakeList();
    m_SubtitleHandling = MakeList();
    m_External = MakeBox("External Subtitle:");
    m_ExternalStream = MakeList();
    m_ExternalHandling = MakeList();
    m_Full = MakeBox("Full transcoding (no remuxing)");
    m_ForceAspect = MakeBox("Force aspect ratio:");
    m_Aspect = new QComboBox(this);
    // The position in this list is the value shared with the presenter: Refresh selects the entry
    // p.Aspect() and a pick passes its index to OnAspectSelected. Here 0 is the original ratio, 1
    // is 16:9 and 5 is 4:3, so inserting or moving an entry changes what the presenter's numbers
    // mean.
    m_Aspect->addItem(QString::fromStdString(CMsg(kOriginal).Text()));
    for (const char* ratio : {"16:9 (1.78:1)", "Wide (2.39:1)", "Wide US (1.85:1)", "Wide EU (1.66:1)", "4:3 (1.33:1)"})
        m_Aspect->addItem(ratio);
    m_AudioSync = MakeBox("Audio Sync");
    m_Upscale = MakeBox("Upscale to 1920x1080");
    m_ForceFrameRate = MakeBox("Force frame rate:");
    m_FrameRate = new QLineEdit(this);
    m_FrameRate->setAlignment(Qt::AlignCenter);

    auto* from = new QGroupBox("Original File (Convert From)", this);
    auto* fromGrid = new QGridLayout(from);
    auto* title = new QLineEdit(this);
    title->setReadOnly(true);
    title->setText(QString::fromStdString(p.Title()));
    fromGrid->addWidget(new QLabel("Title:", this), 0, 0);
    fromGrid->addWidget(title, 0, 1, 1, 2);
    fromGrid->addWidget(new QLabel("Device:", this), 1, 0);
    fromGrid->addWidget(m_Device, 1, 1, 1, 2);
    auto* to = new QGroupBox("Transcoded File (Convert To)", this);
    auto* grid = new QGridLayout(to);
    grid->addWidget(new QLabel("Format:", this), 0, 0);
    grid->addWidget(m_Source, 0, 1);
    grid->addWidget(m_Format, 0, 2);
    // Row 0 holds the format, so the streams start at 1: video 1, audio 2, subtitle 3 and external
    // subtitle 4.
    int row = 1;
    // Each tuple is one grid row: the box that switches the stream on, the list of source streams
    // and the list of targets. For both kinds of subtitle the target is the handling instead of a
    // codec.
    for (auto [box, streams, target] : {std::tuple{m_Video, m_VideoStream, m_VideoCodec},
                                        {m_Audio, m_AudioStream, m_AudioCodec},
                                        {m_Subtitle, m_SubtitleStream, m_SubtitleHandling},
                                        {m_External, m_ExternalStream, m_ExternalHandling}}) {
        grid->addWidget(box, row, 0);
        grid->addWidget(streams, row, 1);
        grid->addWidget(target, row, 2);
        ++row;
    }
    auto* options = new QGroupBox("Transcoding Options", this);
    auto* optionsGrid = new QGridLayout(options);
    optionsGrid->addWidget(m_Full, 0, 0);
    optionsGrid->addWidget(m_ForceAspect, 0, 1);
    optionsGrid->addWidget(m_Aspect, 0, 2);
    optionsGrid->addWidget(m_AudioSync, 1, 0);
    optionsGrid->addWidget(m_Upscale, 1, 1, 1, 2);
    optionsGrid->addWidget(m_ForceFrameRate, 2, 1);
    optionsGrid->addWidget(m_FrameRate, 2, 2);
    Body()->addWidget(from);
    Body()->addWidget(to);
    Body()->addWidget(options);
    Finish();

    // Ties a list to a presenter method and has Refresh run after it, as one choice can alter the
    // others. Handler and this are captured by value, since the local lambda ends with the
    // constructor while the connections live on.
    auto onList = [this](QComboBox* combo, void (P::*handler)(int)) {
        tsm::transcode::OnPicked(
            combo, this, &m_Refreshing, [this, handler](int index) { (m_Presenter.get()->*handler)(index); },
            [this] { Refresh(); });
    };
    onList(m_Device, &P::OnDeviceSelected);
    onList(m_Format, &P::OnFormatSelected);
    onList(m_VideoStream, &P::OnVideoStreamSelected);
    onList(m_VideoCodec, &P::OnVideoCodecSelected);
    onList(m_AudioStream, &P::OnAudioStreamSelected);
    onList(m_AudioCodec, &P::OnAudioCodecSelected);
    onList(m_SubtitleStream, &P::OnSubtitleStreamSelected);
    onList(m_SubtitleHandling, &P::OnSubtitleHandlingSelected);
    onList(m_ExternalStream, &P::OnExternalSelected);
    onList(m_ExternalHandling, &P::OnExternalHandlingSelected);
    // This list's entries are never refilled, but Refresh still sets its index, so it goes through
    // the same guarded path as the others.
    onList(m_Aspect, &P::OnAspectSelected);
    // Boxes need no m_Refreshing check: clicked comes from the user's action, not from the
    // setChecked calls in Refresh.
    auto onBox = [this](QCheckBox* box, void (P::*handler)(bool)) {
        connect(box, &QCheckBox::clicked, this, [this, handler](bool ticked) {
            (m_Presenter.get()->*handler)(ticked);
            Refresh();
        });
    };
    onBox(m_Video, &P::OnVideoClicked);
    onBox(m_Audio, &P::OnAudioClicked);
    onBox(m_Subtitle, &P::OnSubtitleClicked);
    onBox(m_External, &P::OnExternalClicked);
    onBox(m_Full, &P::OnFullClicked);
    onBox(m_ForceAspect, &P::OnForceAspectClicked);
    onBox(m_AudioSync, &P::OnAudioSyncClicked);
    onBox(m_Upscale, &P::OnUpscaleClicked);
    onBox(m_ForceFrameRate, &P::OnForceFrameRateClicked);
    // Each edit is passed on as typed, half-finished numbers included, so "23.9" arrives as four
    // changes when typed key by key. No Refresh follows, and Refresh itself never writes this
    // text, so the cursor stays where the user is typing.
    connect(m_FrameRate, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->OnFrameRateChanged(text.toStdString()); });
    Refresh();
}

// Brings the widgets in line with the presenter after a change. Lists and the aspect index are set
// between the two flag assignments, because changing them from code emits index signals that would
// otherwise look like picks. A new list belongs inside the same bracket.
void CDlgTranscodeFileVideo::Refresh() {
    m_Refreshing = true;
    const P& p = *m_Presenter;
    tsm::transcode::ShowList(m_Device, p.Devices());
    tsm::transcode::ShowList(m_Format, p.Formats());
    tsm::transcode::ShowList(m_VideoStream, p.VideoStreams());
    tsm::transcode::ShowList(m_VideoCodec, p.VideoCodecs());
    tsm::transcode::ShowList(m_AudioStream, p.AudioStreams());
    tsm::transcode::ShowList(m_AudioCodec, p.AudioCodecs());
    tsm::transcode::ShowList(m_SubtitleStream, p.SubtitleStreams());
    tsm::transcode::ShowList(m_SubtitleHandling, p.SubtitleHandling());
    tsm::transcode::ShowList(m_ExternalStream, p.ExternalStreams());
    tsm::transcode::ShowList(m_ExternalHandling, p.ExternalHandling());
    Show(m_Video, p.Video());
    Show(m_Audio, p.Audio());
    Show(m_Subtitle, p.Subtitle());
    Show(m_External, p.ExternalSubtitle());
    Show(m_Full, p.FullTranscoding());
    Show(m_ForceAspect, p.ForceAspect());
    Show(m_Upscale, p.Upscale());
    Show(m_ForceFrameRate, p.ForceFrameRate());
    // The presenter gives a plain bool here, not a Box with an enabled state, so only the tick is
    // set and the box stays usable.
    m_AudioSync->setChecked(p.AudioSync());
    m_Aspect->setCurrentIndex(p.Aspect());
    // The ratio list and the frame rate field follow the ticks of their boxes: unticking Force
    // aspect ratio greys the list out but leaves the chosen entry visible.
    m_Aspect->setEnabled(p.ForceAspect().ticked);
    m_FrameRate->setEnabled(p.ForceFrameRate().ticked);
    m_Refreshing = false;
}

// The presenter decides whether the choices can be accepted. Its result is given to ShowRefusal in
// either case, and nothing is queued here.
bool CDlgTranscodeFileVideo::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK();
    ShowRefusal(result);
    return result.accepted;
}
