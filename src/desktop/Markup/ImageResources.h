#pragma once
// The program's own pictures: the generic pictures of the lists by their
// resource ids (a file, each kind of folder, an external playlist, an online
// address, a device) and the small pictures the markup names as "res://NAME".
// They are drawn once on first use, so the program ships no image files.

#include <QImage>
#include <QString>

class CImageResources {
public:
    // A generic or stock picture by id, scaled down to fit `size` (0: as drawn);
    // a null image for an unknown id.
    static QImage Picture(long long id, int size);
    // The id of the generic picture of a library item's kind and folder subtype.
    static long long GenericPictureID(int kind, int subtype);
    // A picture of the markup by name ("IDB_PNG_STOP_16"), any case; null when unknown.
    static QImage Named(const QString& name);
};
