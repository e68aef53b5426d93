/*
 * Shows the presenter's two subtitle lists and passes the user's actions on to it. Typed text goes
 * to the presenter with each edit, so the button handlers have nothing to collect first. After a
 * list selection or a button the whole page is redrawn by Refresh, while a new code page redraws
 * just the preview and keeps its scroll position. Whatever code sets the combos blocks their
 * signals, since their handlers would otherwise call back into the presenter and Refresh.
 */
#include "desktop/Properties/DlgFilePPSubtitles.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "desktop/Base/GUIFuncs.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Widgets/DialogService.h"
#include "desktop/Widgets/MyComboBox.h"

namespace {
// Clearing reports index -1 and the first added item reports 0. Unblocked, each would run the
// selection handler, which calls Refresh and so Fill again. A selection of -1 leaves the combo
// with nothing chosen.
void Fill(CMyComboBox* combo, const std::vector<CFileSubtitlesPresenter::Item>& items, int selection) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const auto& item : items) combo->addItem(QString::fromStdString(item.text), item.data);
    combo->setCurrentIndex(selection);
}

// setText moves the cursor to the end, so a refresh must not repeat a text that is already there.
// It does not emit textEdited, so nothing is written back to the presenter.
void Show(QLineEdit* edit, const std::string& text) {
    if (edit->text() != QString::fromStdString(text)) edit->setText(QString::fromStdString(text));
}

// Plain pointers used to pass arguments; the widgets belong to their Qt parents.
struct ListRow {
    CMyComboBox* list;
    QPushButton* remove;
    QPushButton* reload;
};
// The field is a bare QWidget because one group puts a line edit there and the other a combo.
struct EditRow {
    const char* label;
    QWidget* field;
    QLineEdit* language;
    QPushButton* update;
};

// Both groups: the list with Delete and Reload, below it a field, the language and Update.
QGroupBox* Group(QWidget* page, const char* title, const ListRow& top, const EditRow& below) {
    auto* group = new QGroupBox(title, page);
    // Adding a widget to this grid also moves it from the page to the group box as its parent.
    auto* grid = new QGridLayout(group);
    // The list spans columns 0 to 3, over the label, field and language below it, so Delete lines
    // up with Update in column 4.
    grid->addWidget(top.list, 0, 0, 1, 4);
    grid->addWidget(top.remove, 0, 4);
    grid->addWidget(top.reload, 0, 5);
    grid->addWidget(new QLabel(below.label, group), 1, 0);
    grid->addWidget(below.field, 1, 1);
    grid->addWidget(new QLabel("Language:", group), 1, 2);
    // Room for a three-letter code, not more.
    below.language->setMaximumWidth(below.language->fontMetrics().horizontalAdvance("wwwww") + 12);
    grid->addWidget(below.language, 1, 3);
    grid->addWidget(below.update, 1, 4);
    grid->setColumnStretch(1, 1);
    return group;
}

// The extractions block the page as they block the program: the wait cursor says so.
template <typename Work>
void Waiting(Work work) {
    // The cursor lasts until work returns or throws, so callers refresh the page after this
    // function, not inside it.
    const CWaitCursor wait;
    work();
}
}  // namespace

// The two subtitle lists start empty: the constructor does not call Refresh, so the owner has to
// do so once the presenter has its state.
CDlgFilePPSubtitles::CDlgFilePPSubtitles(CFileSubtitlesPresenter* presenter, QWidget* parent)
    : QWidget(parent), m_Presenter(presenter) {
    m_Embedded = new CMyComboBox(this);
    m_EmbeddedDelete = new QPushButton("Delete", this);
    m_EmbeddedReload = new QPushButton("Reload", this);
    m_Description = new QLineEdit(this);
    m_StreamLanguage = new CPatternEdit(this);
    m_StreamLanguage->SetPattern(CFileSubtitlesPresenter::kLanguagePattern);
    m_EmbeddedUpdate = new QPushButton("Update", this);
    m_External = new CMyComboBox(this);
    m_ExternalDelete = new QPushButton("Delete", this);
    m_ExternalReload = new QPushButton("Reload", this);
    m_CodePages = new CMyComboBox(this);
    // Each entry carries its code page number as item data; the change handler reads it and
    // Refresh searches for it.
    CGUIFuncs::FillCodePageCombo(m_CodePages);
    m_SubtitleLanguage = new CPatternEdit(this);
    m_SubtitleLanguage->SetPattern(CFileSubtitlesPresenter::kLanguagePattern);
    m_ExternalUpdate = new QPushButton("Update", this);
    m_Preview = new QPlainTextEdit(this);
    m_Preview->setReadOnly(true);
    // One line per row, so the first visible line is a line of the text.
    m_Preview->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* embedded = Group(this, "Embedded Subtitles", {m_Embedded, m_EmbeddedDelete, m_EmbeddedReload},
                           {"Description:", m_Description, m_StreamLanguage, m_EmbeddedUpdate});
    auto* external = Group(this, "Available Subtitles", {m_External, m_ExternalDelete, m_ExternalReload},
                           {"Code page:", m_CodePages, m_SubtitleLanguage, m_ExternalUpdate});
    // The cast holds because Group gives its box a QGridLayout. Row 2 is the first one Group
    // leaves free, and the preview spans all six columns.
    static_cast<QGridLayout*>(external->layout())->addWidget(m_Preview, 2, 0, 1, 6);

    auto* page = new QVBoxLayout(this);
    page->addWidget(embedded);
    // The stretch gives extra height to this group, and so to the preview.
    page->addWidget(external, 1);

    // A full refresh, because the choice also changes the description, the language and which
    // buttons are enabled.
    connect(m_Embedded, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_Presenter->OnSelchangeEmbedded(index);
        Refresh();
    });
    connect(m_External, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_Presenter->OnSelchangeExternal(index);
        Refresh();
    });
    // The code page affects the preview alone. ShowPreview is used instead of Refresh because it
    // restores the scroll position.
    connect(m_CodePages, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_Presenter->OnSelchangeCodePage(m_CodePages->itemData(index).toInt());
        ShowPreview();
    });
    // textEdited fires for the user's edits and not for setText, so Refresh cannot trigger these
    // three handlers.
    connect(m_Description, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->description = text.toStdString(); });
    connect(m_StreamLanguage, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->streamLanguage = text.toStdString(); });
    connect(m_SubtitleLanguage, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->subtitleLanguage = text.toStdString(); });
    connect(m_EmbeddedDelete, &QPushButton::clicked, this, [this] { OnDeleteEmbedded(); });
    connect(m_EmbeddedUpdate, &QPushButton::clicked, this, [this] { OnUpdateEmbedded(); });
    connect(m_EmbeddedReload, &QPushButton::clicked, this, [this] { OnReloadEmbedded(); });
    connect(m_ExternalDelete, &QPushButton::clicked, this, [this] { OnDeleteExternal(); });
    connect(m_ExternalUpdate, &QPushButton::clicked, this, [this] { OnUpdateExternal(); });
    connect(m_ExternalReload, &QPushButton::clicked, this, [this] { OnReloadExternal(); });
}

