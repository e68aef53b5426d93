/*
 * Declares a page that keeps pointers to its widgets, which Qt owns as its children, and to a
 * presenter it does not own and which must outlive its use.
 */
#pragma once
// The General tab of the device dialog: the widgets of CDeviceGeneralPresenter.
#include <QWidget>
#include <array>

#include "desktop/Properties/DeviceGeneralPresenter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class CDlgDevicePPGeneral : public QWidget {
    Q_OBJECT
public:
    CDlgDevicePPGeneral(CDeviceGeneralPresenter* presenter, QWidget* parent);
    QLineEdit* NameEdit() const { return m_Name; }
    QComboBox* DefinitionCombo() const { return m_Definition; }
    QCheckBox* RegionBox() const { return m_Region; }
    QRadioButton* Radio(CDeviceGeneralPresenter::Region region) const { return m_Radios[region]; }
    QLineEdit* IntervalEdit() const { return m_Interval; }
    QComboBox* InterfaceCombo() const { return m_Interface; }

private:
    using P = CDeviceGeneralPresenter;

    // Copies the presenter's state into the widgets, except for the IP, MAC and interval, which
    // the constructor fills once.
    void Refresh();

    CDeviceGeneralPresenter* m_Presenter;
    QLineEdit* m_Name;
    QLineEdit* m_IP;
    QLineEdit* m_MAC;
    QCheckBox* m_Static;
    QComboBox* m_Definition;
    QPlainTextEdit* m_Details;
    QCheckBox* m_Access;
    QComboBox* m_Interface;
    QCheckBox* m_Region;
    // Indexed by Region value, so those values must stay below 5. The slot without a button stays
    // null, and Radio() returns it as such.
    std::array<QRadioButton*, 5> m_Radios{};
    QLineEdit* m_Interval;
};
