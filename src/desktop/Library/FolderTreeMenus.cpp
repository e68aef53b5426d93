/*
 * Maps a menu id to a fixed table of entries, which the caller turns into a menu. The tables are
 * built on the first call and returned by reference, so they stay valid for the rest of the
 * program and must not be changed per folder.
 */
#include "desktop/Library/FolderTreeMenus.h"

#include "desktop/Base/CommandIds.h"

namespace {
MenuEntry Command(unsigned id, unsigned text) { return {MenuEntry::Kind::Command, id, text, {}}; }
// A separator is an entry with default values, so the defaults of MenuEntry must go on meaning
// that.
MenuEntry Separator() { return {}; }

// The popup carries id 0 because it runs no command itself; its children do.
const MenuEntry& AddPopup() {
    static const MenuEntry popup{
        MenuEntry::Kind::Popup,
        0,
        40013,
        {Command(CommandId::kAddDiskFolder, 40014), Command(CommandId::kAddPlaylist, 40015),
         Command(CommandId::kAddDynamicPlaylist, 40016), Command(CommandId::kAddExternalPlaylist, 40017),
         Command(CommandId::kAddFile, 40018), Command(CommandId::kAddOnlineUrl, 40019),
         Command(CommandId::kAddPredefinedPlaylist, 40020)}};
    return popup;
}

}  // namespace

// Only the playlist table has the popup for adding, only the disk table has the update command,
// and the criteria table has no shuffle.
const std::vector<MenuEntry>& CFolderTreeMenus::Entries(unsigned menuId) {
    static const std::vector<MenuEntry> playlist{AddPopup(),
                                                 Separator(),
                                                 Command(CommandId::kAddToDeviceQueue, 61712),
                                                 Command(CommandId::kShuffleFolder, 40041),
                                                 Command(CommandId::kTranscode, 40044),
                                                 Separator(),
                                                 Command(CommandId::kDelete, 40039),
                                                 Command(CommandId::kProperties, 40022)};
    static const std::vector<MenuEntry> disk{Command(CommandId::kAddToDeviceQueue, 61712),
                                             Command(CommandId::kUpdateFolder, 40040),
                                             Command(CommandId::kShuffleFolder, 40041),
                                             Command(CommandId::kTranscode, 40044),
                                             Separator(),
                                             Command(CommandId::kDelete, 40039),
                                             Command(CommandId::kProperties, 40022)};
    static const std::vector<MenuEntry> criteria{
        Command(CommandId::kAddToDeviceQueue, 61712), Command(CommandId::kTranscode, 40044), Separator(),
        Command(CommandId::kDelete, 40039), Command(CommandId::kProperties, 40022)};
    // An unknown id gives this empty table, so callers always get a valid reference.
    static const std::vector<MenuEntry> none;
    switch (menuId) {
        case MenuId::kPlaylistFolderMenu:
            return playlist;
        case MenuId::kDiskFolderMenu:
            return disk;
        case MenuId::kCriteriaFolderMenu:
            return criteria;
        default:
            return none;
    }
}
