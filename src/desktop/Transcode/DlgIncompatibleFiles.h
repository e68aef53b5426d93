#pragma once
// The Prepare Files for Device dialog: the widgets of CPrepareFilesPresenter.
// `Run` is what Tools > Prepare Files for Device calls. The files are a report
// list whose rows show the presenter's files and ticks; a thumbnail is read only
// when its row is painted, so a long list costs no picture reads.
#include <functional>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Transcode/PrepareFilesPresenter.h"

class CReportModel;
class CThumbnailCache;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeView;

class CDlgIncompatibleFiles : public CLibraryDialog {
    Q_OBJECT
public:
    // Shows the dialog; Start queues the ticked files. True when it closed by Start.
    static bool Run(QWidget* parent);

    CDlgIncompatibleFiles(std::unique_ptr<CPrepareFilesPresenter> presenter, CThreadTranscoders* transcoders,
                          QWidget* parent);
    CPrepareFilesPresenter& Presenter() { return *m_Presenter; }
    QTreeView* Report() const { return m_Report; }
    CReportModel* Model() const { return m_Model; }
    QComboBox* DeviceList() const { return m_Device; }
    QCheckBox* KindBox(int type) const;
    QPushButton* CheckAllButton() const { return m_CheckAll; }
    QCheckBox* ThumbnailsBox() const { return m_Thumbnails; }
    QPushButton* FileInformationButton() const { return m_FileInformation; }

    static constexpr const char* kPlacementKey = "DlgIncompatibleFiles";
    void done(int result) override;

protected:
    bool OnOK() override;

private:
    using P = CPrepareFilesPresenter;

    // The rows show the presenter's files: they go before the presenter rebuilds its list.
    void Rebuild(const std::function<void()>& change);
    void ShowRows();
    int SelectedRow() const;
    void UpdateCommands();
    // The report of the one selected row's file.
    void OnFileInformation();

    std::unique_ptr<CPrepareFilesPresenter> m_Presenter;
    CThreadTranscoders* m_Transcoders;
    QComboBox* m_Device;
    QCheckBox* m_Video;
    QCheckBox* m_Photo;
    QCheckBox* m_Music;
    QCheckBox* m_OnlyUntranscoded;
    QPushButton* m_FileInformation = nullptr;
    CThumbnailCache* m_Pictures;
    CReportModel* m_Model;
    QTreeView* m_Report;
    QPushButton* m_CheckAll;
    QPushButton* m_UncheckAll;
    QCheckBox* m_Thumbnails;
};
