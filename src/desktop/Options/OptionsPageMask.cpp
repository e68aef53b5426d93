/*
 * Maps page bits to pages and pages to captions by scanning one table, whose row order decides the
 * result.
 */
#include "desktop/Options/OptionsPageMask.h"

namespace tsm::options {
namespace {
struct PageBit {
    unsigned bit;
    OptionsPage page;
    const char* caption;
};
// The sheet's page order; the navigator's items follow it.
constexpr PageBit kPages[] = {
    {0x1, OptionsPage::General, "General"},
    {0x2, OptionsPage::Server, "Server"},
    {0x4, OptionsPage::UpdateFolders, "Update Folders"},
    {0x10, OptionsPage::Transcoding, "Transcoding"},
    {0x20, OptionsPage::FileLocations, "File Locations"},
    {0x40, OptionsPage::Advanced, "Advanced"},
    {0x100, OptionsPage::Defaults, "Defaults"},
    {0x200, OptionsPage::Parental, "Parental Ratings"},
};
}  // namespace

// Mask 0x140 gives Advanced, then Defaults; a mask of 0 or one with only unnamed bits gives an
// empty list.
std::vector<OptionsPage> OptionsPagesOf(unsigned mask) {
    std::vector<OptionsPage> pages;
    for (const PageBit& entry : kPages)
        if (mask & entry.bit) pages.push_back(entry.page);
    return pages;
}

std::string OptionsPageCaption(OptionsPage page) {
    for (const PageBit& entry : kPages)
        if (entry.page == page) return entry.caption;
    // Reached only for a page without a row in the table.
    return {};
}

}  // namespace tsm::options
