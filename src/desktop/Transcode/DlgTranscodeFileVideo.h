#pragma once
// The Transcode File dialog for one video file: the widgets of
// CTranscodeVideoPresenter. `Run` is what the media list's Transcode... command
// calls for a single video row.
#include <QDialog>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Transcode/TranscodeVideoPresenter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CDlgTranscodeFileVideo : public CLibraryDialog {
    Q_OBJECT
public:
    // Shows the dialog for the file (its streams are read when the record has
    // none) and, after OK,
    // queues the chosen transcode; true when one was queued.
    static bool Run(CDBItemFile* file, QWidget* parent, long long preselectedDevice = 0);

    CDlgTranscodeFileVideo(std::unique_ptr<CTranscodeVideoPresenter> presenter, long long thumbnailID, QWidget* parent);
    CTranscodeVideoPresenter& Presenter() { return *m_Presenter; }
    QComboBox* DeviceList() const { return m_Device; }

protected:
    bool OnOK() override;

private:
    using P = CTranscodeVideoPresenter;

    QComboBox* MakeList();
    QCheckBox* MakeBox(const char* text);
    void Refresh();

    std::unique_ptr<CTranscodeVideoPresenter> m_Presenter;
    bool m_Refreshing = false;
    QComboBox* m_Device;
    QLabel* m_Source;
    QComboBox* m_Format;
    QCheckBox* m_Video;
    QComboBox* m_VideoStream;
    QComboBox* m_VideoCodec;
    QCheckBox* m_Audio;
    QComboBox* m_AudioStream;
    QComboBox* m_AudioCodec;
    QCheckBox* m_Subtitle;
    QComboBox* m_SubtitleStream;
    QComboBox* m_SubtitleHandling;
    QCheckBox* m_External;
    QComboBox* m_ExternalStream;
    QComboBox* m_ExternalHandling;
    QCheckBox* m_Full;
    QCheckBox* m_ForceAspect;
    QComboBox* m_Aspect;
    QCheckBox* m_AudioSync;
    QCheckBox* m_Upscale;
    QCheckBox* m_ForceFrameRate;
    QLineEdit* m_FrameRate;
};
