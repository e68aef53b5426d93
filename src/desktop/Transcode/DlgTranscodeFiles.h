#pragma once
// The Transcode Files dialog: the widgets of CTranscodeFilesPresenter. `Run` is
// what the media list's Transcode... command (several rows) and the folder tree's
// Transcode... command call with the files' ids.
#include <vector>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Transcode/TranscodeFilesPresenter.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

class CDlgTranscodeFiles : public CLibraryDialog {
    Q_OBJECT
public:
    // Shows the dialog and, after OK, queues each listed file for the device;
    // false when the dialog was cancelled.
    static bool Run(const std::vector<long long>& fileIDs, QWidget* parent, long long preselectedDevice = 0);

    CDlgTranscodeFiles(std::unique_ptr<CTranscodeFilesPresenter> presenter, QWidget* parent);
    CTranscodeFilesPresenter& Presenter() { return *m_Presenter; }
    QComboBox* DeviceList() const { return m_Device; }
    QListWidget* FileList() const { return m_Files; }
    QPushButton* RemoveButton() const { return m_Remove; }

protected:
    bool OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using P = CTranscodeFilesPresenter;

    void RemoveSelected();
    void ShowFiles();

    std::unique_ptr<CTranscodeFilesPresenter> m_Presenter;
    QComboBox* m_Device;
    QListWidget* m_Files;
    QPushButton* m_Remove;
    QCheckBox* m_Native;
    QCheckBox* m_Overwrite;
};
