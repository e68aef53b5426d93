#include "desktop/Dialogs/MetadataTypeEntries.h"

#include "desktop/Base/Msg.h"

std::vector<std::pair<std::string, int>> CMetadataTypeEntries::Entries() {
    constexpr unsigned kSelectTypeText = 61800;
    std::vector<std::pair<std::string, int>> entries{{CMsg(kSelectTypeText).Text(), 0}};
    // The string ids of the kinds' names, in the order of kKinds.
    constexpr std::array<unsigned, 6> names{315, 314, 313, 316, 317, 318};
    for (size_t i = 0; i < kKinds.size(); ++i) entries.emplace_back(CMsg(names[i]).Text(), kKinds[i]);
    return entries;
}
