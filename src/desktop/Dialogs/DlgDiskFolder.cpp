/*
 * Builds the controls for one disk folder and keeps them in step with its presenter. A user action
 * calls a presenter handler, and where that can change other fields, Refresh copies the view back
 * into the controls. Refresh does not draw the picture, so choosing a folder calls ShowPicture as
 * well. The handlers here listen to signals that Qt does not raise for values set by code, such as
 * textEdited and activated, so Refresh does not set them off again. DoModal runs InitDialog first,
 * which opens the chooser for a new folder.
 */
#include "desktop/Dialogs/DlgDiskFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFolder.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/FolderNames.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Dialogs/TitleDescriptionRatingControls.h"
#include "desktop/Widgets/AlphaPic.h"
#include "desktop/Widgets/DialogService.h"
#include "desktop/Widgets/MyBrowseEdit.h"

namespace {
using tsm::dialogs::Q;
}  // namespace

CDlgDiskFolder::CDlgDiskFolder(CDBItemFolder* folder, QWidget* parent, IFolderNames* names)
    : CLibraryDialog(parent, P::kHelpTopic) {
    CDB* db = CDB::GetDB(false);
    // The presenter keeps a plain pointer to the names. m_OwnNames is declared before m_Presenter,
    // so anything it owns is destroyed after the presenter.
    m_Presenter = std::make_unique<P>(folder, db, tsm::dialogs::NamesOrLibrary(names, m_OwnNames, db));
    const bool isNew = m_Presenter->GetView().isNew;
    // The caption says what the dialog does; the heading above the settings is the same in both modes.
    setWindowTitle(isNew ? "Add Disk Folder" : "Edit Disk Folder Properties");
    Header()->SetTexts(
        "Edit Disk Folder Properties",
        "You can adjust various settings for a playlist that is dynamically created from a disk folder.");
    tsm::dialogs::EditablePicture(
        Header(), m_Presenter->Picture(), P::kBuiltInPicture,
        [this](const tsm::dialogs::PictureState& picture) { m_Presenter->OnPictureChanged(picture); });

    auto* form = new QFormLayout;
    m_Title = new QLineEdit(this);
    form->addRow("Title:", m_Title);
    auto* folderRow = new QHBoxLayout;
    m_Folder = new CMyBrowseEdit(this, CMyBrowseEdit::kChooser);
    m_AddFolder = new QPushButton("+", this);
    m_AddFolder->setFixedWidth(28);
    folderRow->addWidget(m_Folder, 1);
    folderRow->addWidget(m_AddFolder);
    form->addRow("Folder:", folderRow);
    m_Description = new QLineEdit(this);
    form->addRow("Description:", m_Description);
    m_Extensions = new QLineEdit(this);
    form->addRow("Extensions:", m_Extensions);
    auto* kinds = new QHBoxLayout;
    const char* kindTexts[] = {"Video", "Photo", "Music"};
    // The loop index doubles as P::Kind and as the index into view.kinds, so the texts must stay
    // in the order of that enum. The lambda captures it by value, since the loop variable is gone
    // when a box is clicked.
    for (int kind = 0; kind < 3; ++kind) {
        m_Kinds[kind] = new QCheckBox(kindTexts[kind], this);
        kinds->addWidget(m_Kinds[kind]);
        connect(m_Kinds[kind], &QCheckBox::clicked, this, [this, kind](bool ticked) {
            m_Presenter->OnKindToggled(static_cast<P::Kind>(kind), ticked);
            Refresh();
        });
    }
    kinds->addStretch(1);
    form->addRow("", kinds);
    auto* schedule = new QHBoxLayout;
    m_Schedule = new QCheckBox("Automatically update every", this);
    m_Frequency = new QLineEdit(this);
    // Keeps letters out while typing but still lets 0 and an empty text through; the presenter's
    // OnOK refuses numbers below 1.
    m_Frequency->setValidator(new QIntValidator(0, 999999, m_Frequency));
    m_Frequency->setAlignment(Qt::AlignCenter);
    m_Frequency->setFixedWidth(60);
    m_Unit = new QComboBox(this);
    // The position of each item is the P::Unit value, from 0 for kMinutes to 3 for kRealTime, and
    // travels both ways without conversion. Reordering or inserting items would store the wrong
    // unit.
    for (unsigned id : {395u, 396u, 397u, 726u}) m_Unit->addItem(Q(CMsg(id).Text()));
    schedule->addWidget(m_Schedule);
    schedule->addWidget(m_Frequency);
    schedule->addWidget(m_Unit);
    schedule->addStretch(1);
    form->addRow(schedule);
    m_Rating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    form->addRow("MPAA Rating:", m_Rating);
    m_Subfolders = new QCheckBox("Include subfolders", this);
    form->addRow(m_Subfolders);
    m_Configure = new QCheckBox("Configure how files are processed before adding them in", this);
    form->addRow(m_Configure);
    Body()->addLayout(form);
    Finish(480);

    tsm::dialogs::ConnectTitleDescriptionRating(this, m_Title, m_Description, m_Rating, m_Presenter.get());
    connect(m_Folder->Edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_Presenter->OnFolderEdited(text.toStdString());
        Refresh();
    });
    connect(m_Folder, &CMyBrowseEdit::Browse, this, [this] {
        const std::string path = CDialogService::Instance().ChooseFolder(this, "Folder");
        // Cancelling here keeps the present folder, unlike InitDialog, which passes an empty
        // answer on.
        if (path.empty()) return;
        ShowRefusal(m_Presenter->OnFolderChosen(path));
        tsm::dialogs::ShowPicture(Header()->Picture(), m_Presenter->Picture(), P::kBuiltInPicture);
        Refresh();
    });
    connect(m_AddFolder, &QPushButton::clicked, this, [this] {
        // A cancelled chooser gives an empty path, which OnFolderAdded accepts without a change.
        ShowRefusal(m_Presenter->OnFolderAdded(CDialogService::Instance().ChooseFolder(this, "Folder")));
        Refresh();
    });
    // No Refresh is needed: the presenter just stores this text, and no other field of the view
    // follows from it.
    connect(m_Extensions, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->OnExtensionsEdited(text.toStdString()); });
    connect(m_Schedule, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnScheduleToggled(ticked);
        Refresh();
    });
    connect(m_Frequency, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_Presenter->OnFrequencyEdited(text.toStdString()); });
    connect(m_Unit, QOverload<int>::of(&QComboBox::activated), this, [this](int unit) {
        m_Presenter->OnUnitChosen(unit);
        Refresh();
    });
    connect(m_Subfolders, &QCheckBox::clicked, this, [this](bool ticked) { m_Presenter->OnSubfoldersToggled(ticked); });
    connect(m_Configure, &QCheckBox::clicked, this, [this](bool ticked) { m_Presenter->OnConfigureToggled(ticked); });
    // Needs the controls to exist, and so comes last in the constructor.
    Refresh();
}