// Only the preview's scroll position depends on what was shown before; it survives when the text
// is unchanged.
void CDlgFilePPSubtitles::Refresh() {
    const CFileSubtitlesPresenter& state = *m_Presenter;
    Fill(m_Embedded, state.Embedded(), state.EmbeddedSelection());
    m_Embedded->setEnabled(state.EmbeddedEnabled());
    m_Description->setEnabled(state.EmbeddedEnabled());
    m_StreamLanguage->setEnabled(state.EmbeddedEnabled());
    m_EmbeddedDelete->setEnabled(state.EmbeddedButtonsEnabled());
    m_EmbeddedUpdate->setEnabled(state.EmbeddedButtonsEnabled());
    Show(m_Description, state.description);
    Show(m_StreamLanguage, state.streamLanguage);

    Fill(m_External, state.External(), state.ExternalSelection());
    m_External->setEnabled(state.ExternalEnabled());
    m_SubtitleLanguage->setEnabled(state.ExternalEnabled());
    m_ExternalDelete->setEnabled(state.ExternalButtonsEnabled());
    m_ExternalUpdate->setEnabled(state.ExternalButtonsEnabled());
    Show(m_SubtitleLanguage, state.subtitleLanguage);
    {
        const QSignalBlocker quiet(m_CodePages);
        // findData gives -1 for a code page that is not in the list, and the combo then shows its
        // first entry. The presenter's value stays as it is.
        m_CodePages->setCurrentIndex(std::max(0, m_CodePages->findData(state.CodePage())));
    }
    // Setting the text scrolls to the top, so it is done only for a different text.
    if (m_Preview->toPlainText() != QString::fromStdString(state.Preview()))
        m_Preview->setPlainText(QString::fromStdString(state.Preview()));
}

// Counts from 0. It relies on wrapping being off, when the scroll bar of a QPlainTextEdit moves in
// whole lines.
int CDlgFilePPSubtitles::FirstVisibleLine() const { return m_Preview->verticalScrollBar()->value(); }

void CDlgFilePPSubtitles::ShowPreview() {
    // Without wrapping the scroll position counts lines: the same line stays on top.
    const int firstLine = FirstVisibleLine();
    m_Preview->setPlainText(QString::fromStdString(m_Presenter->Preview()));
    m_Preview->verticalScrollBar()->setValue(firstLine);
}

// Lets the presenter put a question to the user without knowing any widget. The returned function
// holds this page's pointer and must not outlive it.
tsm::dialogs::Ask CDlgFilePPSubtitles::Asker() {
    return [this](const TaskDialogContent& spec) { return CDialogService::Instance().ShowTaskDialog(this, spec); };
}

// Shared end of the delete and update actions. The page is refreshed after a refusal too, since
// the presenter's state may differ from what is shown.
void CDlgFilePPSubtitles::Report(const tsm::dialogs::OkResult& result) {
    if (!result.accepted && result.refusalId != 0)
        CDialogService::Instance().ShowTaskDialog(this, tsm::dialogs::RefusalSpec(result));
    Refresh();
}

// Both deletions get an Asker for their questions; the updates have none and can only be refused.
void CDlgFilePPSubtitles::OnDeleteEmbedded() { Report(m_Presenter->OnDeleteEmbedded(Asker())); }
void CDlgFilePPSubtitles::OnUpdateEmbedded() { Report(m_Presenter->OnUpdateEmbedded()); }
void CDlgFilePPSubtitles::OnDeleteExternal() { Report(m_Presenter->OnDeleteExternal(Asker())); }
void CDlgFilePPSubtitles::OnUpdateExternal() { Report(m_Presenter->OnUpdateExternal()); }

// A reload has no result to report, so it goes around Report and refreshes directly.
void CDlgFilePPSubtitles::OnReloadEmbedded() {
    Waiting([this] { m_Presenter->OnReloadEmbedded(); });
    Refresh();
}

void CDlgFilePPSubtitles::OnReloadExternal() {
    Waiting([this] { m_Presenter->OnReloadExternal(); });
    Refresh();
}
