/*
 * Gives dialogs a fixed or resizable frame and remembers their placement. AutoLoadPlacement keeps
 * the key it loads from, and done() saves under that key when the dialog closes.
 */
#include "desktop/App/MyXTResizeDialog.h"

#include <QApplication>
#include <QLayout>

#include "desktop/App/Profile.h"
#include "desktop/App/WindowPlacement.h"

CMyXTResizeDialog::CMyXTResizeDialog(QWidget* parent, bool resizable) : QDialog(parent), m_Resizable(resizable) {}

void CMyXTResizeDialog::OnInitDialog() {
    setSizeGripEnabled(m_Resizable);
    const QSize initial = sizeHint().expandedTo(minimumSizeHint());
    if (m_Resizable) {
        setMinimumSize(initial);
    } else {
        // No sizing border: the window manager offers no resize either.
        if (layout()) layout()->setSizeConstraint(QLayout::SetFixedSize);
        // The layout's constraint alone would not cover a dialog without a layout, so the size is
        // fixed here as well.
        setFixedSize(initial);
    }
    setWindowIcon(QApplication::windowIcon());
}

bool CMyXTResizeDialog::AutoLoadPlacement(const QString& key, bool rectangleOnly) {
    // Kept even if nothing can be loaded, so that the first close already saves a placement.
    m_Key = key;
    return LoadPlacement(key, rectangleOnly);
}

bool CMyXTResizeDialog::LoadPlacement(const QString& section, bool rectangleOnly) {
    WindowPlacement placement;
    if (!WindowPlacement::Unpack(tsm::desktop::profile::GetBinary(section, kPlacementEntry), placement)) return false;
    // Drops the saved window state, such as maximized, and leads into the branch below that sets
    // the rectangle alone.
    if (rectangleOnly) placement.showCommand = WindowPlacement::kHide;
    if (placement.showCommand == WindowPlacement::kHide) {
        setGeometry(placement.normal);
        return true;
    }
    placement.ApplyTo(*this);
    return true;
}

bool CMyXTResizeDialog::SavePlacement(const QString& section) {
    tsm::desktop::profile::WriteBinary(section, kPlacementEntry, WindowPlacement::Of(*this).Pack());
    return true;
}

void CMyXTResizeDialog::done(int result) {
    // QDialog's accept() and reject() both end in done(), so either way of closing saves. It
    // happens before the base call hides the dialog.
    if (!m_Key.isEmpty()) SavePlacement(m_Key);
    QDialog::done(result);
}
