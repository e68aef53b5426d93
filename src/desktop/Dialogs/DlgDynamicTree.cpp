/*
 * Lets the user arrange metadata fields into a chain of levels and set the kinds, rating and
 * sorting of the tree playlist. Controls send their changes to m_Presenter; Refresh redraws from
 * its view, rebuilding both the level tree and the list of unused fields. As that redraw itself
 * emits selection signals, m_Refreshing tells them apart from the user's choices. Level and field
 * positions are passed to and fro, so the widgets must keep the order of view.levels and
 * view.unused.
 */
#include "desktop/Dialogs/DlgDynamicTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "core/Database/Main/DB.h"
#include "desktop/Base/GUIFuncs.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/FolderDialogParts.h"
#include "desktop/Dialogs/FolderNames.h"
#include "desktop/Dialogs/QtText.h"
#include "desktop/Dialogs/SortControls.h"
#include "desktop/Dialogs/TitleDescriptionRatingControls.h"

namespace {
using tsm::dialogs::Q;
}  // namespace

CDlgDynamicTree::CDlgDynamicTree(CDBItemFolder* folder, QWidget* parent, IFolderNames* names)
    : CLibraryDialog(parent, P::kHelpTopic) {
    CDB* db = CDB::GetDB(false);
    m_Presenter = std::make_unique<P>(folder, db, tsm::dialogs::NamesOrLibrary(names, m_OwnNames, db));
    setWindowTitle(m_Presenter->GetView().isNew ? "Add Hierarchical Tree Playlist"
                                                : "Edit Hierarchical Tree Playlist Properties");
    Header()->SetTexts("Edit Hierarchical Tree Playlist Properties",
                       "You can create a hierarchy of dynamic playlists that will be built automatically based on "
                       "file's metadata.");
    tsm::dialogs::EditablePicture(
        Header(), m_Presenter->Picture(), P::kBuiltInPicture,
        [this](const tsm::dialogs::PictureState& picture) { m_Presenter->OnPictureChanged(picture); });

    auto* form = new QFormLayout;
    m_Title = new QLineEdit(this);
    form->addRow("Title:", m_Title);
    m_Description = new QLineEdit(this);
    form->addRow("Description:", m_Description);
    Body()->addLayout(form);

    auto* levelsLine = new QHBoxLayout;
    m_Levels = new QTreeWidget(this);
    m_Levels->setHeaderHidden(true);
    // This stops the user from folding levels; expandAll in Refresh still works.
    m_Levels->setItemsExpandable(false);
    m_Levels->setRootIsDecorated(true);
    m_Levels->setMinimumSize(180, 160);
    auto* commands = new QVBoxLayout;
    m_Add = new QPushButton("< Add", this);
    m_Remove = new QPushButton("Remove >", this);
    m_Up = new QPushButton("Move Up", this);
    m_Down = new QPushButton("Move Down", this);
    for (QPushButton* button : {m_Add, m_Remove, m_Up, m_Down}) commands->addWidget(button);
    commands->addStretch(1);
    m_Fields = new QListWidget(this);
    m_Fields->setMinimumSize(140, 160);
    levelsLine->addWidget(m_Levels, 1);
    levelsLine->addLayout(commands);
    levelsLine->addWidget(m_Fields);
    Body()->addLayout(levelsLine);

    auto* lower = new QFormLayout;
    auto* kinds = new QHBoxLayout;
    // The order must match the values of P::Kind, as the index is cast to Kind and also used to
    // read view.kinds.
    const char* kindTexts[] = {"Video", "Music", "Photo"};
    for (int kind = 0; kind < 3; ++kind) {
        m_Kinds[kind] = new QCheckBox(kindTexts[kind], this);
        kinds->addWidget(m_Kinds[kind]);
        connect(m_Kinds[kind], &QCheckBox::clicked, this,
                [this, kind](bool ticked) { m_Presenter->OnKindToggled(static_cast<P::Kind>(kind), ticked); });
    }
    kinds->addStretch(1);
    lower->addRow("Limit To:", kinds);
    m_Rating = new QComboBox(this);
    CGUIFuncs::FillParentalRatingCombo(m_Rating);
    lower->addRow("MPAA Rating:", m_Rating);
    m_Sort = std::make_unique<tsm::dialogs::CSortControls>(this);
    lower->addRow(m_Sort->Line());
    Body()->addLayout(lower);
    Finish();

    // Turns a presenter method into a slot that runs it and redraws. The inner lambda copies the
    // method pointer, so it stays valid after the constructor has ended.
    auto command = [this](void (P::*action)()) {
        return [this, action] {
            (m_Presenter.get()->*action)();
            Refresh();
        };
    };
    connect(m_Add, &QPushButton::clicked, this, command(&P::OnAddLevel));
    connect(m_Remove, &QPushButton::clicked, this, command(&P::OnRemoveLevel));
    connect(m_Up, &QPushButton::clicked, this, command(&P::OnMoveLevelUp));
    connect(m_Down, &QPushButton::clicked, this, command(&P::OnMoveLevelDown));
    connect(m_Fields, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing and refilling the list in Refresh changes the current row as well; without the
        // check that would overwrite the user's choice in the presenter.
        if (!m_Refreshing) m_Presenter->OnUnusedChosen(row);
    });
    connect(m_Levels, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_Refreshing) return;
        // The depth of the item in the chain is its level.
        int level = -1;
        // Counts the item and its ancestors from -1: no item gives -1, the top item 0, and the
        // third one in the chain 2.
        for (QTreeWidgetItem* up = item; up; up = up->parent()) ++level;
        m_Presenter->OnLevelSelected(level);
        Refresh();
    });
    tsm::dialogs::ConnectTitleDescriptionRating(this, m_Title, m_Description, m_Rating, m_Presenter.get());
    m_Sort->Connect(this, m_Presenter.get(), [this] { Refresh(); });
    Refresh();
}

