#include "platform/runtime/StringPool.h"

#include <utility>

namespace tsm::str {

namespace {

// Room for a large text in 64 KiB steps: the buffers come in a few sizes, so one
// freed serves the next answer whole.
void ReserveInSteps(std::string& text, std::size_t size) {
    constexpr std::size_t kStep = 64 * 1024;
    if (size > kStep / 2) size = (size + kStep - 1) / kStep * kStep;
    text.reserve(size);
}

}  // namespace

StringPool& StringPool::Shared() {
    static StringPool pool;
    return pool;
}

std::string StringPool::Take(std::size_t size) {
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (!m_Kept.empty()) {
            // The largest first: it is the likeliest to hold the answer without growing.
            auto largest = m_Kept.begin();
            for (auto kept = m_Kept.begin(); kept != m_Kept.end(); ++kept)
                if (kept->capacity() > largest->capacity()) largest = kept;
            text = std::move(*largest);
            m_Kept.erase(largest);
        }
    }
    text.clear();
    ReserveInSteps(text, size);
    return text;
}

void StringPool::Give(std::string&& text) {
    if (text.capacity() < kSmallest) return;
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Kept.size() < kMostKept) m_Kept.push_back(std::move(text));
}

void StringPool::Clear() {
    std::vector<std::string> kept;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        kept.swap(m_Kept);
    }
}

std::size_t StringPool::Kept() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Kept.size();
}

}  // namespace tsm::str
