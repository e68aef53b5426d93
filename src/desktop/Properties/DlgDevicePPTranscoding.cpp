/*
 * Builds a settings page whose check boxes unlock the fields beside them. Edits go to the
 * presenter as they happen, and a box click is followed by Refresh, which sets ticks and enabled
 * states from the presenter, since one box can affect several controls. Text fields are filled
 * before they are connected, so loading them is not reported as an edit. The bitrate slider is set
 * after its connection, so its first value may pass through the handler.
 */
#include "desktop/Properties/DlgDevicePPTranscoding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/PatternEdit.h"

namespace {
// Message id of the text shown as the first entry of the aspect ratio list.
constexpr unsigned kOriginal = 297;
}

CDlgDevicePPTranscoding::CDlgDevicePPTranscoding(P* presenter, QWidget* parent)
    : QWidget(parent), m_Presenter(presenter) {
    m_Transcode = new QCheckBox("Transcode Incompatible Files", this);
    m_Languages = new CPatternEdit(this);
    m_Languages->SetPattern(P::kLanguagePattern);
    m_Languages->setText(QString::fromStdString(presenter->Languages()));
    m_ForceAspect = new QCheckBox("Force aspect ratio:", this);
    m_Aspect = new QComboBox(this);
    m_Aspect->addItem(QString::fromStdString(CMsg(kOriginal).Text()));
    // Order matters, because Aspect() and OnAspectSelected() exchange row numbers: the message
    // text above is row 0, 16:9 is row 1 and 4:3 is row 5. A new ratio put in the middle would
    // shift the meaning of the rows after it.
    for (const char* ratio : {"16:9 (1.78:1)", "Wide (2.39:1)", "Wide US (1.85:1)", "Wide EU (1.66:1)", "4:3 (1.33:1)"})
        m_Aspect->addItem(ratio);
    m_Upscale = new QCheckBox("Upscale transcoded files to 1920x1080", this);
    m_LimitBitrate = new QCheckBox("Limit Bitrate:", this);
    m_Bitrate = new QSlider(Qt::Horizontal, this);
    m_Bitrate->setRange(P::kMinBitrate, P::kMaxBitrate);
    m_BitrateText = new QLineEdit(this);
    m_BitrateText->setReadOnly(true);
    m_LimitWidth = new QCheckBox("Width", this);
    m_Width = new QLineEdit(QString::fromStdString(presenter->Width()), this);
    // Typing is held to whole numbers of at most five digits. An empty field is still possible
    // while editing, and textChanged reports it, so OnWidthChanged can receive an empty string.
    // The same holds for the height.
    m_Width->setValidator(new QIntValidator(0, 99999, m_Width));
    m_LimitHeight = new QCheckBox("Height", this);
    m_Height = new QLineEdit(QString::fromStdString(presenter->Height()), this);
    m_Height->setValidator(new QIntValidator(0, 99999, m_Height));
    m_Auto = new QCheckBox("Automatically transcode new incompatible files", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_Transcode, 0, 0, 1, 3);
    grid->addWidget(new QLabel("Audio Stream Language Priority:", this), 1, 0);
    grid->addWidget(m_Languages, 1, 1, 1, 2);
    grid->addWidget(m_ForceAspect, 2, 0);
    grid->addWidget(m_Aspect, 2, 1, 1, 2);
    grid->addWidget(m_Upscale, 3, 0, 1, 3);
    grid->addWidget(m_LimitBitrate, 4, 0);
    grid->addWidget(m_Bitrate, 4, 1);
    grid->addWidget(m_BitrateText, 4, 2);
    grid->addWidget(new QLabel("kbit/s", this), 4, 3);
    grid->addWidget(m_LimitWidth, 5, 0);
    grid->addWidget(m_Width, 5, 1);
    grid->addWidget(m_LimitHeight, 6, 0);
    grid->addWidget(m_Height, 6, 1);
    grid->addWidget(m_Auto, 7, 0, 1, 3);
    grid->setRowStretch(8, 1);

    // Wires a box to one presenter handler given as a member pointer. The lambda passed to connect
    // copies that pointer, so it stays valid after the constructor returns. Refresh cannot cause a
    // loop, because setChecked does not emit clicked.
    auto clicked = [this](QCheckBox* box, void (P::*handler)(bool)) {
        connect(box, &QCheckBox::clicked, this, [this, handler](bool ticked) {
            (m_Presenter->*handler)(ticked);
            Refresh();
        });
    };
    clicked(m_Transcode, &P::OnTranscodeClicked);
    clicked(m_ForceAspect, &P::OnForceAspectClicked);
    clicked(m_Upscale, &P::OnUpscaleClicked);
    clicked(m_LimitBitrate, &P::OnLimitBitrateClicked);
    clicked(m_LimitWidth, &P::OnLimitWidthClicked);
    clicked(m_LimitHeight, &P::OnLimitHeightClicked);
    clicked(m_Auto, &P::OnAutoTranscodeClicked);
    // activated fires for a choice by the user only, so the setCurrentIndex in Refresh is not sent
    // back to the presenter.
    connect(m_Aspect, &QComboBox::activated, this, [this](int index) { m_Presenter->OnAspectSelected(index); });
    connect(m_Languages, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->OnLanguagesChanged(text.toStdString()); });
    connect(m_Width, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->OnWidthChanged(text.toStdString()); });
    connect(m_Height, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->OnHeightChanged(text.toStdString()); });
    // The text is read back from the presenter after the move, so it shows the stored bitrate even
    // if that differs from the slider position.
    connect(m_Bitrate, &QSlider::valueChanged, this, [this](int position) {
        m_Presenter->OnBitrateMoved(position);
        m_BitrateText->setText(QString::number(m_Presenter->Bitrate()));
    });
    // valueChanged is emitted only when the position really changes. If the stored bitrate is
    // where the slider already stands, the handler does not run, so the text is set separately.
    m_Bitrate->setValue(presenter->Bitrate());
    m_BitrateText->setText(QString::number(presenter->Bitrate()));
    Refresh();
}

// The main switch enables the language field and the boxes for aspect ratio, upscaling and
// automatic transcoding. The ratio list, bitrate, width and height each follow the flag of their
// own box instead.
void CDlgDevicePPTranscoding::Refresh() {
    const bool on = m_Presenter->Transcode();
    m_Transcode->setChecked(on);
    m_Languages->setEnabled(on);
    m_ForceAspect->setChecked(m_Presenter->ForceAspect());
    m_ForceAspect->setEnabled(on);
    m_Aspect->setCurrentIndex(m_Presenter->Aspect());
    m_Aspect->setEnabled(m_Presenter->ForceAspect());
    m_Upscale->setChecked(m_Presenter->Upscale());
    m_Upscale->setEnabled(on);
    m_Auto->setChecked(m_Presenter->AutoTranscode());
    m_Auto->setEnabled(on);
    m_LimitBitrate->setChecked(m_Presenter->LimitBitrate());
    m_Bitrate->setEnabled(m_Presenter->LimitBitrate());
    m_BitrateText->setEnabled(m_Presenter->LimitBitrate());
    m_LimitWidth->setChecked(m_Presenter->LimitWidth());
    m_Width->setEnabled(m_Presenter->LimitWidth());
    m_LimitHeight->setChecked(m_Presenter->LimitHeight());
    m_Height->setEnabled(m_Presenter->LimitHeight());
}
