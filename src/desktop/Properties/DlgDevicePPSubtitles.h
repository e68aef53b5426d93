/*
 * Declares a page widget that takes its values from a presenter and sends edits back to it. The
 * constructor also takes an Ask callback, which is not a member: the handler of the font cache
 * button keeps it and passes it on when clicked. Getters hand out some of the controls, and the
 * private Refresh redraws ticks and enabled states after a box is clicked.
 */
#pragma once
// The Subtitles tab of the device dialog: the widgets of CDeviceSubtitlesPresenter.
#include <QWidget>

#include "desktop/Dialogs/OkResult.h"
#include "desktop/Properties/DeviceSubtitlesPresenter.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class CColorButton;
class CPatternEdit;

class CDlgDevicePPSubtitles : public QWidget {
    Q_OBJECT
public:
    CDlgDevicePPSubtitles(CDeviceSubtitlesPresenter* presenter, tsm::dialogs::Ask ask, QWidget* parent);
    QCheckBox* BurnBox() const { return m_Burn; }
    QFontComboBox* FontList() const { return m_Font; }
    QComboBox* SizeList() const { return m_Size; }
    QComboBox* EncodingList() const { return m_Encoding; }
    QCheckBox* ScaleBox() const { return m_Scaled; }
    QSlider* ScaleSlider() const { return m_Scale; }
    QLineEdit* ScaleText() const { return m_ScaleText; }

private:
    using P = CDeviceSubtitlesPresenter;

    void Refresh();

    CDeviceSubtitlesPresenter* m_Presenter;
    QCheckBox* m_Burn;
    CPatternEdit* m_Languages;
    QFontComboBox* m_Font;
    QComboBox* m_Size;
    CColorButton* m_Color;
    QComboBox* m_Encoding;
    QCheckBox* m_Scaled;
    QSlider* m_Scale;
    QLineEdit* m_ScaleText;
    QPushButton* m_Generate;
};