CDlgDiskFolder::~CDlgDiskFolder() = default;

void CDlgDiskFolder::InitDialog() {
    if (m_Initialised) return;
    m_Initialised = true;
    // An existing folder keeps its path, so no chooser opens.
    if (!m_Presenter->GetView().isNew) return;
    const std::string path = CDialogService::Instance().ChooseFolder(this, "Folder");
    ShowRefusal(m_Presenter->OnFolderChosen(path));
    tsm::dialogs::ShowPicture(Header()->Picture(), m_Presenter->Picture(), P::kBuiltInPicture);
    Refresh();
}

int CDlgDiskFolder::DoModal() {
    InitDialog();
    return CLibraryDialog::DoModal();
}

void CDlgDiskFolder::Refresh() {
    const P::View& view = m_Presenter->GetView();
    // Setting an index raises currentIndexChanged; the blockers keep both combos silent until the
    // function returns.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_Unit), QSignalBlocker(m_Rating)};
    tsm::dialogs::ShowTitleDescriptionRating(m_Title, m_Description, m_Rating, view);
    tsm::dialogs::ShowText(m_Folder->Edit(), view.folder);
    m_Folder->Edit()->setReadOnly(view.folderReadOnly);
    // For an existing folder the chooser button and the + button are hidden and the edit is
    // read-only, so the path cannot be changed here.
    m_Folder->SetButtonVisible(view.isNew);
    m_Folder->Button()->setEnabled(view.chooserEnabled);
    m_AddFolder->setVisible(view.isNew);
    tsm::dialogs::ShowText(m_Extensions, view.extensions);
    for (int kind = 0; kind < 3; ++kind) {
        m_Kinds[kind]->setChecked(view.kinds[kind]);
        m_Kinds[kind]->setEnabled(view.kindsEnabled);
    }
    m_Schedule->setChecked(view.scheduled);
    tsm::dialogs::ShowText(m_Frequency, view.frequency);
    m_Frequency->setEnabled(view.frequencyEnabled);
    // kNoUnit is -1, which Qt takes as no current item, so the combo stays blank until a unit is
    // chosen.
    m_Unit->setCurrentIndex(view.unit);
    m_Unit->setEnabled(view.unitEnabled);
    m_Subfolders->setChecked(view.subfolders);
    m_Subfolders->setEnabled(view.subfoldersEnabled);
    m_Configure->setChecked(view.configure);
    m_Configure->setEnabled(view.configureEnabled);
}

bool CDlgDiskFolder::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK(Asker());
    ShowRefusal(result);
    // Runs after a refusal too, so the controls match whatever state the presenter was left in.
    Refresh();
    return result.accepted;
}
