/*
 * Builds the Advanced page and passes its values between the widgets and the presenter. Seven
 * check boxes are paired with the bits they stand for, so loading and reading them are plain loops
 * over m_BitBoxes. OnInitDialog fills the widgets; OnKillActive and OnOK both call Read first, so
 * the presenter checks and stores what the widgets show now.
 */
#include "desktop/Options/PPOptionsAdvanced.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/Database/Config/DBConfig.h"
#include "desktop/Base/CodePageList.h"
#include "desktop/Dialogs/ComboFinder.h"
#include "desktop/Options/PSOptions.h"

CPPOptionsAdvanced::CPPOptionsAdvanced(CPSOptions* sheet)
    : COptionsPage(sheet),
      m_WhileStreaming(new QCheckBox("Update disk folders while streaming", this)),
      m_CodePage(new QComboBox(this)),
      m_ThumbnailSize(new QLineEdit(this)) {
    setObjectName("CPPOptionsAdvanced");
    m_WhileStreaming->setObjectName("1007");
    m_CodePage->setObjectName("1021");
    m_ThumbnailSize->setObjectName("1000");
    // Lets only digits be typed, but accepts an empty field and any length; the 160 to 640 range
    // is checked in OnKillActive.
    m_ThumbnailSize->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_ThumbnailSize));
    m_ThumbnailSize->setAlignment(Qt::AlignCenter);
    m_ThumbnailSize->setMaximumWidth(60);
    struct BitBox {
        const char* id;
        const char* text;
        int bit;
    } const boxes[] = {
        {"1002", "Do not use metadata for the title", Presenter::kNoMetadataTitle},
        {"1014", "Load online metadata when processing music files", Presenter::kOnlineMusic},
        {"1015", "Load online metadata when processing video files", Presenter::kOnlineVideo},
        {"1005", "Do not add album artwork files to the library", Presenter::kNoAlbumArtwork},
        {"1011", "Load embedded subtitles from video files", Presenter::kEmbeddedSubtitles},
        {"1008", "Do not create thumbnails from video frames", Presenter::kNoFrameThumbnails},
        {"1012", "Do not load embedded metadata", Presenter::kNoEmbeddedMetadata},
    };
    auto* layout = new QVBoxLayout(this);
    // The pairs kept here tie each box to its bit for OnInitDialog and Read. A new row needs its
    // bit in the presenter's kEditedBits too, or its box would load unticked and could never clear
    // the bit.
    for (const BitBox& entry : boxes) {
        auto* box = new QCheckBox(entry.text, this);
        box->setObjectName(entry.id);
        layout->addWidget(box);
        m_BitBoxes.emplace_back(box, entry.bit);
        // Puts the streaming box second on the page, directly below the title box.
        if (entry.bit == Presenter::kNoMetadataTitle) layout->addWidget(m_WhileStreaming);
    }
    auto* form = new QFormLayout;
    form->addRow("External subtitles codepage:", m_CodePage);
    form->addRow("Thumbnail size:", m_ThumbnailSize);
    layout->addLayout(form);
    layout->addStretch(1);
}

CPPOptionsAdvanced::~CPPOptionsAdvanced() = default;

std::string CPPOptionsAdvanced::Explanation() const {
    return "Use these settings to adjust various advanced configuration options to fine-tune your Tesmarin experience.";
}

void CPPOptionsAdvanced::OnInitDialog() {
    m_Presenter = std::make_unique<Presenter>(&Sheet()->m_updateSettings, CDBConfig::GetDB(false, false));
    for (auto& [box, bit] : m_BitBoxes) box->setChecked(m_Presenter->Bit(bit));
    m_WhileStreaming->setChecked(m_Presenter->UpdateWhileStreaming());
    // Each item carries its code page number as data, which the selection below and Read use
    // instead of the position.
    for (const auto& [code, text] : CCodePageList::SortedByName())
        m_CodePage->addItem(QString::fromStdString(text), code);
    // Set after the fill, because Qt selects the first item added to an empty combo box.
    m_CodePage->setCurrentIndex(SelectComboItemByData(m_CodePage, m_Presenter->CodePage()));
    m_ThumbnailSize->setText(QString::fromStdString(m_Presenter->ThumbnailSize()));
}

void CPPOptionsAdvanced::Read() {
    for (auto& [box, bit] : m_BitBoxes) m_Presenter->SetBit(bit, box->isChecked());
    m_Presenter->UpdateWhileStreaming() = m_WhileStreaming->isChecked();
    // No entry chosen (a stored page the list lacks): the stored value stays.
    if (m_CodePage->currentIndex() >= 0) m_Presenter->CodePage() = m_CodePage->currentData().toInt();
    m_Presenter->ThumbnailSize() = m_ThumbnailSize->text().toStdString();
}

tsm::dialogs::OkResult CPPOptionsAdvanced::OnKillActive() {
    Read();
    return m_Presenter->OnKillActive();
}

void CPPOptionsAdvanced::OnOK() {
    Read();
    m_Presenter->OnOK();
}
