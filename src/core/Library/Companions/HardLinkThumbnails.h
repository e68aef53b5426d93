#pragma once
// Thumbnails the ffmpeg program made from a file that has further hard links,
// kept until each other link has taken its copy. The links are one file, so the
// run made for the next link would give the same bytes: a library of links (or a
// folder of links beside the originals) then runs the program once per file
// instead of once per link. Bounded in memory: the oldest go first.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/Library/Intake/IntakeSteps.h"

class CHardLinkThumbnails {
public:
    static constexpr size_t kMaxBytes = 16u << 20;

    // What makes two runs give the same thumbnail: the file itself (device, inode,
    // size, modification time) and what the run was asked for.
    struct Key {
        dev_t device;
        ino_t inode;
        off_t size;
        long long modifiedNs;
        int kind, position, streamIndex;
        long long duration;
        bool blank;
        bool operator<(const Key& other) const {
            return std::tie(device, inode, size, modifiedNs, kind, position, streamIndex, duration, blank) <
                   std::tie(other.device, other.inode, other.size, other.modifiedNs, other.kind, other.position,
                            other.streamIndex, other.duration, other.blank);
        }
    };

    // The run's key when the file has other links, with how many; none otherwise.
    static std::optional<Key> KeyOf(const std::string& path, int kind, long long duration, int position,
                                    int streamIndex, bool blank, int& otherLinks);

    // A copy of a kept thumbnail; the last link to take it drops it.
    bool Take(const Key& key, CThumbnailBytes& thumbnail);
    void Keep(const Key& key, const CThumbnailBytes& thumbnail, int otherLinks);

private:
    struct Entry {
        std::vector<unsigned char> bytes;
        int usesLeft;
        uint64_t order;
    };
    void DropOldest();

    std::mutex m_Lock;
    std::map<Key, Entry> m_Kept;
    size_t m_Bytes = 0;
    uint64_t m_Next = 0;
};
