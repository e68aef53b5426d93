#pragma once
// The Prepare Files for Device dialog: the widgets of CPrepareFilesPresenter.
// `Run` is what Tools > Prepare Files for Device calls.
#include "desktop/dialogs/LibraryDialog.h"
#include "desktop/transcode/PrepareFilesPresenter.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeWidget;

class CDlgIncompatibleFiles : public CLibraryDialog {
    Q_OBJECT
public:
    // Shows the dialog; Start queues the ticked files. True when it closed by Start.
    static bool Run(QWidget* parent);

    CDlgIncompatibleFiles(std::unique_ptr<CPrepareFilesPresenter> presenter, CThreadTranscoders* transcoders,
                          QWidget* parent);
    CPrepareFilesPresenter& Presenter() { return *m_Presenter; }
    QTreeWidget* Report() const { return m_Report; }
    QComboBox* DeviceList() const { return m_Device; }
    QCheckBox* KindBox(int type) const;
    QPushButton* CheckAllButton() const { return m_CheckAll; }
    QPushButton* FileInformationButton() const { return m_FileInformation; }

protected:
    bool OnOK() override;

private:
    void ShowRows();
    void UpdateCommands();
    // The report of the one selected row's file.
    void OnFileInformation();

    std::unique_ptr<CPrepareFilesPresenter> m_Presenter;
    CThreadTranscoders* m_Transcoders;
    bool m_Showing = false;
    QComboBox* m_Device;
    QCheckBox* m_Video;
    QCheckBox* m_Photo;
    QCheckBox* m_Music;
    QCheckBox* m_OnlyUntranscoded;
    QPushButton* m_FileInformation = nullptr;
    QTreeWidget* m_Report;
    QPushButton* m_CheckAll;
    QPushButton* m_UncheckAll;
    QCheckBox* m_Thumbnails;
};
