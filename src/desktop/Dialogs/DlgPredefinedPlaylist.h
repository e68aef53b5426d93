/*
 * Declares the dialog that adds a ready-made playlist; it starts from the ID of a parent and not
 * from an existing folder, so it has no editing mode.
 */
#pragma once
// The Add Predefined Playlist dialog (see CPredefinedPlaylistPresenter).
#include <memory>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Dialogs/PredefinedPlaylistPresenter.h"

class QComboBox;
class QLineEdit;
class QListWidget;

class CDlgPredefinedPlaylist : public CLibraryDialog {
    Q_OBJECT
public:
    // names: the siblings' titles; null asks the library.
    CDlgPredefinedPlaylist(long long parentID, QWidget* parent, IFolderNames* names = nullptr);
    ~CDlgPredefinedPlaylist() override;

    const CPredefinedPlaylistPresenter& Presenter() const { return *m_Presenter; }
    // Setting the current row of this list has the same effect as the user choosing it.
    QListWidget* List() const { return m_List; }
    QLineEdit* TitleEdit() const { return m_Title; }
    QLineEdit* DescriptionEdit() const { return m_Description; }
    QComboBox* RatingCombo() const { return m_Rating; }

protected:
    bool OnOK() override;

private:
    using P = CPredefinedPlaylistPresenter;

    void Refresh();

    // Has to stay above the presenter: members are destroyed in reverse order, so the names go
    // last.
    std::unique_ptr<IFolderNames> m_OwnNames;
    std::unique_ptr<CPredefinedPlaylistPresenter> m_Presenter;
    // Children of the dialog, deleted by Qt and not through these pointers.
    QListWidget* m_List;
    QLineEdit* m_Title;
    QLineEdit* m_Description;
    QComboBox* m_Rating;
};
