/*
 * Shows a file's general properties and its metadata values, with the presenter as the store
 * behind them. Two paths lead back to it: metadata choices and the ranking slider report at once,
 * while the other editable fields are copied only when Sync is called. Refresh goes the opposite
 * way and overwrites the widgets. Code that changes the presenter and then calls Refresh must
 * therefore call Sync first, or unsaved typing is lost.
 */
#include "desktop/Properties/DlgFilePPGeneral.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "core/Database/Main/DB.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/DlgDynamicCriteriaAdd.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Properties/RatingStars.h"
#include "desktop/Widgets/BitmapSlider.h"
#include "desktop/Widgets/MyBrowseEdit.h"

namespace {
constexpr unsigned kResetText = 61802;
constexpr unsigned kSetTodayText = 61803;

// Makes a field for whole numbers of up to nine digits, which fits an int. The validator belongs
// to the edit and is deleted with it.
QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QIntValidator(0, 999999999, edit));
    return edit;
}
}  // namespace

CDlgFilePPGeneral::CDlgFilePPGeneral(CFileGeneralPresenter* presenter, QWidget* parent)
    : QWidget(parent), m_Presenter(presenter) {
    m_Title = new CMyBrowseEdit(this);
    m_Ranking = tsm::properties::MakeRatingSlider(this);
    m_Parental = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Parental);
    m_PlayCount = new QLineEdit(this);
    m_PlayCount->setReadOnly(true);
    m_LastPlayed = new QLineEdit(this);
    m_LastPlayed->setReadOnly(true);
    m_Reset = new QToolButton(this);
    m_Reset->setText(QString::fromStdString(CMsg(kResetText).Text()));
    // In this mode the button has two parts: its face emits clicked, handled further down, and its
    // arrow opens the menu. The two call different presenter methods, OnReset and
    // OnResetMenuReset, even though button and first entry share a text.
    m_Reset->setPopupMode(QToolButton::MenuButtonPopup);
    auto* resetMenu = new QMenu(m_Reset);
    resetMenu->addAction(QString::fromStdString(CMsg(kResetText).Text()), this, [this] { OnResetMenu(kReset); });
    resetMenu->addAction(QString::fromStdString(CMsg(kSetTodayText).Text()), this, [this] { OnResetMenu(kSetToday); });
    m_Reset->setMenu(resetMenu);
    m_Description = new QPlainTextEdit(this);
    m_Description->setFixedHeight(60);
    m_Track = NumberEdit(this);
    m_Year = NumberEdit(this);
    m_Month = NumberEdit(this);
    m_Type = new QComboBox(this);
    // Filled before the signal is connected, so the jump to row 0 on the first insertion does not
    // reach the presenter.
    for (const auto& [text, kind] : CMetadataTypeEntries::Entries())
        m_Type->addItem(QString::fromStdString(text), kind);
    m_Values = new QListWidget(this);
    m_Values->setFixedHeight(90);
    m_Add = new QPushButton("Add", this);
    m_Delete = new QPushButton("Delete", this);

    auto* form = new QFormLayout(this);
    form->addRow("Title:", m_Title);
    form->addRow("Ranking:", m_Ranking);
    form->addRow("MPAA Rating:", m_Parental);
    auto* played = new QHBoxLayout;
    played->addWidget(m_PlayCount, 1);
    played->addWidget(m_Reset);
    form->addRow("Play Count:", played);
    form->addRow("Last Played:", m_LastPlayed);
    form->addRow("Description:", m_Description);
    auto* numbers = new QHBoxLayout;
    for (auto [label, edit] : {std::pair{"Track:", m_Track}, {"Year:", m_Year}, {"Month:", m_Month}}) {
        // The form row already carries the Track label, so only Year and Month get one inside the
        // row.
        if (edit != m_Track) numbers->addWidget(new QLabel(label, this));
        numbers->addWidget(edit);
    }
    form->addRow("Track:", numbers);
    auto* metadata = new QGroupBox("Metadata", this);
    auto* grid = new QGridLayout(metadata);
    grid->addWidget(new QLabel("Type:", metadata), 0, 0);
    grid->addWidget(m_Type, 0, 1);
    grid->addWidget(m_Values, 1, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_Add);
    buttons->addWidget(m_Delete);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2);
    form->addRow(metadata);

    connect(m_Reset, &QToolButton::clicked, this, [this] {
        // Reset touches the play count and the date only: what was typed elsewhere
        // must reach the presenter before the page is shown from it again.
        Sync();
        m_Presenter->OnReset();
        Refresh();
    });
    // This signal also fires when code changes the index, which is why Refresh blocks it. A new
    // type has other values, so the list is filled again.
    connect(m_Type, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_Presenter->OnTypeSelected(index);
        RefreshMetadataList();
    });
    connect(m_Values, &QListWidget::currentRowChanged, this, [this](int row) { m_Presenter->OnValueSelected(row); });
    connect(m_Add, &QPushButton::clicked, this, [this] { OnAddMetadata(); });
    // Only the list is redrawn, so text waiting in the other fields is left alone and no Sync is
    // needed.
    connect(m_Delete, &QPushButton::clicked, this, [this] {
        m_Presenter->OnDeleteMetadata();
        RefreshMetadataList();
    });
    // The position is stored as the slider reports it; Sync reads it once more along with the
    // other fields.
    connect(m_Ranking, &CBitmapSlider::Notify, this, [this](int, int position) { m_Presenter->sliderPos = position; });
}

