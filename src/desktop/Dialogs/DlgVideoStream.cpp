/*
 * Sets up a live stream from a video and/or audio device: address, port, devices, resolution and
 * bitrate. The device, interface and resolution lists are filled once in the constructor, and from
 * then on presenter and widgets speak of their entries by index. Handlers whose choice affects
 * other widgets call Refresh, while the others just report it. The bitrate slider is the special
 * case, because its signal also fires when Refresh moves it.
 */
#include "desktop/Dialogs/DlgVideoStream.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include "core/Database/Main/DB.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Dialogs/TitleDescriptionRatingControls.h"

namespace {
using tsm::dialogs::Q;

// Shows the name with the device behind it, so that two devices of the same name can be told
// apart: "Camera" on "/dev/video0" reads "Camera (/dev/video0)". The order of the vector is kept,
// since the handlers send the index.
void FillDevices(QComboBox* combo, const std::vector<tsm::dialogs::CaptureDevice>& devices) {
    for (const tsm::dialogs::CaptureDevice& device : devices)
        combo->addItem(Q(device.name + " (" + device.device + ")"), Q(device.device));
}
}  // namespace

CDlgVideoStream::CDlgVideoStream(CDBItemFile* file, QWidget* parent, const P::Services* services)
    : CLibraryDialog(parent, P::kHelpTopic) {
    // Null services stand for those of the running system; a caller can pass its own to control
    // what devices the dialog sees.
    m_Presenter = std::make_unique<P>(file, CDB::GetDB(false), services ? *services : P::Services::OfSystem());
    setWindowTitle("Add Video Stream");
    Header()->SetTexts("Add Video Stream", "A stream captured live from a video and/or audio device of this computer.");
    tsm::dialogs::EditablePicture(
        Header(), m_Presenter->Picture(), P::kBuiltInPicture,
        [this](const tsm::dialogs::PictureState& picture) { m_Presenter->OnPictureChanged(picture); });

    auto* form = new QFormLayout;
    m_Title = new QLineEdit(this);
    form->addRow("Title:", m_Title);
    m_Interface = new QComboBox(this);
    // Filled this once; Refresh selects an entry but does not rebuild the list.
    for (const std::string& entry : m_Presenter->GetView().interfaces) m_Interface->addItem(Q(entry));
    form->addRow("Stream on IP:", m_Interface);
    m_Port = new QLineEdit(this);
    m_Port->setValidator(new QIntValidator(0, 99999, m_Port));
    form->addRow("Port:", m_Port);

    m_Video = new QCheckBox("Video:", this);
    m_VideoDevices = new QComboBox(this);
    FillDevices(m_VideoDevices, m_Presenter->Devices().videoDevices);
    form->addRow(m_Video, m_VideoDevices);
    // The two radio buttons share a parent widget, which is enough for Qt to make them exclusive
    // without a button group.
    m_Keep = new QRadioButton("Keep Original Resolution", this);
    m_Resize = new QRadioButton("Resize:", this);
    m_Resolution = new QComboBox(this);
    for (const std::string& resolution : P::Resolutions()) m_Resolution->addItem(Q(resolution));
    auto* resize = new QHBoxLayout;
    resize->addWidget(m_Resize);
    resize->addWidget(m_Resolution, 1);
    form->addRow(m_Keep);
    form->addRow(resize);
    m_Bitrate = new QSlider(Qt::Horizontal, this);
    // Set before the slider is connected: if the minimum lies above 0, this moves the slider from
    // 0 to that minimum, and the move must not reach the presenter as the user's choice.
    m_Bitrate->setRange(P::kMinBitrate, P::kMaxBitrate);
    m_BitrateText = new QLineEdit(this);
    // Output only: the text comes from the view and follows the slider.
    m_BitrateText->setReadOnly(true);
    m_BitrateText->setMaximumWidth(70);
    auto* bitrate = new QHBoxLayout;
    bitrate->addWidget(m_Bitrate, 1);
    bitrate->addWidget(m_BitrateText);
    bitrate->addWidget(new QLabel("kbit/s", this));
    form->addRow("Bitrate:", bitrate);
    m_Audio = new QCheckBox("Audio:", this);
    m_AudioDevices = new QComboBox(this);
    FillDevices(m_AudioDevices, m_Presenter->Devices().audioDevices);
    form->addRow(m_Audio, m_AudioDevices);
    m_Rating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    form->addRow("MPAA Rating:", m_Rating);
    Body()->addLayout(form);
    Finish(440);

    // The null stands for the description, which this dialog does not have; Refresh passes the
    // same null.
    tsm::dialogs::ConnectTitleDescriptionRating(this, m_Title, nullptr, m_Rating, m_Presenter.get());
    connect(m_Interface, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_Presenter->OnInterfaceChosen(index); });
    // Sent on each edit, so the presenter also gets unfinished numbers and, when the box is
    // cleared, an empty text.
    connect(m_Port, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->OnPortEdited(text.toStdString()); });
    // The tick decides whether the device list beside it is enabled, hence the Refresh; the audio
    // box works the same way.
    connect(m_Video, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnVideo(ticked);
        Refresh();
    });
    connect(m_Audio, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnAudio(ticked);
        Refresh();
    });
    connect(m_VideoDevices, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_Presenter->OnVideoDeviceChosen(index); });
    connect(m_AudioDevices, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_Presenter->OnAudioDeviceChosen(index); });
    // Both buttons report one setting, this one as true and the other as false.
    connect(m_Keep, &QRadioButton::clicked, this, [this] {
        m_Presenter->OnKeepOriginalResolution(true);
        Refresh();
    });
    connect(m_Resize, &QRadioButton::clicked, this, [this] {
        m_Presenter->OnKeepOriginalResolution(false);
        Refresh();
    });
    connect(m_Resolution, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_Presenter->OnResolutionChosen(index); });
    // valueChanged covers dragging, keys and setValue alike. Refresh is needed to update the
    // number beside the slider.
    connect(m_Bitrate, &QSlider::valueChanged, this, [this](int position) {
        m_Presenter->OnBitrate(position);
        Refresh();
    });
    // Comes after the connections, so if this moves the slider to the view's bitrate, the handler
    // above runs as well.
    Refresh();
}

