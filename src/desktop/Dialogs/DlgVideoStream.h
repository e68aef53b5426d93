/*
 * Declares a Qt dialog whose state sits in a CVideoStreamPresenter that it owns, while its widgets
 * are raw pointers kept as members. Const accessors hand out the presenter read-only and some of
 * the widgets as mutable pointers, so a caller can read or drive those controls from outside. OK
 * is handled by overriding the base dialog's OnOK.
 */
#pragma once
// The Add Video Stream dialog of a captured stream (see CVideoStreamPresenter).
#include <memory>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Dialogs/VideoStreamPresenter.h"

class CDBItemFile;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;

class CDlgVideoStream : public CLibraryDialog {
    Q_OBJECT
public:
    // services: null takes this computer's interfaces, devices and probes.
    CDlgVideoStream(CDBItemFile* file, QWidget* parent, const CVideoStreamPresenter::Services* services = nullptr);
    ~CDlgVideoStream() override;

    const CVideoStreamPresenter& Presenter() const { return *m_Presenter; }
    QLineEdit* TitleEdit() const { return m_Title; }
    QComboBox* InterfaceCombo() const { return m_Interface; }
    QLineEdit* PortEdit() const { return m_Port; }
    QCheckBox* VideoBox() const { return m_Video; }
    QCheckBox* AudioBox() const { return m_Audio; }
    QComboBox* VideoDevices() const { return m_VideoDevices; }
    QComboBox* AudioDevices() const { return m_AudioDevices; }
    QSlider* BitrateSlider() const { return m_Bitrate; }
    QLineEdit* BitrateEdit() const { return m_BitrateText; }

protected:
    bool OnOK() override;

private:
    using P = CVideoStreamPresenter;

    void Refresh();

    // Sole owner of the presenter. Presenter() dereferences it unchecked, so it has to be set
    // before that accessor is used.
    std::unique_ptr<CVideoStreamPresenter> m_Presenter;
    // These pointers have no initialisers, so the constructor must set each one before an accessor
    // hands it out.
    QLineEdit* m_Title;
    QComboBox* m_Interface;
    QLineEdit* m_Port;
    QCheckBox* m_Video;
    QComboBox* m_VideoDevices;
    QRadioButton* m_Keep;
    QRadioButton* m_Resize;
    QComboBox* m_Resolution;
    QSlider* m_Bitrate;
    QLineEdit* m_BitrateText;
    QCheckBox* m_Audio;
    QComboBox* m_AudioDevices;
    QComboBox* m_Rating;
};