CDlgDynamicTree::~CDlgDynamicTree() = default;

void CDlgDynamicTree::Refresh() {
    m_Refreshing = true;
    const P::View& view = m_Presenter->GetView();
    tsm::dialogs::ShowTitleDescriptionRating(m_Title, m_Description, m_Rating, view);
    m_Levels->clear();
    QTreeWidgetItem* above = nullptr;
    QTreeWidgetItem* selected = nullptr;
    for (size_t level = 0; level < view.levels.size(); ++level) {
        const QStringList text{Q(P::LabelOf(view.levels[level]))};
        // The first item hangs on the tree and each later one on the item before it, so three
        // levels sit at depths 0, 1 and 2, which the selection handler counts back.
        auto* item = above ? new QTreeWidgetItem(above, text) : new QTreeWidgetItem(m_Levels, text);
        item->setData(0, Qt::UserRole, view.levels[level]);
        if (static_cast<int>(level) == view.selected) selected = item;
        above = item;
    }
    m_Levels->expandAll();
    // selected is still null when view.selected matches no level, and the tree then has no current
    // item.
    m_Levels->setCurrentItem(selected);
    // Levels can be picked and fields chosen in a new playlist only; an existing one shows them
    // disabled.
    m_Levels->setEnabled(view.isNew);
    m_Fields->setEnabled(view.isNew);
    m_Fields->clear();
    for (const P::Field& field : view.unused) m_Fields->addItem(Q(field.label));
    m_Fields->setCurrentRow(view.chosen);
    m_Add->setEnabled(view.canAdd);
    m_Remove->setEnabled(view.canRemove);
    m_Up->setEnabled(view.canMoveUp);
    m_Down->setEnabled(view.canMoveDown);
    for (int kind = 0; kind < 3; ++kind) {
        m_Kinds[kind]->setChecked(view.kinds[kind]);
        m_Kinds[kind]->setEnabled(view.kindsEnabled);
    }
    m_Sort->Show(view.orderBy, view.field, view.direction);
    // Must be reached on every path: a return added above would leave the selection handlers
    // ignoring the user.
    m_Refreshing = false;
}

bool CDlgDynamicTree::OnOK() {
    const tsm::dialogs::OkResult result = m_Presenter->OnOK(Asker());
    ShowRefusal(result);
    // Redraws after a refusal as well, as OnOK may have changed the view.
    Refresh();
    return result.accepted;
}
