/*
 * Gives a dialog its size limits and carries its placement from one opening to the next.
 * OnInitDialog takes the limits from the finished layout, AutoLoadPlacement restores a placement
 * and remembers its key, and done saves under that key.
 */
#include "desktop/Widgets/MyXTResizeDialog.h"

#include <QApplication>
#include <QLayout>

#include "desktop/Base/WindowPlacement.h"

CMyXTResizeDialog::CMyXTResizeDialog(QWidget* parent, bool resizable) : QDialog(parent), m_Resizable(resizable) {}

void CMyXTResizeDialog::OnInitDialog() {
    setSizeGripEnabled(m_Resizable);
    const QSize initial = sizeHint().expandedTo(minimumSizeHint());
    if (m_Resizable) {
        setMinimumSize(initial);
    } else {
        // No sizing border: the window manager offers no resize either.
        if (layout()) layout()->setSizeConstraint(QLayout::SetFixedSize);
        setFixedSize(initial);
    }
    setWindowIcon(QApplication::windowIcon());
}

bool CMyXTResizeDialog::AutoLoadPlacement(const QString& key, bool rectangleOnly) {
    m_Key = key;
    return LoadPlacement(key, rectangleOnly);
}

bool CMyXTResizeDialog::LoadPlacement(const QString& section, bool rectangleOnly) {
    return WindowPlacement::LoadDialog(*this, section, rectangleOnly);
}

bool CMyXTResizeDialog::SavePlacement(const QString& section) {
    WindowPlacement::SaveDialog(*this, section);
    return true;
}

// QDialog's accept and reject end here as well, so a cancelled dialog also saves its placement. It
// is saved before the base class hides the window; without a key nothing is stored.
void CMyXTResizeDialog::done(int result) {
    if (!m_Key.isEmpty()) SavePlacement(m_Key);
    QDialog::done(result);
}
