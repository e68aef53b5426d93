/*
 * Numbers message names through a locked map and forwards posts to one replaceable handler; the
 * two halves share no state.
 */
#include "common/RegisteredMessages.h"

#include <atomic>
#include <map>
#include <mutex>

namespace tsm::msg {

namespace {
std::atomic<PostHandler> s_PostHandler{nullptr};
}

unsigned RegisterMessage(const std::string& name) {
    // Function-local, so it exists whichever translation unit registers first.
    static std::mutex lock;
    static std::map<std::string, unsigned> numbers;
    std::lock_guard<std::mutex> guard(lock);
    auto found = numbers.find(name);
    if (found != numbers.end()) return found->second;
    // Entries are never erased, so the map's size gives the next unused number: the third new name
    // gets 0xC002.
    unsigned number = 0xC000u + static_cast<unsigned>(numbers.size());
    numbers.emplace(name, number);
    return number;
}

void SetPostHandler(PostHandler handler) { s_PostHandler.store(handler); }

void PostToWindow(void* window, unsigned message) {
    // Loaded once, so a concurrent SetPostHandler cannot turn it null between the check and the
    // call.
    PostHandler handler = s_PostHandler.load();
    if (window && handler) handler(window, message);
}

}  // namespace tsm::msg
