/*
 * Keeps integers, strings and byte arrays in the user's settings under "section/entry" keys. Each
 * call works on its own temporary QSettings object, so callers hold no handle and need no opening
 * or closing step.
 */
#include "desktop/Base/Profile.h"

#include <QSettings>

namespace tsm::desktop::profile {

namespace {
// QSettings reads the slash as a group separator, which is what lets RemoveSection delete all
// entries of a section by its name.
QString Key(const QString& section, const QString& entry) { return section + "/" + entry; }
QSettings Settings() { return QSettings("Quendral", "Tesmarin Media"); }
}  // namespace

int GetInt(const QString& section, const QString& entry, int defaultValue) {
    // A stored value that is no integer, such as "abc", clears ok, so the caller gets its default
    // instead of 0.
    bool ok = false;
    const int value = Settings().value(Key(section, entry), defaultValue).toInt(&ok);
    return ok ? value : defaultValue;
}

void WriteInt(const QString& section, const QString& entry, int value) {
    Settings().setValue(Key(section, entry), value);
}

QString GetString(const QString& section, const QString& entry, const QString& defaultValue) {
    return Settings().value(Key(section, entry), defaultValue).toString();
}

void WriteString(const QString& section, const QString& entry, const QString& value) {
    Settings().setValue(Key(section, entry), value);
}

// A missing entry gives an empty array, the same as a stored empty one.
QByteArray GetBinary(const QString& section, const QString& entry) {
    return Settings().value(Key(section, entry)).toByteArray();
}

void WriteBinary(const QString& section, const QString& entry, const QByteArray& value) {
    Settings().setValue(Key(section, entry), value);
}

// The section must not be empty: QSettings takes an empty key as the whole current group, here
// every setting.
void RemoveSection(const QString& section) { Settings().remove(section); }

}  // namespace tsm::desktop::profile
