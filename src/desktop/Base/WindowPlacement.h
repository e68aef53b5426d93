#pragma once
// A window's placement as the program stores it: 44 bytes, little-endian 32-bit
// fields in this order: length (44), flags, show command, minimised position (x,
// y), maximised position (x, y), normal rectangle (left, top, right, bottom).

#include <QByteArray>
#include <QRect>

class QString;
class QWidget;

struct WindowPlacement {
    static constexpr int kSize = 44;
    static constexpr int kHide = 0;
    static constexpr int kShowNormal = 1;
    static constexpr int kShowMinimized = 2;
    static constexpr int kShowMaximized = 3;

    int flags = 0;
    int showCommand = kShowNormal;
    QRect normal;

    QByteArray Pack() const;
    // False for any value that is not exactly 44 bytes with its own length.
    static bool Unpack(const QByteArray& bytes, WindowPlacement& placement);

    // A minimised window is kept as shown normally: the program never opens minimised.
    static WindowPlacement Of(const QWidget& window);
    // Sets the normal geometry and the shown state (kHide leaves the window hidden).
    void ApplyTo(QWidget& window) const;
    // Sets the normal geometry and the state the window opens in, without showing it:
    // a dialog shown before its exec() would not be modal.
    void Prepare(QWidget& window) const;

    // A dialog's placement, kept as "Tesmarin_WindowPlacement" in a settings group of its own.
    static constexpr const char* kDialogEntry = "Tesmarin_WindowPlacement";
    // Only a value of exactly 44 bytes is applied; any other leaves the dialog as it is.
    static bool LoadDialog(QWidget& dialog, const QString& section, bool rectangleOnly);
    static void SaveDialog(const QWidget& dialog, const QString& section);
};
