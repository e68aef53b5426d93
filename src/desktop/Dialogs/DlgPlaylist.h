/*
 * Declares a dialog made of plain widgets around a presenter that it owns. The presenter holds the
 * edited values, and OnOK passes on its verdict.
 */
#pragma once
// The Add Playlist / Edit Playlist Properties dialog (see CPlaylistPresenter).
#include <memory>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Dialogs/PlaylistPresenter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgPlaylist : public CLibraryDialog {
    Q_OBJECT
public:
    // names: the siblings' titles; null asks the library.
    CDlgPlaylist(CDBItemFolder* folder, QWidget* parent, IFolderNames* names = nullptr);
    ~CDlgPlaylist() override;

    // Const, so callers can look at the state but have to go through the widgets to change it.
    const CPlaylistPresenter& Presenter() const { return *m_Presenter; }
    QLineEdit* TitleEdit() const { return m_Title; }
    QComboBox* RatingCombo() const { return m_Rating; }
    QCheckBox* OrderByBox() const { return m_OrderBy; }
    QComboBox* FieldCombo() const { return m_Field; }
    QComboBox* DirectionCombo() const { return m_Direction; }

protected:
    bool OnOK() override;

private:
    using P = CPlaylistPresenter;

    // Copies from the presenter to the widgets, never the other way.
    void Refresh();

    // Declared before the presenter and therefore destroyed after it, so names kept here outlast
    // the presenter that uses them.
    std::unique_ptr<IFolderNames> m_OwnNames;
    std::unique_ptr<CPlaylistPresenter> m_Presenter;
    // The widgets are created with the dialog as parent, so Qt deletes them; these pointers own
    // nothing.
    QLineEdit* m_Title;
    QLineEdit* m_Description;
    QComboBox* m_Rating;
    QCheckBox* m_OrderBy;
    QComboBox* m_Field;
    QComboBox* m_Direction;
};
