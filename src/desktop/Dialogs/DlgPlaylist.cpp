/*
 * Edits a playlist's title, description, rating, picture and sort order. The constructor creates
 * the presenter first, because the titles, picture and first view come from it, then builds the
 * widgets, connects them and calls Refresh for the initial values. User actions go to the
 * presenter, and OnOK lets it accept or refuse the whole.
 */
#include "desktop/Dialogs/DlgPlaylist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include "core/Database/Main/DB.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/FolderNames.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Dialogs/TitleDescriptionRatingControls.h"
#include "desktop/Widgets/AlphaPic.h"

namespace {
using tsm::dialogs::Q;
}  // namespace

CDlgPlaylist::CDlgPlaylist(CDBItemFolder* folder, QWidget* parent, IFolderNames* names)
    : CLibraryDialog(parent, P::kHelpTopic) {
    CDB* db = CDB::GetDB(false);
    m_Presenter = std::make_unique<P>(folder, db, tsm::dialogs::NamesOrLibrary(names, m_OwnNames, db));
    // Only the window title tells a new playlist from an existing one; the header text is the same
    // for both.
    setWindowTitle(m_Presenter->GetView().isNew ? "Add Playlist" : "Edit Playlist Properties");
    Header()->SetTexts("Edit Playlist Properties",
                       "You can change the name and description of a playlist using this dialog.");
    tsm::dialogs::EditablePicture(
        Header(), m_Presenter->Picture(), m_Presenter->BuiltInPicture(),
        [this](const tsm::dialogs::PictureState& picture) { m_Presenter->OnPictureChanged(picture); });

    auto* form = new QFormLayout;
    m_Title = new QLineEdit(this);
    form->addRow("Title:", m_Title);
    m_Description = new QLineEdit(this);
    form->addRow("Description:", m_Description);
    m_Rating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    form->addRow("MPAA Rating:", m_Rating);
    auto* order = new QHBoxLayout;
    m_OrderBy = new QCheckBox("Order by", this);
    m_Field = new QComboBox(this);
    // The items keep the order of SortFields, so a combo index is also an index into that list.
    // The code goes along as item data, but the handler below sends the index.
    for (const P::SortField& field : P::SortFields()) m_Field->addItem(Q(field.text), field.code);
    m_Direction = new QComboBox(this);
    // The order matters: index 0 is ascending and 1 descending, both in what the handler sends and
    // in what Refresh selects from the view.
    m_Direction->addItems({"Ascending", "Descending"});
    order->addWidget(m_OrderBy);
    order->addWidget(m_Field, 1);
    order->addWidget(m_Direction);
    form->addRow(order);
    Body()->addLayout(form);
    Finish(420);

    tsm::dialogs::ConnectTitleDescriptionRating(this, m_Title, m_Description, m_Rating, m_Presenter.get());
    // clicked comes from the user and not from setChecked, so Refresh cannot trigger it again.
    // Refresh is needed here because the tick decides whether the two combos are enabled.
    connect(m_OrderBy, &QCheckBox::clicked, this, [this](bool ticked) {
        m_Presenter->OnOrderByToggled(ticked);
        Refresh();
    });
    // activated is likewise a user's choice only. No Refresh follows, as the combo already shows
    // what was picked.
    connect(m_Field, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_Presenter->OnFieldChosen(index); });
    connect(m_Direction, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_Presenter->OnDirectionChosen(index); });
    Refresh();
}

CDlgPlaylist::~CDlgPlaylist() = default;

void CDlgPlaylist::Refresh() {
    const P::View& view = m_Presenter->GetView();
    tsm::dialogs::ShowTitleDescriptionRating(m_Title, m_Description, m_Rating, view);
    m_OrderBy->setChecked(view.orderBy);
    // An index of -1 would leave the combo blank, which is how Qt shows no selection.
    m_Field->setCurrentIndex(view.field);
    m_Direction->setCurrentIndex(view.direction);
    m_Field->setEnabled(view.combosEnabled);
    m_Direction->setEnabled(view.combosEnabled);
}

bool CDlgPlaylist::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK(Asker());
    ShowRefusal(result);
    // A refused dialog stays in use, so the widgets are brought in line with the presenter
    // whatever the result.
    Refresh();
    return result.accepted;
}
