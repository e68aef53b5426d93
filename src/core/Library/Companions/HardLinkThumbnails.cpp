/*
 * Lets the hard links of one file share a thumbnail. KeyOf recognises such a file by its stat
 * data, Keep stores the bytes with the number of links still to come, and Take hands out copies
 * until that number is used up. Map, byte total and order counter change only under m_Lock, and
 * m_Bytes must equal the sum of the stored sizes.
 */
#include "core/Library/Companions/HardLinkThumbnails.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

std::optional<CHardLinkThumbnails::Key> CHardLinkThumbnails::KeyOf(const std::string& path, int kind,
                                                                   long long duration, int position, int streamIndex,
                                                                   bool blank, int& otherLinks) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 2) return std::nullopt;
    // Three links give 2 others; the cap keeps the count within an int.
    otherLinks = static_cast<int>(std::min<nlink_t>(info.st_nlink - 1, 1 << 20));
    const long long modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return Key{info.st_dev, info.st_ino, info.st_size, modifiedNs, kind, position, streamIndex, duration, blank};
}

bool CHardLinkThumbnails::Take(const Key& key, CThumbnailBytes& thumbnail) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto found = m_Kept.find(key);
    if (found == m_Kept.end()) return false;
    const std::vector<unsigned char>& bytes = found->second.bytes;
    thumbnail.data = std::make_unique<unsigned char[]>(bytes.size());
    std::memcpy(thumbnail.data.get(), bytes.data(), bytes.size());
    thumbnail.length = static_cast<unsigned>(bytes.size());
    // With 2 uses, the first Take leaves 1 and the second erases the entry.
    if (--found->second.usesLeft <= 0) {
        m_Bytes -= bytes.size();
        m_Kept.erase(found);
    }
    return true;
}

void CHardLinkThumbnails::Keep(const Key& key, const CThumbnailBytes& thumbnail, int otherLinks) {
    if (!thumbnail.data || thumbnail.length == 0 || thumbnail.length > kMaxBytes || otherLinks < 1) return;
    std::lock_guard<std::mutex> guard(m_Lock);
    Entry& entry = m_Kept[key];
    // Two links may have run at once and kept the same key: the old size is taken off before the
    // bytes are replaced. A new entry takes off 0.
    m_Bytes -= entry.bytes.size();
    entry.bytes.assign(thumbnail.data.get(), thumbnail.data.get() + thumbnail.length);
    entry.usesLeft = otherLinks;
    entry.order = ++m_Next;
    m_Bytes += entry.bytes.size();
    while (m_Bytes > kMaxBytes) DropOldest();
}

// The caller holds m_Lock and the map is not empty, as m_Bytes is above the limit.
void CHardLinkThumbnails::DropOldest() {
    auto oldest = std::min_element(m_Kept.begin(), m_Kept.end(),
                                   [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    m_Bytes -= oldest->second.bytes.size();
    m_Kept.erase(oldest);
}
