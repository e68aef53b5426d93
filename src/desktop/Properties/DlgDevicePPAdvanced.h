#pragma once
// The Advanced tab of the device dialog: the widgets of CDeviceAdvancedPresenter.
#include <QWidget>

#include "desktop/Properties/DeviceAdvancedPresenter.h"

class QCheckBox;

class CDlgDevicePPAdvanced : public QWidget {
    Q_OBJECT
public:
    CDlgDevicePPAdvanced(CDeviceAdvancedPresenter* presenter, QWidget* parent);
    QCheckBox* CapitalizeBox() const { return m_Capitalize; }

private:
    QCheckBox* m_NoExtensions;
    QCheckBox* m_Capitalize;
};
