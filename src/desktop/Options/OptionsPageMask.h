#pragma once
// Which pages an options sheet holds: the opener's mask names them by bit, and
// they always come in one fixed order whatever the bits' order; bits that name
// no page are ignored.
#include <string>
#include <vector>

namespace tsm::options {

enum class OptionsPage { General, Server, UpdateFolders, Transcoding, FileLocations, Advanced, Defaults, Parental };

// The mask of Tools > Options: every page.
constexpr unsigned kAllOptionsPages = 0x377;

std::vector<OptionsPage> OptionsPagesOf(unsigned mask);
std::string OptionsPageCaption(OptionsPage page);

}  // namespace tsm::options
