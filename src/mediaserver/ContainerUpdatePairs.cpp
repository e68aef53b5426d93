/*
 * Merges two comma-separated lists of id and update value, so that an id occurs once with its
 * latest value.
 */
#include "mediaserver/ContainerUpdatePairs.h"

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Object ids hold no commas; a value of an odd count loses its last word.
Pairs Split(const std::string& value, Pairs pairs = {}) {
    std::vector<std::string> words;
    size_t at = 0;
    // Running while at equals the size keeps an empty last word, so "7," gives "7" and "". An
    // empty value gives no words.
    while (at <= value.size() && !value.empty()) {
        const size_t comma = value.find(',', at);
        words.push_back(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        bool known = false;
        for (auto& pair : pairs) {
            if (pair.first != words[i]) continue;
            pair.second = words[i + 1];
            known = true;
            break;
        }
        if (!known) pairs.emplace_back(words[i], words[i + 1]);
    }
    return pairs;
}

}  // namespace

// The pending pairs come first and keep their places: "1,5,2,7" with "2,8,3,1" gives
// "1,5,2,8,3,1".
std::string CContainerUpdatePairs::Merge(const std::string& pending, const std::string& next) {
    std::string merged;
    for (const auto& [id, update] : Split(next, Split(pending))) {
        if (!merged.empty()) merged += ',';
        merged += id + "," + update;
    }
    return merged;
}
