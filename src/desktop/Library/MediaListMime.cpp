/*
 * Writes folder ids first, then file ids, each in the order given, into new MIME data that the
 * caller owns.
 */
#include "desktop/Library/MediaListMime.h"

QMimeData* CMediaListMime::Make(const std::vector<long long>& folders, const std::vector<long long>& files) {
    QByteArray lines;
    for (long long id : folders) lines += "folder " + QByteArray::number(id) + "\n";
    for (long long id : files) lines += "file " + QByteArray::number(id) + "\n";
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kFormat), lines);
    return data;
}
