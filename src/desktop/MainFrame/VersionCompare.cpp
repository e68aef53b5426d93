/*
 * Decides whether one version text is newer than another. IsNewer settles an empty published text
 * first, brings both texts to one form, then has Fields split each into four numbers and compares
 * those from left to right.
 */
#include "desktop/MainFrame/VersionCompare.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>

namespace {

std::array<uint32_t, 4> Fields(const std::string& version) {
    std::array<uint32_t, 4> fields{};
    size_t start = 0;
    for (uint32_t& field : fields) {
        // A short version stops here with its remaining fields at 0: "1.2" leaves start at 4, past
        // the size of 3, and gives 1, 2, 0, 0.
        if (start > version.size()) break;
        size_t end = version.find('.', start);
        if (end == std::string::npos) end = version.size();
        // The leading digits; a field without any reads as 0, one too large for
        // 32 bits as the largest value rather than wrapping round to a small one.
        uint64_t value = 0;
        for (size_t i = start; i < end && std::isdigit(static_cast<unsigned char>(version[i])); ++i)
            value = std::min<uint64_t>(value * 10 + (version[i] - '0'), std::numeric_limits<uint32_t>::max());
        field = static_cast<uint32_t>(value);
        start = end + 1;
    }
    return fields;
}

std::string Normalised(std::string version) {
    std::replace(version.begin(), version.end(), ',', '.');
    std::transform(version.begin(), version.end(), version.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return version;
}

}  // namespace

bool CVersionCompare::IsNewer(std::string published, std::string current) {
    if (published.empty()) return false;
    published = Normalised(std::move(published));
    current = Normalised(std::move(current));
    if (published == current) return false;
    return Fields(published) > Fields(current);
}
