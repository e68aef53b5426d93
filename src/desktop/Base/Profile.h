#pragma once
// The user's settings of the desktop program: QSettings("Quendral", "Tesmarin
// Media"), one group per section ("Settings", one per dialog key ...).

#include <QByteArray>
#include <QString>

namespace tsm::desktop::profile {

int GetInt(const QString& section, const QString& entry, int defaultValue);
void WriteInt(const QString& section, const QString& entry, int value);
QString GetString(const QString& section, const QString& entry, const QString& defaultValue);
void WriteString(const QString& section, const QString& entry, const QString& value);
QByteArray GetBinary(const QString& section, const QString& entry);
void WriteBinary(const QString& section, const QString& entry, const QByteArray& value);
// Deletes a section with everything in it.
void RemoveSection(const QString& section);

}  // namespace tsm::desktop::profile
