#pragma once
// The Add / Edit Hierarchical Tree Playlist dialog (see CDynamicTreePresenter):
// the levels as a chain in a tree that never collapses, beside the list of the
// fields not yet used.
#include <array>
#include <memory>

#include "desktop/Dialogs/DynamicTreePresenter.h"
#include "desktop/Dialogs/LibraryDialog.h"

class QCheckBox;
namespace tsm::dialogs {
class CSortControls;
}
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

class CDlgDynamicTree : public CLibraryDialog {
    Q_OBJECT
public:
    // names: the siblings' titles; null asks the library.
    CDlgDynamicTree(CDBItemFolder* folder, QWidget* parent, IFolderNames* names = nullptr);
    ~CDlgDynamicTree() override;

    const CDynamicTreePresenter& Presenter() const { return *m_Presenter; }
    QTreeWidget* Levels() const { return m_Levels; }
    QListWidget* Fields() const { return m_Fields; }
    QPushButton* AddButton() const { return m_Add; }
    QPushButton* RemoveButton() const { return m_Remove; }
    QPushButton* UpButton() const { return m_Up; }
    QPushButton* DownButton() const { return m_Down; }
    QCheckBox* KindBox(int kind) const { return m_Kinds[kind]; }
    QLineEdit* TitleEdit() const { return m_Title; }

protected:
    bool OnOK() override;

private:
    using P = CDynamicTreePresenter;

    void Refresh();

    std::unique_ptr<IFolderNames> m_OwnNames;
    std::unique_ptr<CDynamicTreePresenter> m_Presenter;
    QLineEdit* m_Title;
    QLineEdit* m_Description;
    QTreeWidget* m_Levels;
    QListWidget* m_Fields;
    QPushButton* m_Add;
    QPushButton* m_Remove;
    QPushButton* m_Up;
    QPushButton* m_Down;
    std::array<QCheckBox*, 3> m_Kinds{};
    QComboBox* m_Rating;
    std::unique_ptr<tsm::dialogs::CSortControls> m_Sort;
    bool m_Refreshing = false;
};
