#pragma once
// The media list's captions drawn once: each merged range of a row as a picture
// of its cell, on the background it is shown on, kept for the repaints that
// follow (a scroll repaints a row cut by the list's edge again, and each cell of a
// range draws the whole range clipped to itself). Kept by row, column, size,
// unfolded streams, viewer offset and colours, a few screens of rows at most; the
// least recently used go first, and a picture of the size needed is drawn over
// again rather than freed and allocated anew (memory touched for the first time
// costs more than drawing the caption).

#include <QHash>
#include <QPixmap>
#include <QRgb>
#include <list>

class CMediaListRangeCache {
public:
    struct Key {
        int row = 0;
        int column = 0;
        int width = 0;
        int height = 0;
        int viewerOffset = 0;
        bool streams = false;
        QRgb background = 0;
        QRgb text = 0;
        qreal pixelRatio = 1;
        bool operator==(const Key&) const = default;
    };

    explicit CMediaListRangeCache(qsizetype maxBytes);
    // The kept picture, now the most recently used; null when there is none.
    const QPixmap* Find(const Key& key);
    // A picture at least the key's size (device pixels: times `pixelRatio`) kept
    // under the key, to be drawn into; its old content is undefined. Its part of
    // the key's size, from its top left corner, is what shows.
    QPixmap& Make(const Key& key);
    // The device pixels of a picture that show.
    static QSize Shown(const Key& key);
    // Rows first..last changed: their pictures are drawn again.
    void ForgetRows(int first, int last);
    void Clear();

private:
    // The row of a picture no longer shown, kept to be drawn over.
    static constexpr int kForgotten = -1;
    struct Entry {
        Key key;
        QPixmap picture;
    };
    static QSize Allocated(const Key& key);
    static qsizetype Bytes(const QPixmap& picture) {
        return static_cast<qsizetype>(picture.width()) * picture.height() * 4;
    }

    std::list<Entry> m_Entries;  // most recently used first
    QHash<Key, std::list<Entry>::iterator> m_Index;
    qsizetype m_Bytes = 0;
    qsizetype m_MaxBytes;
};

size_t qHash(const CMediaListRangeCache::Key& key, size_t seed = 0);
