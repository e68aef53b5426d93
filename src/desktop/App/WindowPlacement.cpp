/*
 * Turns a window's placement into a fixed block of little-endian 32-bit fields and back, and reads
 * it from or applies it to a widget.
 */
#include "desktop/App/WindowPlacement.h"

#include <QWidget>
#include <QtEndian>

namespace {
constexpr int kFields = WindowPlacement::kSize / 4;
}

QByteArray WindowPlacement::Pack() const {
    // QRect's right and bottom are inclusive, the stored edges exclusive: left 100 with width 800
    // gives right() 899, stored as 900. Unpack takes the 1 off again.
    const qint32 fields[kFields] = {kSize, flags, showCommand, -1, -1, -1, -1,
                                    normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
    QByteArray bytes(kSize, '\0');
    for (int i = 0; i < kFields; ++i) qToLittleEndian<qint32>(fields[i], bytes.data() + 4 * i);
    return bytes;
}

bool WindowPlacement::Unpack(const QByteArray& bytes, WindowPlacement& placement) {
    if (bytes.size() != kSize) return false;
    qint32 fields[kFields];
    for (int i = 0; i < kFields; ++i) fields[i] = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
    // Both size checks come before the first assignment, so rejected bytes leave the caller's
    // placement unchanged.
    if (fields[0] != kSize) return false;
    placement.flags = fields[1];
    placement.showCommand = fields[2];
    placement.normal = QRect(QPoint(fields[7], fields[8]), QPoint(fields[9] - 1, fields[10] - 1));
    return true;
}

WindowPlacement WindowPlacement::Of(const QWidget& window) {
    WindowPlacement placement;
    placement.showCommand = window.isMaximized() ? kShowMaximized : window.isMinimized() ? kShowMinimized : kShowNormal;
    // The rectangle of the normal state, also while maximised or minimised.
    placement.normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    return placement;
}

void WindowPlacement::ApplyTo(QWidget& window) const {
    // Set before the state, so a maximised window has this rectangle to return to.
    if (normal.isValid()) window.setGeometry(normal);
    switch (showCommand) {
        case kHide: window.hide(); break;
        case kShowMaximized: window.showMaximized(); break;
        case kShowMinimized: window.showMinimized(); break;
        // Unpack accepts any command number; unknown ones show the window normally.
        default: window.showNormal(); break;
    }
}
