/*
 * Builds the page's widgets and moves values between them and the presenter's View. A user action
 * runs in three steps: Sync copies the widgets into the View, the presenter acts on it, and
 * Refresh copies the View back. Sync has to come first, because Refresh overwrites the widgets and
 * would lose unsaved typing. Applying also calls the sheet hooks, which bring in the General page
 * and the dialog's own save.
 */
#include "desktop/Properties/DlgFilePPOnlineMetadata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/Base/GUIFuncs.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Properties/FileGeneralPresenter.h"
#include "desktop/Properties/LookupOnWorker.h"
#include "desktop/Properties/RatingStars.h"
#include "desktop/Widgets/BitmapSlider.h"
#include "desktop/Widgets/DialogService.h"

namespace {
constexpr int kArtworkWidth = 120;
constexpr int kArtworkHeight = 160;

using tsm::dialogs::Q;
}  // namespace

// The combos are filled before their signals are connected, so the index change caused by the
// first item reaches no handler. Refresh comes last because it touches nearly every widget made
// here.
CDlgFilePPOnlineMetadata::CDlgFilePPOnlineMetadata(COnlineMetadataPresenter* presenter, QWidget* parent)
    : QWidget(parent), m_Presenter(presenter) {
    // The runner is in place before any button or key can start a search.
    m_Presenter->SetRunner(tsm::properties::RunLookupOnWorker);
    m_SearchTitle = new QLineEdit(this);
    m_Source = new QComboBox(this);
    for (const std::string& name : P::SourceNames()) m_Source->addItem(Q(name));
    m_Search = new QPushButton("Search", this);
    m_Status = new QLabel(this);
    // A QLabel guesses the format by default and would render a text that looks like markup.
    m_Status->setTextFormat(Qt::PlainText);
    m_Status->setAlignment(Qt::AlignCenter);
    m_Previous = new QToolButton(this);
    m_Previous->setText("<");
    m_Next = new QToolButton(this);
    m_Next->setText(">");
    m_Artwork = new QLabel(this);
    m_Artwork->setFixedSize(kArtworkWidth, kArtworkHeight);
    m_Artwork->setAlignment(Qt::AlignCenter);
    m_Artwork->setFrameShape(QFrame::StyledPanel);
    m_Title = new QLineEdit(this);
    m_Date = new QLineEdit(this);
    m_Ranking = tsm::properties::MakeRatingSlider(this);
    m_MPAA = new QComboBox(this);
    // View::mpaa is a position in this list, not a rating text, so the presenter depends on the
    // order of the entries.
    CGUIFuncs::FillParentalRatingCombo(m_MPAA);
    m_Description = new QPlainTextEdit(this);
    m_Description->setFixedHeight(60);
    m_Type = new QComboBox(this);
    for (const auto& [text, kind] : CMetadataTypeEntries::Entries()) m_Type->addItem(Q(text), kind);
    m_Values = new QListWidget(this);
    m_Values->setFixedHeight(70);
    // The position is the field number: m_Checks is indexed with P::Field everywhere, so these
    // texts must stand in the order of that enum. A text too few would leave a null caption.
    const char* checkTexts[P::kFieldCount] = {
        "Title:", "Date:", "Artwork", "Ranking:", "MPAA Rating:", "Description:", "Metadata:"};
    for (int field = 0; field < P::kFieldCount; ++field) m_Checks[field] = new QCheckBox(checkTexts[field], this);
    // Both radio buttons share the page as parent, which makes Qt treat them as one exclusive pair
    // without a button group.
    m_Replace = new QRadioButton("Replace", this);
    m_Merge = new QRadioButton("Merge", this);
    m_Apply = new QToolButton(this);
    m_Apply->setText("Apply");
    // The button's main part emits clicked and applies the ticked fields; only the arrow opens the
    // menu.
    m_Apply->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(m_Apply);
    menu->addAction("Apply All", this, [this] { OnApplyMenu(kApplyAll); });
    menu->addAction("Apply All and Save", this, [this] { OnApplyMenu(kApplyAllAndSave); });
    m_Apply->setMenu(menu);

    auto* layout = new QVBoxLayout(this);
    auto* search = new QHBoxLayout;
    search->addWidget(m_SearchTitle, 1);
    search->addWidget(m_Source);
    search->addWidget(m_Search);
    layout->addLayout(search);
    auto* walk = new QHBoxLayout;
    walk->addWidget(m_Previous);
    walk->addWidget(m_Status, 1);
    walk->addWidget(m_Next);
    layout->addLayout(walk);
    auto* result = new QHBoxLayout;
    auto* artwork = new QVBoxLayout;
    artwork->addWidget(m_Artwork);
    artwork->addWidget(m_Checks[P::kArtwork]);
    artwork->addStretch();
    result->addLayout(artwork);
    auto* fields = new QGridLayout;
    // Artwork and metadata are absent here because their check boxes are placed separately, beside
    // other widgets.
    const std::pair<P::Field, QWidget*> rows[] = {{P::kTitle, m_Title},
                                                  {P::kDate, m_Date},
                                                  {P::kRanking, m_Ranking},
                                                  {P::kMPAA, m_MPAA},
                                                  {P::kDescription, m_Description}};
    // The five rows take 0 to 4, so the metadata line lands on row 5 and the value list on row 6.
    int row = 0;
    for (const auto& [field, widget] : rows) {
        fields->addWidget(m_Checks[field], row, 0, Qt::AlignTop);
        fields->addWidget(widget, row++, 1);
    }
    auto* metadata = new QHBoxLayout;
    metadata->addWidget(m_Type, 1);
    metadata->addWidget(m_Replace);
    metadata->addWidget(m_Merge);
    fields->addWidget(m_Checks[P::kMetadata], row, 0);
    fields->addLayout(metadata, row++, 1);
    fields->addWidget(m_Values, row, 1);
    result->addLayout(fields, 1);
    layout->addLayout(result);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Apply);
    layout->addLayout(buttons);

    connect(m_Search, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(m_SearchTitle, &QLineEdit::returnPressed, this, [this] { OnSearch(); });
    connect(m_Previous, &QToolButton::clicked, this, [this] {
        Sync();
        m_Presenter->OnPrevious();
        Refresh();
    });
    connect(m_Next, &QToolButton::clicked, this, [this] {
        Sync();
        m_Presenter->OnNext();
        Refresh();
    });
    connect(m_Source, &QComboBox::currentIndexChanged, this, [this](int index) {
        Sync();
        m_Presenter->OnSourceChanged(index);
        Refresh();
    });
    connect(m_Type, &QComboBox::currentIndexChanged, this, [this](int index) {
        Sync();
        m_Presenter->OnTypeChanged(index);
        Refresh();
    });
    connect(m_Apply, &QToolButton::clicked, this, [this] { OnApply(); });
    Refresh();
}

