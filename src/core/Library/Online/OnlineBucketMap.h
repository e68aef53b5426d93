#pragma once
// The map that numbers online results: 17 buckets chosen by a fixed hash of the
// key, visited in ascending order, the most recently added key first inside a
// bucket. Adding a key already held replaces its value in place. Result number N
// of a service is the N-th entry of this order, so the order must not depend on
// the build or the run.

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <utility>

template <typename Value>
class COnlineBucketMap {
public:
    static constexpr unsigned kBuckets = 17;

    // 32-bit FNV-1a of the key's bytes, modulo the bucket count.
    static unsigned BucketOf(const std::string& key) {
        uint32_t hash = 2166136261u;
        for (unsigned char c : key) {
            hash ^= c;
            hash *= 16777619u;
        }
        return hash % kBuckets;
    }

    void Set(const std::string& key, Value value) {
        auto& bucket = m_Buckets[BucketOf(key)];
        for (auto& entry : bucket) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        bucket.emplace_front(key, std::move(value));
        ++m_Count;
    }

    Value* Find(const std::string& key) {
        for (auto& entry : m_Buckets[BucketOf(key)])
            if (entry.first == key) return &entry.second;
        return nullptr;
    }

    int Count() const { return m_Count; }

    void Clear() {
        for (auto& bucket : m_Buckets) bucket.clear();
        m_Count = 0;
    }

    // Calls f(key, value) in numbering order until it returns true; returns that
    // entry's value, or null.
    template <typename F>
    Value* FindIf(F f) {
        for (auto& bucket : m_Buckets)
            for (auto& entry : bucket)
                if (f(entry.first, entry.second)) return &entry.second;
        return nullptr;
    }

private:
    std::array<std::list<std::pair<std::string, Value>>, kBuckets> m_Buckets;
    int m_Count = 0;
};
