/*
 * Declares a page widget that pairs check boxes with the fields they unlock, all driven by one
 * presenter. Only the main box and the aspect ratio box have getters; the other controls stay
 * private.
 */
#pragma once
// The Transcoding tab of the device dialog: the widgets of CDeviceTranscodingPresenter.
#include <QWidget>

#include "desktop/Properties/DeviceTranscodingPresenter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class CPatternEdit;

class CDlgDevicePPTranscoding : public QWidget {
    Q_OBJECT
public:
    CDlgDevicePPTranscoding(CDeviceTranscodingPresenter* presenter, QWidget* parent);
    QCheckBox* TranscodeBox() const { return m_Transcode; }
    QCheckBox* ForceAspectBox() const { return m_ForceAspect; }

private:
    using P = CDeviceTranscodingPresenter;

    // Call this after a presenter change that affects ticks or enabled states, since the widgets
    // do not observe the presenter.
    void Refresh();

    CDeviceTranscodingPresenter* m_Presenter;
    QCheckBox* m_Transcode;
    CPatternEdit* m_Languages;
    QCheckBox* m_ForceAspect;
    QComboBox* m_Aspect;
    QCheckBox* m_Upscale;
    QCheckBox* m_LimitBitrate;
    QSlider* m_Bitrate;
    QLineEdit* m_BitrateText;
    QCheckBox* m_LimitWidth;
    QLineEdit* m_Width;
    QCheckBox* m_LimitHeight;
    QLineEdit* m_Height;
    QCheckBox* m_Auto;
};
