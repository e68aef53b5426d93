#pragma once
// The Add Disk Folder / Edit Disk Folder Properties dialog (see
// CDiskFolderPresenter). A new folder's chooser opens as the dialog opens.
#include <memory>

#include "desktop/Dialogs/DiskFolderPresenter.h"
#include "desktop/Dialogs/LibraryDialog.h"

class CMyBrowseEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CDlgDiskFolder : public CLibraryDialog {
    Q_OBJECT
public:
    // names: the siblings' titles; null asks the library.
    CDlgDiskFolder(CDBItemFolder* folder, QWidget* parent, IFolderNames* names = nullptr);
    ~CDlgDiskFolder() override;
    // Opens the new folder's chooser (DoModal does it first).
    void InitDialog();
    int DoModal();

    const CDiskFolderPresenter& Presenter() const { return *m_Presenter; }
    QLineEdit* TitleEdit() const { return m_Title; }
    CMyBrowseEdit* FolderEdit() const { return m_Folder; }
    QPushButton* AddFolderButton() const { return m_AddFolder; }
    QLineEdit* ExtensionsEdit() const { return m_Extensions; }
    QCheckBox* KindBox(CDiskFolderPresenter::Kind kind) const { return m_Kinds[kind]; }
    QCheckBox* ScheduleBox() const { return m_Schedule; }
    QLineEdit* FrequencyEdit() const { return m_Frequency; }
    QComboBox* UnitCombo() const { return m_Unit; }
    QComboBox* RatingCombo() const { return m_Rating; }
    QCheckBox* ConfigureBox() const { return m_Configure; }

protected:
    bool OnOK() override;

private:
    using P = CDiskFolderPresenter;

    void Refresh();

    std::unique_ptr<IFolderNames> m_OwnNames;
    std::unique_ptr<CDiskFolderPresenter> m_Presenter;
    QLineEdit* m_Title;
    CMyBrowseEdit* m_Folder;
    QPushButton* m_AddFolder;
    QLineEdit* m_Description;
    QLineEdit* m_Extensions;
    QCheckBox* m_Kinds[3];
    QCheckBox* m_Schedule;
    QLineEdit* m_Frequency;
    QComboBox* m_Unit;
    QComboBox* m_Rating;
    QCheckBox* m_Subfolders;
    QCheckBox* m_Configure;
    bool m_Initialised = false;
};
