/*
 * Builds the form for a device's general settings and keeps it in step with the presenter.
 * Handlers pass each edit on, and where one choice affects other controls they call Refresh, which
 * reads the state back, so the presenter decides what is ticked and enabled. The check boxes and
 * radios listen to clicked and the combos to activated, which only user actions emit, so Refresh
 * can set them without calling the handlers again.
 */
#include "desktop/Properties/DlgDevicePPGeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>

CDlgDevicePPGeneral::CDlgDevicePPGeneral(P* presenter, QWidget* parent) : QWidget(parent), m_Presenter(presenter) {
    auto* form = new QFormLayout(this);
    m_Name = new QLineEdit(this);
    m_IP = new QLineEdit(QString::fromStdString(presenter->IPAddress()), this);
    // The IP edit is disabled outright, while the read-only MAC below can still be selected and
    // copied.
    m_IP->setEnabled(false);
    m_MAC = new QLineEdit(QString::fromStdString(presenter->MACAddress()), this);
    m_MAC->setReadOnly(true);
    m_Static = new QCheckBox("Device:", this);
    m_Definition = new QComboBox(this);
    // Items keep the presenter's order, because the handler passes the combo index back as the
    // position in Definitions().
    for (const P::Definition& definition : presenter->Definitions())
        m_Definition->addItem(QString::fromStdString(definition.displayName), QString::fromStdString(definition.id));
    m_Details = new QPlainTextEdit(this);
    m_Details->setReadOnly(true);
    m_Access = new QCheckBox("Allow Access on IP:", this);
    m_Interface = new QComboBox(this);
    for (const std::string& entry : presenter->InterfaceEntries()) m_Interface->addItem(QString::fromStdString(entry));
    m_Region = new QCheckBox("Region:", this);
    auto* radios = new QHBoxLayout;
    for (auto [region, text] :
         {std::pair{P::kNTSC, "NTSC"}, {P::kPAL, "PAL"}, {P::kJapan, "Japan"}, {P::kKorea, "Korea"}}) {
        m_Radios[region] = new QRadioButton(text, this);
        m_Radios[region]->setAutoExclusive(false);  // the presenter decides which one is on
        radios->addWidget(m_Radios[region]);
        connect(m_Radios[region], &QRadioButton::clicked, this, [this, region = region] {
            // With auto-exclusion off, Qt toggles just the clicked button, even one that was
            // already on; Refresh then sets all four from CheckedRadio().
            m_Presenter->OnRadioClicked(region);
            Refresh();
        });
    }
    m_Interval = new QLineEdit(this);
    // The validator limits typing to 0 to 999, but an empty edit can still occur and reaches the
    // presenter as empty text.
    m_Interval->setValidator(new QIntValidator(0, 999, m_Interval));
    auto* interval = new QHBoxLayout;
    interval->addWidget(m_Interval);
    interval->addWidget(new QLabel("seconds", this));
    form->addRow("Name:", m_Name);
    form->addRow("IP:", m_IP);
    form->addRow("MAC:", m_MAC);
    form->addRow(m_Static, m_Definition);
    form->addRow(m_Details);
    form->addRow(m_Access, m_Interface);
    form->addRow(m_Region, radios);
    form->addRow("Image playback interval:", interval);

    connect(m_Name, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->OnNameChanged(text.toStdString()); });
    connect(m_Interval, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_Presenter->OnIntervalChanged(text.toStdString()); });
    connect(m_Definition, &QComboBox::activated, this, [this](int index) {
        m_Presenter->OnDefinitionSelected(index);
        Refresh();
    });
    connect(m_Interface, &QComboBox::activated, this, [this](int index) { m_Presenter->OnInterfaceSelected(index); });
    connect(m_Static, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnStaticClicked(ticked);
        Refresh();
    });
    connect(m_Access, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnAccessClicked(ticked);
        Refresh();
    });
    connect(m_Region, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnRegionClicked(ticked);
        Refresh();
    });
    // Set after the connection, so the presenter gets its own text back through OnIntervalChanged.
    // The validator does not check text set from code.
    m_Interval->setText(QString::fromStdString(presenter->IntervalText()));
    Refresh();
}

void CDlgDevicePPGeneral::Refresh() {
    // Without the blocker, a name set here would come back through textChanged as if the user had
    // typed it.
    const QSignalBlocker blockName(m_Name);
    // Setting the same text again would move the cursor to the end of the edit, so an unchanged
    // name is left alone.
    if (m_Name->text().toStdString() != m_Presenter->Name())
        m_Name->setText(QString::fromStdString(m_Presenter->Name()));
    m_Static->setChecked(m_Presenter->StaticDevice());
    m_Definition->setCurrentIndex(m_Presenter->SelectedDefinition());
    m_Definition->setEnabled(m_Presenter->DefinitionEnabled());
    m_Details->setPlainText(QString::fromStdString(m_Presenter->Details()));
    m_Access->setChecked(m_Presenter->Access());
    m_Interface->setCurrentIndex(m_Presenter->SelectedInterface());
    m_Interface->setEnabled(m_Presenter->InterfaceEnabled());
    m_Region->setChecked(m_Presenter->RegionChecked());
    m_Region->setEnabled(m_Presenter->RegionEnabled());
    for (P::Region region : {P::kPAL, P::kNTSC, P::kJapan, P::kKorea}) {
        m_Radios[region]->setEnabled(m_Presenter->RadioEnabled(region));
        // Each button is compared on its own, so all four go off when CheckedRadio() matches none
        // of them.
        m_Radios[region]->setChecked(m_Presenter->CheckedRadio() == region);
    }
}