void CDlgFilePPGeneral::Refresh() {
    tsm::dialogs::ShowText(m_Title->Edit(), m_Presenter->title);
    m_Title->SetValue(QString::fromStdString(m_Presenter->sortTitle));
    m_Ranking->SetPos(m_Presenter->sliderPos);
    m_Parental->setCurrentIndex(m_Presenter->parental);
    m_PlayCount->setText(QString::fromStdString(m_Presenter->playCountText));
    m_LastPlayed->setText(QString::fromStdString(m_Presenter->LastPlayedText()));
    // Written only when it differs, because setPlainText resets the cursor and the undo history
    // even for identical text.
    if (m_Description->toPlainText().toStdString() != m_Presenter->description)
        m_Description->setPlainText(QString::fromStdString(m_Presenter->description));
    tsm::dialogs::ShowText(m_Track, m_Presenter->trackText);
    tsm::dialogs::ShowText(m_Year, m_Presenter->yearText);
    tsm::dialogs::ShowText(m_Month, m_Presenter->monthText);
    {
        // Blocked because the index comes from the presenter; without this it would be sent back
        // through OnTypeSelected and the list filled twice.
        const QSignalBlocker block(m_Type);
        m_Type->setCurrentIndex(m_Presenter->TypeIndex());
    }
    RefreshMetadataList();
}

void CDlgFilePPGeneral::RefreshMetadataList() {
    // clear() and setCurrentRow() move the current row. Unblocked, the handler would pass rows
    // such as -1 to OnValueSelected and disturb the selection that is read below.
    const QSignalBlocker block(m_Values);
    m_Values->clear();
    for (const std::string& value : m_Presenter->ShownValues()) m_Values->addItem(QString::fromStdString(value));
    m_Values->setCurrentRow(m_Presenter->SelectedValue());
    // The enabled states are read after the list is filled, so they match the type and value now
    // selected.
    m_Values->setEnabled(m_Presenter->ListEnabled());
    m_Add->setEnabled(m_Presenter->AddEnabled());
    m_Delete->setEnabled(m_Presenter->DeleteEnabled());
}

// Copies the editable fields as they stand, without checking them; the numbers stay text and may
// be empty. Play count and last played are left out because they are read-only here, and the
// metadata is left out because its handlers have already reported it.
void CDlgFilePPGeneral::Sync() {
    m_Presenter->title = m_Title->Edit()->text().toStdString();
    m_Presenter->sortTitle = m_Title->Value().toStdString();
    m_Presenter->sliderPos = m_Ranking->GetPos();
    m_Presenter->parental = m_Parental->currentIndex();
    m_Presenter->description = m_Description->toPlainText().toStdString();
    m_Presenter->trackText = m_Track->text().toStdString();
    m_Presenter->yearText = m_Year->text().toStdString();
    m_Presenter->monthText = m_Month->text().toStdString();
}

// Both commands change presenter values that Refresh then shows, so Sync must come first to keep
// what was typed in other fields. An unknown command changes nothing beyond that sync.
void CDlgFilePPGeneral::OnResetMenu(unsigned command) {
    Sync();
    if (command == kReset)
        m_Presenter->OnResetMenuReset();
    else if (command == kSetToday)
        m_Presenter->OnSetToday(tsm::OleDateTime::GetCurrentTime());
    Refresh();
}

void CDlgFilePPGeneral::OnAddMetadata() {
    Sync();
    // The dialog starts with the kind selected in the type list.
    CDlgDynamicCriteriaAdd dialog(*CDB::GetDB(false), m_Presenter->SelectedKind(), this);
    // On cancel the presenter has received the typed fields but no new value, and the list stays
    // as it was.
    if (dialog.DoModal() != CDlgDynamicCriteriaAdd::IDOK) return;
    m_Presenter->OnAddMetadata(dialog.Presenter().ResultData());
    RefreshMetadataList();
}
