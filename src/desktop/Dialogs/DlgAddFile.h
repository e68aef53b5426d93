#pragma once
// The Add File dialog (see CAddFilePresenter); the file chooser opens before the
// dialog shows.
#include <memory>

#include "desktop/Dialogs/AddFilePresenter.h"
#include "desktop/Dialogs/LibraryDialog.h"

class CMyBrowseEdit;
class QLineEdit;

class CDlgAddFile : public CLibraryDialog {
    Q_OBJECT
public:
    CDlgAddFile(CAddFilePresenter::FileList* files, QWidget* parent);
    ~CDlgAddFile() override;

    int DoModal();
    // Opens the chooser once; DoModal does it when nobody has.
    void InitDialog();
    QLineEdit* FileEdit() const;

protected:
    bool OnOK() override;

private:
    std::unique_ptr<CAddFilePresenter> m_Presenter;
    CMyBrowseEdit* m_File;
    bool m_Initialised = false;
};
