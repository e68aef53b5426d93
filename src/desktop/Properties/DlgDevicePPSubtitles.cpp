/*
 * Builds a settings page by copying the presenter's values into widgets, then connects the inputs
 * so that edits go straight to the presenter. The presenter holds the state and the widgets mirror
 * it. Ticking either box also calls Refresh, which reads the presenter back and greys out fields
 * that do not apply. Order matters in the constructor: a field filled before its connection is
 * made does not report its first value as an edit.
 */
#include "desktop/Properties/DlgDevicePPSubtitles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "desktop/Dialogs/PatternEdit.h"
#include "desktop/Widgets/ColorButton.h"

CDlgDevicePPSubtitles::CDlgDevicePPSubtitles(P* presenter, tsm::dialogs::Ask ask, QWidget* parent)
    : QWidget(parent), m_Presenter(presenter) {
    m_Burn = new QCheckBox("Enable burned-in subtitles", this);
    m_Languages = new CPatternEdit(this);
    m_Languages->SetPattern(P::kLanguagePattern);
    m_Languages->setText(QString::fromStdString(presenter->Languages()));
    m_Font = new QFontComboBox(this);
    // A negative index means there is no listed font to select. Cast to size_t it would become a
    // huge subscript, so the combo then keeps its own default.
    if (presenter->FontIndex() >= 0)
        m_Font->setCurrentFont(
            QFont(QString::fromStdString(presenter->Fonts()[static_cast<size_t>(presenter->FontIndex())])));
    m_Size = new QComboBox(this);
    // The row number is the only link to the presenter: SizeIndex() and OnSizeSelected() count
    // rows in the order of P::Sizes(), so the list must not be sorted or filtered here.
    for (int size : P::Sizes()) m_Size->addItem(QString::number(size));
    m_Size->setCurrentIndex(presenter->SizeIndex());
    m_Color = new CColorButton(this);
    m_Color->SetColor(presenter->Color());
    m_Encoding = new QComboBox(this);
    for (const auto& [code, text] : P::Encodings()) m_Encoding->addItem(QString::fromStdString(text), code);
    m_Encoding->setCurrentIndex(presenter->EncodingIndex());
    m_Scaled = new QCheckBox("Scale", this);
    m_Scale = new QSlider(Qt::Horizontal, this);
    m_Scale->setRange(P::kMinScale, P::kMaxScale);
    m_ScaleText = new QLineEdit(this);
    m_ScaleText->setReadOnly(true);
    m_ScaleText->setMaximumWidth(60);
    m_Generate = new QPushButton("Generate Font Cache", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_Burn, 0, 0, 1, 4);
    grid->addWidget(new QLabel("Subtitle Language Priority:", this), 1, 0);
    grid->addWidget(m_Languages, 1, 1, 1, 3);
    grid->addWidget(new QLabel("Font:", this), 2, 0);
    grid->addWidget(m_Font, 2, 1, 1, 3);
    grid->addWidget(new QLabel("Size:", this), 3, 0);
    grid->addWidget(m_Size, 3, 1);
    grid->addWidget(new QLabel("Text Color:", this), 4, 0);
    grid->addWidget(m_Color, 4, 1);
    grid->addWidget(new QLabel("Encoding:", this), 5, 0);
    grid->addWidget(m_Encoding, 5, 1, 1, 3);
    grid->addWidget(m_Scaled, 6, 0);
    grid->addWidget(m_Scale, 6, 1);
    grid->addWidget(m_ScaleText, 6, 2);
    grid->addWidget(new QLabel("%", this), 6, 3);
    grid->addWidget(m_Generate, 7, 0);
    grid->setRowStretch(8, 1);

    // setChecked does not emit clicked, unlike toggled, so Refresh can set the boxes without
    // starting this handler again.
    connect(m_Burn, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnBurnClicked(ticked);
        Refresh();
    });
    connect(m_Scaled, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnScaleClicked(ticked);
        Refresh();
    });
    connect(m_Languages, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->OnLanguagesChanged(text.toStdString()); });
    connect(m_Font, &QFontComboBox::currentFontChanged, this,
            [this](const QFont& font) { m_Presenter->OnFontNamed(font.family().toStdString()); });
    // activated reports a choice by the user and not an index set by code.
    connect(m_Size, &QComboBox::activated, this, [this](int index) { m_Presenter->OnSizeSelected(index); });
    connect(m_Color, &CColorButton::ColorChosen, this, [this](int bgr) { m_Presenter->OnColorChosen(bgr); });
    connect(m_Encoding, &QComboBox::activated, this, [this](int index) { m_Presenter->OnEncodingSelected(index); });
    // The text shows the presenter's Scale() instead of the raw position, so it displays whatever
    // value the presenter settled on.
    connect(m_Scale, &QSlider::valueChanged, this, [this](int position) {
        m_Presenter->OnScaleMoved(position);
        m_ScaleText->setText(QString::number(m_Presenter->Scale()));
    });
    connect(m_Generate, &QPushButton::clicked, this, [this, ask] { m_Presenter->OnGenerateFontCache(ask); });
    // The slider is already connected, so this can run OnScaleMoved during construction. If the
    // value equals the slider's current one, Qt sends no valueChanged, and only the next line
    // fills the text.
    m_Scale->setValue(presenter->Scale());
    m_ScaleText->setText(QString::number(presenter->Scale()));
    Refresh();
}

// Sets the ticks from the presenter and not from the click, so the boxes show the state it really
// holds. The scale controls depend on Scaled(), the other fields touched here on LookEnabled().
void CDlgDevicePPSubtitles::Refresh() {
    const bool look = m_Presenter->LookEnabled();
    m_Burn->setChecked(m_Presenter->Burn());
    m_Languages->setEnabled(look);
    m_Font->setEnabled(look);
    m_Size->setEnabled(look);
    m_Color->setEnabled(look);
    m_Scaled->setChecked(m_Presenter->Scaled());
    m_Scale->setEnabled(m_Presenter->Scaled());
    m_ScaleText->setEnabled(m_Presenter->Scaled());
}
