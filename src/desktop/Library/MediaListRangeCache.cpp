#include "desktop/Library/MediaListRangeCache.h"

#include <QHashFunctions>
#include <cmath>
#include <limits>

namespace {
// Pictures are made this many pixels wider at a time, so that a range whose column
// was widened or narrowed a little is drawn into a picture that was there.
constexpr int kWidthStep = 64;
}  // namespace

CMediaListRangeCache::CMediaListRangeCache(qsizetype maxBytes) : m_MaxBytes(maxBytes) {}

QSize CMediaListRangeCache::Shown(const Key& key) {
    return {static_cast<int>(std::ceil(key.width * key.pixelRatio)),
            static_cast<int>(std::ceil(key.height * key.pixelRatio))};
}

QSize CMediaListRangeCache::Allocated(const Key& key) {
    const QSize shown = Shown(key);
    return {(shown.width() + kWidthStep - 1) / kWidthStep * kWidthStep, shown.height()};
}

const QPixmap* CMediaListRangeCache::Find(const Key& key) {
    const auto found = m_Index.constFind(key);
    if (found == m_Index.cend()) return nullptr;
    m_Entries.splice(m_Entries.begin(), m_Entries, found.value());
    return &m_Entries.front().picture;
}

QPixmap& CMediaListRangeCache::Make(const Key& key) {
    const QSize pixels = Allocated(key);
    if (const auto found = m_Index.constFind(key); found != m_Index.cend()) {
        m_Bytes -= Bytes(found.value()->picture);
        m_Entries.erase(found.value());
        m_Index.erase(found);
    }
    const qsizetype needed = static_cast<qsizetype>(pixels.width()) * pixels.height() * 4;
    QPixmap picture;
    // A forgotten picture of the size needed is drawn over first.
    for (auto it = m_Entries.rbegin(); it != m_Entries.rend() && it->key.row == kForgotten; ++it) {
        if (it->picture.size() != pixels) continue;
        picture = std::move(it->picture);
        m_Bytes -= needed;
        m_Entries.erase(std::next(it).base());
        break;
    }
    // The least recently used make room; the first of the size needed is drawn over.
    while (!m_Entries.empty() && m_Bytes + needed > m_MaxBytes) {
        Entry& oldest = m_Entries.back();
        m_Bytes -= Bytes(oldest.picture);
        m_Index.remove(oldest.key);
        if (picture.isNull() && oldest.picture.size() == pixels) picture = std::move(oldest.picture);
        m_Entries.pop_back();
    }
    if (picture.isNull()) picture = QPixmap(pixels);
    picture.setDevicePixelRatio(key.pixelRatio);
    m_Entries.push_front({key, std::move(picture)});
    m_Index.insert(key, m_Entries.begin());
    m_Bytes += needed;
    return m_Entries.front().picture;
}

void CMediaListRangeCache::ForgetRows(int first, int last) {
    // Pictures forgotten stay as the first to be drawn over.
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        const auto next = std::next(it);
        if (it->key.row >= first && it->key.row <= last) {
            m_Index.remove(it->key);
            it->key.row = kForgotten;
            m_Entries.splice(m_Entries.end(), m_Entries, it);
        }
        it = next;
        if (it != m_Entries.end() && it->key.row == kForgotten) break;
    }
}

void CMediaListRangeCache::Clear() { ForgetRows(0, std::numeric_limits<int>::max()); }

size_t qHash(const CMediaListRangeCache::Key& key, size_t seed) {
    return qHashMulti(seed, key.row, key.column, key.width, key.height, key.viewerOffset, key.streams, key.background,
                      key.text, key.pixelRatio);
}
