#pragma once
// The Transcoding page of a file's properties: the file's transcoded versions
// grouped by device, "Save As" and "Delete" for the selected ones, and for videos
// the choice not to burn external subtitles in. The state lives in
// CFileTranscodingPresenter.
#include <QWidget>
#include <vector>

#include "desktop/Properties/FileTranscodingPresenter.h"

class CDBItemFile;
class CReportGroupModel;
class QCheckBox;
class QPushButton;
class QTreeView;

class CDlgFilePPTranscoding : public QWidget {
    Q_OBJECT
public:
    CDlgFilePPTranscoding(CFileTranscodingPresenter* presenter, QWidget* parent);

    // Reloads the versions and the subtitle choice of the file.
    void Populate(const CDBItemFile& file);
    // Shows the presenter's state.
    void Refresh();
    void OnSelChanged();
    void OnSaveAs();
    void OnBnClickedButton5();

    QTreeView* Report() const { return m_Report; }
    CReportGroupModel* Model() const { return m_Model; }
    QCheckBox* DoNotBurnBox() const { return m_DoNotBurn; }
    QPushButton* SaveAsButton() const { return m_SaveAs; }
    QPushButton* DeleteButton() const { return m_Delete; }

private:
    using Presenter = CFileTranscodingPresenter;

    // The selected rows in selection order, as indexes into the presenter's rows.
    std::vector<int> SelectedRows() const;
    void ShowButtons();

    CFileTranscodingPresenter* m_Presenter;
    QTreeView* m_Report;
    CReportGroupModel* m_Model;
    QCheckBox* m_DoNotBurn;
    QPushButton* m_SaveAs;
    QPushButton* m_Delete;
};
