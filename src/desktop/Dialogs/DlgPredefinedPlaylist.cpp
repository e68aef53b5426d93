/*
 * Offers a list of ready-made playlists and lets the user adjust title, description and rating
 * before one is added under the given parent. Choosing a line goes to the presenter, and Refresh
 * then shows the texts its view holds for it. OnOK leaves the decision to the presenter.
 */
#include "desktop/Dialogs/DlgPredefinedPlaylist.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>

#include "core/Database/Main/DB.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/FolderNames.h"
#include "desktop/Dialogs/TitleDescriptionRatingControls.h"
#include "desktop/Widgets/AlphaPic.h"

namespace {
// Fixed for this dialog: it is set directly on the header and is not tied to the presenter.
constexpr unsigned kPicture = 803;
}  // namespace

CDlgPredefinedPlaylist::CDlgPredefinedPlaylist(long long parentID, QWidget* parent, IFolderNames* names)
    : CLibraryDialog(parent, P::kHelpTopic) {
    CDB* db = CDB::GetDB(false);
    m_Presenter = std::make_unique<P>(parentID, tsm::dialogs::NamesOrLibrary(names, m_OwnNames, db));
    setWindowTitle("Add Predefined Playlist");
    Header()->SetTexts("Add Predefined Playlist",
                       "You can use the predefined playlist dialog to quickly insert dynamic playlists that have been "
                       "pre-created for your convenience.");
    Header()->Picture()->SetPicture(kPicture, 48);

    m_List = new QListWidget(this);
    // Added in the order of Lines, so a row number in the list is the index of its line.
    for (const P::Line& line : P::Lines()) m_List->addItem(QString::fromStdString(line.text));
    m_List->setMinimumHeight(200);
    Body()->addWidget(m_List);
    auto* form = new QFormLayout;
    m_Title = new QLineEdit(this);
    form->addRow("Title:", m_Title);
    m_Description = new QLineEdit(this);
    form->addRow("Description:", m_Description);
    m_Rating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    form->addRow("MPAA Rating:", m_Rating);
    Body()->addLayout(form);
    Finish(460);

    // Fires for mouse, keyboard and calls from code alike, and gives -1 when no row is current.
    // Refresh does not touch the list, so it cannot start this again.
    connect(m_List, &QListWidget::currentRowChanged, this, [this](int row) {
        m_Presenter->OnLineChosen(row);
        Refresh();
    });
    tsm::dialogs::ConnectTitleDescriptionRating(this, m_Title, m_Description, m_Rating, m_Presenter.get());
    // No row has been chosen by this code yet, so this shows the presenter's initial view.
    Refresh();
}

CDlgPredefinedPlaylist::~CDlgPredefinedPlaylist() = default;

void CDlgPredefinedPlaylist::Refresh() {
    const P::View& view = m_Presenter->GetView();
    tsm::dialogs::ShowTitleDescriptionRating(m_Title, m_Description, m_Rating, view);
}

bool CDlgPredefinedPlaylist::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK(Asker());
    ShowRefusal(result);
    // Runs after a refusal too, so the fields match the presenter while the user goes on.
    Refresh();
    return result.accepted;
}
