#pragma once
// The Transcode File dialog for one music file or photo: the widgets of
// CTranscodeAudioImagePresenter. `Run` is what the media list's Transcode...
// command calls for a single music or photo row.
#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Transcode/TranscodeAudioImagePresenter.h"

class QComboBox;

class CDlgTranscodeFileAudioImage : public CLibraryDialog {
    Q_OBJECT
public:
    // Shows the dialog for the file (its streams are read when the record has
    // none) and, after OK, queues the chosen transcode; true when one was queued.
    static bool Run(CDBItemFile* file, QWidget* parent, long long preselectedDevice = 0);

    CDlgTranscodeFileAudioImage(std::unique_ptr<CTranscodeAudioImagePresenter> presenter, long long thumbnailID,
                                QWidget* parent);
    CTranscodeAudioImagePresenter& Presenter() { return *m_Presenter; }
    QComboBox* DeviceList() const { return m_Device; }

protected:
    bool OnOK() override;

private:
    using P = CTranscodeAudioImagePresenter;

    void Refresh();

    std::unique_ptr<CTranscodeAudioImagePresenter> m_Presenter;
    bool m_Refreshing = false;
    QComboBox* m_Device;
    QComboBox* m_Streams;
    QComboBox* m_Format;
    QComboBox* m_Codec;
};