// The source and the metadata kind are not copied: their combos report a change to the presenter
// by index as it happens.
void CDlgFilePPOnlineMetadata::Sync() {
    P::View& view = m_Presenter->GetView();
    view.searchTitle = m_SearchTitle->text().toStdString();
    view.title = m_Title->text().toStdString();
    view.date = m_Date->text().toStdString();
    view.sliderPos = m_Ranking->GetPos();
    view.mpaa = m_MPAA->currentIndex();
    view.description = m_Description->toPlainText().toStdString();
    for (int field = 0; field < P::kFieldCount; ++field) view.checked[field] = m_Checks[field]->isChecked();
    // Read from Merge alone, so the state with neither button checked counts as Replace.
    view.replace = !m_Merge->isChecked();
}

// Can run at any time after construction; it changes widgets only, never the View.
void CDlgFilePPOnlineMetadata::Refresh() {
    const P::View& view = m_Presenter->GetView();
    tsm::dialogs::ShowText(m_SearchTitle, view.searchTitle);
    {
        // Unblocked, the change would run the source handler, whose Sync would copy the old title
        // and description, still in the widgets at this point, over the new View.
        const QSignalBlocker block(m_Source);
        m_Source->setCurrentIndex(view.source);
    }
    m_Status->setText(Q(view.status));
    m_Previous->setEnabled(view.previousEnabled);
    m_Next->setEnabled(view.nextEnabled);
    // Missing or unreadable bytes clear the label, so the previous match's picture does not stay.
    // A readable one is fitted into the 120 by 160 box: 300 by 800 becomes 60 by 160, and 600 by
    // 600 becomes 120 by 120.
    QPixmap picture;
    // Bytes from a service: Qt's reader checks them and caps what it allocates.
    if (!view.artwork.empty() && picture.loadFromData(reinterpret_cast<const uchar*>(view.artwork.data()),
                                                      static_cast<uint>(view.artwork.size())))
        m_Artwork->setPixmap(picture.scaled(m_Artwork->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_Artwork->clear();
    tsm::dialogs::ShowText(m_Title, view.title);
    tsm::dialogs::ShowText(m_Date, view.date);
    m_Ranking->SetPos(view.sliderPos);
    m_MPAA->setCurrentIndex(view.mpaa);
    // Setting the text would move the cursor to the start and drop the undo history, so an
    // unchanged text is left alone.
    if (m_Description->toPlainText().toStdString() != view.description)
        m_Description->setPlainText(Q(view.description));
    {
        // Blocked for the same reason as the source: the check boxes and radio buttons below are
        // not yet up to date, and a Sync now would store their old state.
        const QSignalBlocker block(m_Type);
        m_Type->setCurrentIndex(view.typeIndex);
    }
    m_Values->clear();
    for (const std::string& value : view.values) m_Values->addItem(Q(value));
    m_Values->setEnabled(view.valuesEnabled);
    for (int field = 0; field < P::kFieldCount; ++field) {
        m_Checks[field]->setChecked(view.checked[field]);
        m_Checks[field]->setEnabled(field == P::kArtwork ? view.artworkEnabled : view.fieldsEnabled);
    }
    // The search title, source and Search button are left out, so a new search stays possible
    // while no match can be edited.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_Title, m_Date, m_MPAA, m_Description, m_Type, m_Replace, m_Merge})
        control->setEnabled(view.fieldsEnabled);
    m_Ranking->EnableSlider(view.fieldsEnabled);
    // Qt ignores unchecking the checked button of an exclusive pair. With replace false this line
    // may change nothing, and checking Merge in the next one then unchecks Replace; both calls are
    // needed.
    m_Replace->setChecked(view.replace);
    m_Merge->setChecked(!view.replace);
    m_Apply->setEnabled(view.applyEnabled);
}

// The page shows the outcome before the message opens over it. A refusal with id 0 stays silent.
void CDlgFilePPOnlineMetadata::OnSearch() {
    Sync();
    const tsm::dialogs::OkResult result = m_Presenter->OnSearch();
    Refresh();
    if (!result.accepted && result.refusalId != 0)
        CDialogService::Instance().ShowTaskDialog(this, tsm::dialogs::RefusalSpec(result));
}

// CheckAllFields must follow Sync, which would otherwise put the check boxes' old ticks back. The
// General page's typing is taken in before the presenter applies, and the applied hook redraws
// that page afterwards. Saving comes last so that it includes the applied values. An unset hook is
// skipped, as calling an empty std::function throws.
void CDlgFilePPOnlineMetadata::Apply(bool all, bool save) {
    Sync();
    if (m_Hooks.takeGeneralEdits) m_Hooks.takeGeneralEdits();
    if (all) m_Presenter->CheckAllFields();
    m_Presenter->OnApply();
    if (m_Hooks.applied) m_Hooks.applied();
    if (save && m_Hooks.save) m_Hooks.save();
    Refresh();
}

void CDlgFilePPOnlineMetadata::OnApply() { Apply(false, false); }

// Any other command is ignored.
void CDlgFilePPOnlineMetadata::OnApplyMenu(unsigned command) {
    if (command == kApplyAll)
        Apply(true, false);
    else if (command == kApplyAllAndSave)
        Apply(true, true);
}
