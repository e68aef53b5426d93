/*
 * A line edit that claims Delete and Escape before window shortcuts can, then treats Escape as a
 * request to empty itself.
 */
#include "desktop/MainFrame/QuickFilterEdit.h"

#include <QKeyEvent>

#include "desktop/Base/MenuResources.h"
#include "desktop/Base/Msg.h"

CQuickFilterEdit::CQuickFilterEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName("QuickFilter");
    setPlaceholderText(QString::fromStdString(CMsg(MenuResources::kQuickFilterHint).Text()));
    setFixedWidth(120);
    setClearButtonEnabled(true);
}

bool CQuickFilterEdit::event(QEvent* event) {
    // Qt asks this before firing a shortcut; accepting makes the key arrive as an ordinary key
    // press in keyPressEvent instead.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CQuickFilterEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
