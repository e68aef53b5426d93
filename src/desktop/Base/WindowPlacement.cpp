/*
 * Converts a window's geometry and shown state to a fixed little-endian record and back. Of reads
 * a live widget and Pack encodes it; Unpack decodes, and ApplyTo or Prepare puts the result on a
 * widget. LoadDialog and SaveDialog join these steps to the profile entry of a dialog.
 */
#include "desktop/Base/WindowPlacement.h"

#include <QWidget>
#include <QtEndian>

#include "desktop/Base/Profile.h"

namespace {
constexpr int kFields = WindowPlacement::kSize / 4;
}

QByteArray WindowPlacement::Pack() const {
    // QRect's right() and bottom() name the last pixel inside, while the record holds the edge
    // just past it. With left 100 and width 800, right() is 899 and 900 is stored; Unpack takes
    // the 1 off again. The four -1 fields are positions that Unpack ignores.
    const qint32 fields[kFields] = {kSize,
                                    flags,
                                    showCommand,
                                    -1,
                                    -1,
                                    -1,
                                    -1,
                                    normal.left(),
                                    normal.top(),
                                    normal.right() + 1,
                                    normal.bottom() + 1};
    QByteArray bytes(kSize, '\0');
    for (int i = 0; i < kFields; ++i) qToLittleEndian<qint32>(fields[i], bytes.data() + 4 * i);
    return bytes;
}

bool WindowPlacement::Unpack(const QByteArray& bytes, WindowPlacement& placement) {
    if (bytes.size() != kSize) return false;
    qint32 fields[kFields];
    for (int i = 0; i < kFields; ++i) fields[i] = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
    // The record must also state its own length. Both checks come before the first write, so a
    // refused value leaves the caller's placement untouched.
    if (fields[0] != kSize) return false;
    placement.flags = fields[1];
    placement.showCommand = fields[2];
    placement.normal = QRect(QPoint(fields[7], fields[8]), QPoint(fields[9] - 1, fields[10] - 1));
    return true;
}

WindowPlacement WindowPlacement::Of(const QWidget& window) {
    WindowPlacement placement;
    // A maximised window that was minimised keeps both flags and comes back maximised.
    placement.showCommand = window.isMaximized() ? kShowMaximized : kShowNormal;
    // The rectangle of the normal state, also while maximised or minimised.
    placement.normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    return placement;
}

void WindowPlacement::ApplyTo(QWidget& window) const {
    // The geometry is set before the state, so that a maximised window has this rectangle to
    // return to.
    if (normal.isValid()) window.setGeometry(normal);
    switch (showCommand) {
        case kHide:
            window.hide();
            break;
        case kShowMaximized:
            window.showMaximized();
            break;
        case kShowMinimized:
            window.showMinimized();
            break;
        default:
            window.showNormal();
            break;
    }
}

void WindowPlacement::Prepare(QWidget& window) const {
    if (normal.isValid()) window.setGeometry(normal);
    // Adds the maximised flag to the state the window already has; other show commands leave that
    // state alone.
    if (showCommand == kShowMaximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

bool WindowPlacement::LoadDialog(QWidget& dialog, const QString& section, bool rectangleOnly) {
    WindowPlacement placement;
    if (!Unpack(tsm::desktop::profile::GetBinary(section, kDialogEntry), placement)) return false;
    // Prepare acts on kShowMaximized alone, so kHide here means that just the rectangle is
    // restored.
    if (rectangleOnly) placement.showCommand = kHide;
    placement.Prepare(dialog);
    return true;
}

void WindowPlacement::SaveDialog(const QWidget& dialog, const QString& section) {
    tsm::desktop::profile::WriteBinary(section, kDialogEntry, Of(dialog).Pack());
}
