/*
 * Holds the controls of one settings page and a pointer to the presenter passed to the
 * constructor. Getters expose the rating and block controls to callers, while the controls named
 * Alt stay private to the class.
 */
#pragma once
// The Access Control tab of the device dialog: the widgets of CDeviceAccessPresenter.
#include <QWidget>

#include "desktop/Properties/DeviceAccessPresenter.h"

// The class stores these widgets as pointers only, so forward declarations are enough here and the
// Qt widget headers stay out.
class QCheckBox;
class QComboBox;
class QTimeEdit;

class CDlgDevicePPParental : public QWidget {
    Q_OBJECT
public:
    CDlgDevicePPParental(CDeviceAccessPresenter* presenter, QWidget* parent);
    QCheckBox* RatingBox() const { return m_RatingBox; }
    QComboBox* RatingCombo() const { return m_Rating; }
    QCheckBox* BlockBox() const { return m_BlockBox; }
    QTimeEdit* BlockStart() const { return m_BlockStart; }
    QTimeEdit* BlockEnd() const { return m_BlockEnd; }

private:
    using P = CDeviceAccessPresenter;

    void Refresh();
    QTimeEdit* MakePicker();

    CDeviceAccessPresenter* m_Presenter;
    QCheckBox* m_RatingBox;
    QComboBox* m_Rating;
    QCheckBox* m_AltBox;
    QTimeEdit* m_AltStart;
    QTimeEdit* m_AltEnd;
    QComboBox* m_AltRating;
    QCheckBox* m_BlockBox;
    QTimeEdit* m_BlockStart;
    QTimeEdit* m_BlockEnd;
};
