/*
 * Edits a playlist that is read from an external file: its path, update schedule, code page,
 * rating and sorting. Input goes to m_Presenter, and Refresh copies the view back where one change
 * affects other controls. The path can be changed for a new playlist only, and in that case
 * DoModal asks for the file before the dialog itself runs. The edits, check box and combos wired
 * directly here use signals that Qt emits for user action alone, so Refresh can set these controls
 * without triggering their handlers.
 */
#include "desktop/Dialogs/DlgExternalPlaylist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "core/Database/Main/DB.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/FolderNames.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Dialogs/SortControls.h"
#include "desktop/Dialogs/TitleDescriptionRatingControls.h"
#include "desktop/Widgets/DialogService.h"
#include "desktop/Widgets/MyBrowseEdit.h"

namespace {
constexpr unsigned kPlaylistFilter = 392;
using tsm::dialogs::Q;

std::string ChoosePlaylistFile(QWidget* parent) {
    // An empty result means no file: the Browse handler then leaves the path as it is, whereas
    // InitDialog passes the empty text on to the presenter.
    return CDialogService::Instance().ChooseOpenFile(parent, "Playlist File",
                                                     tsm::dialogs::FileDialogFilter(CMsg(kPlaylistFilter).Text()));
}
}  // namespace

CDlgExternalPlaylist::CDlgExternalPlaylist(CDBItemFolder* folder, QWidget* parent, IFolderNames* names)
    : CLibraryDialog(parent, P::kHelpTopic) {
    CDB* db = CDB::GetDB(false);
    m_Presenter = std::make_unique<P>(folder, db, tsm::dialogs::NamesOrLibrary(names, m_OwnNames, db));
    const bool isNew = m_Presenter->GetView().isNew;
    setWindowTitle(isNew ? "Add External Playlist" : "Edit External Playlist Properties");
    Header()->SetTexts("Edit external playlist properties.",
                       "You can adjust various settings for a playlist that is dynamically created from an external "
                       "playlist file.");
    tsm::dialogs::EditablePicture(
        Header(), m_Presenter->Picture(), P::kBuiltInPicture,
        [this](const tsm::dialogs::PictureState& picture) { m_Presenter->OnPictureChanged(picture); });

    auto* form = new QFormLayout;
    m_Title = new QLineEdit(this);
    form->addRow("Title:", m_Title);
    m_File = new CMyBrowseEdit(this, CMyBrowseEdit::kChooser);
    // An existing playlist keeps its file: the button goes away and the path stays readable but
    // cannot be typed over.
    m_File->SetButtonVisible(isNew);
    m_File->Edit()->setReadOnly(!isNew);
    form->addRow("Playlist File:", m_File);
    m_Description = new QLineEdit(this);
    form->addRow("Description:", m_Description);
    auto* schedule = new QHBoxLayout;
    m_AutoUpdate = new QCheckBox("Automatically update every", this);
    m_Frequency = new QLineEdit(this);
    // Nine digits reach 999999999, which still fits a 32-bit int; an empty text is allowed while
    // typing.
    m_Frequency->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), m_Frequency));
    m_Frequency->setAlignment(Qt::AlignCenter);
    m_Frequency->setFixedWidth(60);
    m_Unit = new QComboBox(this);
    // The row number is what OnUnitChosen receives and view.unit gives back, 0 for minutes, 1 for
    // hours and 2 for days, so a new unit cannot be put in between without changing the presenter.
    m_Unit->addItems({"minutes", "hours", "days"});
    schedule->addWidget(m_AutoUpdate);
    schedule->addWidget(m_Frequency);
    schedule->addWidget(m_Unit, 1);
    form->addRow(schedule);
    m_Rating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    form->addRow("MPAA Rating:", m_Rating);
    m_Sort = std::make_unique<tsm::dialogs::CSortControls>(this);
    form->addRow(m_Sort->Line());
    m_CodePage = new QComboBox(this);
    // The code is stored with the item, yet the handler and Refresh use the row number, so the
    // order of CodePages() has to be kept.
    for (const P::CodePage& page : P::CodePages()) m_CodePage->addItem(Q(page.text), page.code);
    // On a line of its own: the long label would narrow every field of the form.
    form->addRow(new QLabel("Codepage to use when reading the file:", this));
    form->addRow(m_CodePage);
    Body()->addLayout(form);
    Finish(480);

    tsm::dialogs::ConnectTitleDescriptionRating(this, m_Title, m_Description, m_Rating, m_Presenter.get());
    m_Sort->Connect(this, m_Presenter.get(), [this] { Refresh(); });
    connect(m_File->Edit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->OnPathEdited(text.toStdString()); });
    connect(m_File, &CMyBrowseEdit::Browse, this, [this] {
        const std::string path = ChoosePlaylistFile(this);
        if (path.empty()) return;
        m_Presenter->OnFileChosen(path);
        Refresh();
    });
    connect(m_AutoUpdate, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnAutoUpdateToggled(ticked);
        Refresh();
    });
    connect(m_Frequency, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->OnFrequencyEdited(text.toStdString()); });
    connect(m_Unit, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_Presenter->OnUnitChosen(index); });
    connect(m_CodePage, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_Presenter->OnCodePageChosen(index); });
    Refresh();
}

CDlgExternalPlaylist::~CDlgExternalPlaylist() = default;

QLineEdit* CDlgExternalPlaylist::FileEdit() const { return m_File->Edit(); }

QCheckBox* CDlgExternalPlaylist::OrderByBox() const { return m_Sort->OrderBy(); }

void CDlgExternalPlaylist::InitDialog() {
    if (m_Initialised) return;
    // Set before the file chooser opens, so a second call, even one made while it is open, returns
    // at once and the user is asked no more than once.
    m_Initialised = true;
    if (!m_Presenter->GetView().isNew) return;
    m_Presenter->OnFileChosen(ChoosePlaylistFile(this));
    Refresh();
}

int CDlgExternalPlaylist::DoModal() {
    // Comes before the base call so that the presenter already knows the chosen file when the
    // dialog opens.
    InitDialog();
    return CLibraryDialog::DoModal();
}

void CDlgExternalPlaylist::Refresh() {
    const P::View& view = m_Presenter->GetView();
    tsm::dialogs::ShowTitleDescriptionRating(m_Title, m_Description, m_Rating, view);
    tsm::dialogs::ShowText(m_File->Edit(), view.path);
    m_AutoUpdate->setChecked(view.autoUpdate);
    tsm::dialogs::ShowText(m_Frequency, view.frequency);
    m_Unit->setCurrentIndex(view.unit);
    // The interval is still filled in when automatic updating is off, but it can be changed only
    // while the box is ticked.
    m_Frequency->setEnabled(view.autoUpdate);
    m_Unit->setEnabled(view.autoUpdate);
    m_Sort->Show(view.orderBy, view.field, view.direction);
    m_CodePage->setCurrentIndex(view.codePage);
}

bool CDlgExternalPlaylist::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK(Asker());
    ShowRefusal(result);
    // The view is copied back for either result, before the caller learns whether the dialog may
    // close.
    Refresh();
    return result.accepted;
}
