#pragma once
// The Update Folder Settings dialog: the tasks of one scan or update of a disk
// folder or playlist file, on the caller's record (see CUpdateFolderPresenter).
#include <array>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Dialogs/UpdateFolderPresenter.h"

class QCheckBox;

class CDlgUpdateFolder : public CLibraryDialog {
    Q_OBJECT
public:
    CDlgUpdateFolder(CDBUpdateFolderSettings* settings, QWidget* parent);
    QCheckBox* Box(CUpdateFolderPresenter::Box box) const { return m_Boxes[box]; }

protected:
    bool OnOK() override;

private:
    using P = CUpdateFolderPresenter;

    void Refresh();

    CUpdateFolderPresenter m_Presenter;
    std::array<QCheckBox*, CUpdateFolderPresenter::kBoxCount> m_Boxes{};
};