CDlgVideoStream::~CDlgVideoStream() = default;

void CDlgVideoStream::Refresh() {
    const P::View& view = m_Presenter->GetView();
    tsm::dialogs::ShowTitleDescriptionRating(m_Title, nullptr, m_Rating, view);
    tsm::dialogs::ShowText(m_Port, view.port);
    // The lists have to keep the order they were filled in, or the indexes of the view would
    // select other entries.
    m_Interface->setCurrentIndex(view.interface);
    m_Video->setChecked(view.video);
    m_Audio->setChecked(view.audio);
    m_VideoDevices->setCurrentIndex(view.videoDevice);
    m_AudioDevices->setCurrentIndex(view.audioDevice);
    m_VideoDevices->setEnabled(view.videoListEnabled);
    m_AudioDevices->setEnabled(view.audioListEnabled);
    m_Keep->setChecked(view.keepResolution);
    // Both buttons are set because Qt refuses to uncheck the checked one of an exclusive pair.
    // When the view asks for resizing while Keep is checked, the line above has no effect, and
    // checking this one is what clears Keep.
    m_Resize->setChecked(!view.keepResolution);
    m_Resolution->setCurrentIndex(view.resolution);
    // A resolution can be picked only while resizing is chosen.
    m_Resolution->setEnabled(!view.keepResolution);
    // Moving the slider calls OnBitrate and, through it, Refresh again. With the slider at 200 and
    // the view at 500, setValue(500) starts an inner Refresh, which ends the chain once it finds
    // both values equal.
    if (m_Bitrate->value() != view.bitrate) m_Bitrate->setValue(view.bitrate);
    m_BitrateText->setText(Q(view.bitrateText));
}

bool CDlgVideoStream::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK();
    ShowRefusal(result);
    // Also after a refusal, so that the user continues from the values the presenter holds.
    Refresh();
    return result.accepted;
}
