#pragma once
// The Add External Playlist / Edit External Playlist Properties dialog (see
// CExternalPlaylistPresenter); a new one opens the playlist file chooser first.
#include <memory>

#include "desktop/Dialogs/ExternalPlaylistPresenter.h"
#include "desktop/Dialogs/LibraryDialog.h"

class CMyBrowseEdit;
namespace tsm::dialogs {
class CSortControls;
}
class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgExternalPlaylist : public CLibraryDialog {
    Q_OBJECT
public:
    // names: the siblings' titles; null asks the library.
    CDlgExternalPlaylist(CDBItemFolder* folder, QWidget* parent, IFolderNames* names = nullptr);
    ~CDlgExternalPlaylist() override;

    int DoModal();
    // Opens the chooser of a new playlist once; DoModal does it when nobody has.
    void InitDialog();
    const CExternalPlaylistPresenter& Presenter() const { return *m_Presenter; }
    QLineEdit* TitleEdit() const { return m_Title; }
    QLineEdit* FileEdit() const;
    QCheckBox* OrderByBox() const;
    QComboBox* CodePageCombo() const { return m_CodePage; }

protected:
    bool OnOK() override;

private:
    using P = CExternalPlaylistPresenter;

    void Refresh();

    std::unique_ptr<IFolderNames> m_OwnNames;
    std::unique_ptr<CExternalPlaylistPresenter> m_Presenter;
    QLineEdit* m_Title;
    CMyBrowseEdit* m_File;
    QLineEdit* m_Description;
    QCheckBox* m_AutoUpdate;
    QLineEdit* m_Frequency;
    QComboBox* m_Unit;
    QComboBox* m_Rating;
    std::unique_ptr<tsm::dialogs::CSortControls> m_Sort;
    QComboBox* m_CodePage;
    bool m_Initialised = false;
};
