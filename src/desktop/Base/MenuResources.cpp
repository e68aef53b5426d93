/*
 * Holds the program's menus, main toolbar and keyboard shortcuts as tables of command ids and
 * caption numbers. Small builder functions make the entries, and groups that two menus share are
 * functions too, so both menus get the same entries in the same order. Each table is built on the
 * first call that needs it and then handed out by const reference for the rest of the run. The
 * entries hold caption numbers instead of words, so the tables need no rebuilding when the
 * language changes.
 */
#include "desktop/Base/MenuResources.h"

#include "desktop/Base/CommandIds.h"

namespace {

// Both parameters are unsigned, so swapped arguments would compile without a warning: the command
// id comes first, the caption number second.
MenuEntry Command(unsigned id, unsigned text) { return {MenuEntry::Kind::Command, id, text, {}}; }
// A default-made entry stands for the dividing line, so the default values of MenuEntry must go on
// meaning a separator.
MenuEntry Separator() { return {}; }
// A popup carries no command of its own, hence the id 0. Its items may be popups again, which is
// how the menus nest to any depth.
MenuEntry Popup(unsigned text, std::vector<MenuEntry> items) {
    return {MenuEntry::Kind::Popup, 0, text, std::move(items)};
}
// A placeholder a list control replaces with its generated entries.
MenuEntry List(unsigned id, unsigned text) { return {MenuEntry::Kind::List, id, text, {}}; }

// The popups the Actions menu and the list's context menu share.
MenuEntry RankingPopup() {
    // The captions run with the rankings: ranking n has caption 40024 + n, so ranking 7 shows
    // 40031. "No ranking" takes 40024 itself and is set apart by the line.
    return Popup(40023, {
                            Command(CommandId::kNoRanking, 40024),
                            Separator(),
                            Command(CommandId::kRanking1, 40025),
                            Command(CommandId::kRanking2, 40026),
                            Command(CommandId::kRanking3, 40027),
                            Command(CommandId::kRanking4, 40028),
                            Command(CommandId::kRanking5, 40029),
                            Command(CommandId::kRanking6, 40030),
                            Command(CommandId::kRanking7, 40031),
                            Command(CommandId::kRanking8, 40032),
                            Command(CommandId::kRanking9, 40033),
                            Command(CommandId::kRanking10, 40034),
                        });
}
// The placeholder's position counts: the generated ratings appear below the fixed "no rating"
// command and the line. The placeholder repeats the popup's own caption number, 40035.
MenuEntry RatingPopup() {
    return Popup(40035, {
                            Command(CommandId::kNoRating, 40036),
                            Separator(),
                            List(CommandId::kRatingList, 40035),
                        });
}
// Nothing here is fixed, so the popup's content is entirely the generated list. PlayToMenu offers
// the same list without the popup around it.
MenuEntry PlayToPopup() { return Popup(40043, {List(CommandId::kRendererList, 40043)}); }
// Enabling and disabling are two separate commands, so the table needs no checked state and the
// entries stay the same whichever setting is in force.
MenuEntry SubtitlesPopup() {
    return Popup(40045, {
                            Command(CommandId::kEnableBurnedInSubtitles, 40046),
                            Command(CommandId::kDisableBurnedInSubtitles, 40047),
                        });
}
// The subtitles command borrows caption 40045 from the title of the subtitles popup. A change to
// that text therefore shows in both places, in the Actions menu and in the list's context menu.
MenuEntry ReloadPopup() {
    return Popup(40049, {
                            Command(CommandId::kReloadThumbnail, 40050),
                            Command(CommandId::kReloadMetadata, 40051),
                            Command(CommandId::kReloadSubtitles, 40045),
                            Command(CommandId::kReloadOnlineThumbnail, 40052),
                            Command(CommandId::kReloadOnlineMetadata, 40053),
                        });
}
// Returned as a plain list and not as a popup, so that the commands stand directly in the menu
// that joins them in. Both menus put this group last, which is why it has no separator at its end.
std::vector<MenuEntry> DiskCommands() {
    return {Command(CommandId::kOpenContainingFolder, 40054), Command(CommandId::kMoveToDiskFolder, 40055),
            Command(CommandId::kCopyToDiskFolder, 40056), Command(CommandId::kRenameOnDisk, 40057)};
}
// Ranking, rating, the play counts and Delete, as both menus group them.
std::vector<MenuEntry> RatingsAndDelete() {
    // The group closes with its own separator. The part joined after it must therefore start with
    // a command or a popup, or two lines would stand together.
    return {RankingPopup(),
            RatingPopup(),
            Command(CommandId::kResetPlayCount, 40037),
            Command(CommandId::kIncreasePlayCount, 40038),
            Separator(),
            Command(CommandId::kDelete, 40039),
            Separator()};
}
// A braced list of entries cannot take in the result of a function that returns several, so menus
// with shared groups are put together from parts. The list's context menu, for example, joins 3 +
// 7 + 9 + 4 entries into 23, a popup counting as one. Elements of an initializer list are const,
// so the entries are copied; this happens once for each menu.
std::vector<MenuEntry> Joined(std::initializer_list<std::vector<MenuEntry>> parts) {
    std::vector<MenuEntry> joined;
    for (const std::vector<MenuEntry>& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

}  // namespace

// The order of the top-level popups is more than looks, because AddMenu finds the Add popup by its
// index, kAddPopup. It stands third, at index 2 counted from zero, so a popup put in or moved
// before it needs that constant changed as well.
const std::vector<MenuEntry>& MenuResources::MainMenu() {
    // A static local is built once, even when several threads make the first call. Some captions
    // serve two commands: 40065 names both the refresh of the devices and that of the renderers,
    // and only the ids tell them apart. Since the result is const, a control that swaps a List
    // placeholder for real entries has to do so in its own copy.
    static const std::vector<MenuEntry> menu{
        Popup(40000,
              {
                  Popup(40001,
                        {
                            Command(CommandId::kGoBack, 40002),
                            Command(CommandId::kGoUp, 40003),
                        }),
                  Separator(),
                  Command(CommandId::kFileExit, 40004),
              }),
        Popup(40005,
              {
                  Command(CommandId::kRefresh, 40006),
                  Separator(),
                  Command(CommandId::kShowDescriptions, 40007),
                  Separator(),
                  Command(CommandId::kShowStatus, 40008),
                  Command(CommandId::kShowDevices, 40009),
                  Command(CommandId::kShowRemotePlayer, 40010),
                  Command(CommandId::kShowStatusBar, 40011),
                  Separator(),
                  Popup(40012,
                        {
                            List(CommandId::kLanguageList, 40012),
                        }),
              }),
        Popup(40013,
              {
                  Command(CommandId::kAddDiskFolder, 40014),
                  Command(CommandId::kAddPlaylist, 40015),
                  Command(CommandId::kAddDynamicPlaylist, 40016),
                  Command(CommandId::kAddExternalPlaylist, 40017),
                  Command(CommandId::kAddFile, 40018),
                  Command(CommandId::kAddOnlineUrl, 40019),
                  Command(CommandId::kAddPredefinedPlaylist, 40020),
              }),
        Popup(40021, Joined({{
                                 Command(CommandId::kProperties, 40022),
                                 Separator(),
                             },
                             RatingsAndDelete(),
                             {
                                 Command(CommandId::kUpdateFolder, 40040),
                                 Command(CommandId::kShuffleFolder, 40041),
                                 Separator(),
                                 Command(CommandId::kPlayLocally, 40042),
                                 PlayToPopup(),
                                 Separator(),
                                 Command(CommandId::kTranscode, 40044),
                                 SubtitlesPopup(),
                                 Command(CommandId::kClearTranscodingQueue, 40048),
                                 Separator(),
                                 ReloadPopup(),
                                 Separator(),
                             },
                             DiskCommands()})),
        Popup(40058,
              {
                  Command(CommandId::kStartServer, 40059),
                  Command(CommandId::kStopServer, 40060),
              }),
        Popup(40061,
              {
                  Command(CommandId::kEditDevice, 40062),
                  Command(CommandId::kDeleteDevice, 40063),
                  Command(CommandId::kDeleteAllDevices, 40064),
                  Separator(),
                  Command(CommandId::kRefreshDevices, 40065),
                  Separator(),
                  Command(CommandId::kDeleteTranscodedFiles, 40066),
              }),
        Popup(40067,
              {
                  Command(CommandId::kAddToDeviceQueue, 40068),
                  Command(CommandId::kRemoveFromPlaylist, 40069),
                  Command(CommandId::kClearPlaylist, 40070),
                  Separator(),
                  Command(CommandId::kStartPlayback, 40071),
                  Command(CommandId::kPausePlayback, 40072),
                  Command(CommandId::kStopAllPlayback, 40073),
                  Separator(),
                  Command(CommandId::kPreviousFile, 40074),
                  Command(CommandId::kNextFile, 40075),
                  Separator(),
                  Command(CommandId::kMute, 40076),
                  Separator(),
                  Command(CommandId::kMoveUp, 40077),
                  Command(CommandId::kMoveDown, 40078),
                  Command(CommandId::kShufflePlaylist, 40079),
                  Command(CommandId::kLoopPlayback, 40080),
                  Separator(),
                  Command(CommandId::kRefreshRenderers, 40065),
              }),
        Popup(40081,
              {
                  Command(CommandId::kOptions, 40082),
                  Popup(40083,
                        {
                            Command(CommandId::kMaintenance, 40084),
                            Separator(),
                            Command(CommandId::kResetAllPlayCounts, 40085),
                            Command(CommandId::kRemoveOrphans, 40086),
                            Command(CommandId::kUpdateAllDiskFolders, 40087),
                        }),
                  Separator(),
                  Command(CommandId::kEditMetadata, 40088),
                  Command(CommandId::kPrepareFilesForDevice, 40089),
                  Separator(),
                  Command(CommandId::kToggleLogging, 40090),
              }),
        Popup(40091,
              {
                  Command(CommandId::kHelp, 40092),
                  Separator(),
                  Command(CommandId::kOnlineForum, 40093),
                  Command(CommandId::kOnlineSupport, 40094),
                  Command(CommandId::kVideoTutorials, 40095),
                  Command(CommandId::kWebSite, 40096),
                  Command(CommandId::kFacebook, 40097),
                  Separator(),
                  Command(CommandId::kCheckForUpdates, 40098),
                  Separator(),
                  Command(CommandId::kAbout, 40099),
              }),
    };
    return menu;
}

// Starting and stopping the server use the same ids and captions as the menu bar. The exit entry
// shares only its caption, 40004, with the File menu's exit and uses a different id constant, so
// each of the two needs its own handling.
const std::vector<MenuEntry>& MenuResources::TrayMenu() {
    static const std::vector<MenuEntry> menu{
        Command(CommandId::kStartServer, 40059),
        Command(CommandId::kStopServer, 40060),
        Separator(),
        Command(CommandId::kRestoreWindow, 40100),
        Separator(),
        Command(CommandId::kExitProgram, 40004),
    };
    return menu;
}

// Returns the children inside MainMenu's table and not a copy, so an entry added there appears
// here too. The first call also builds the main menu if nothing has asked for it yet, and the
// reference stays valid because that table is static.
const std::vector<MenuEntry>& MenuResources::AddMenu() {
    // The toolbar's Add drop-down holds what the menu bar's Add popup holds.
    static const std::vector<MenuEntry>& menu = MainMenu()[kAddPopup].children;
    return menu;
}

// The placeholder stands at the top level because the toolbar button already opens the menu; a
// popup would put the renderers one level deeper.
const std::vector<MenuEntry>& MenuResources::PlayToMenu() {
    static const std::vector<MenuEntry> menu{
        List(CommandId::kRendererList, 40043),
    };
    return menu;
}

const std::vector<MenuEntry>& MenuResources::ListMenu() {
    // Close to the Actions popup, but not equal to it. File information and the device queue are
    // added, while updating and shuffling a folder and clearing the transcoding queue are left
    // out. The device queue command has caption 61712 here and 40068 in the menu bar, so a new
    // wording has to be made in both texts.
    static const std::vector<MenuEntry> menu = Joined({{
                                                           Command(CommandId::kProperties, 40022),
                                                           Command(CommandId::kFileInformation, 40116),
                                                           Separator(),
                                                       },
                                                       RatingsAndDelete(),
                                                       {
                                                           Command(CommandId::kPlayLocally, 40042),
                                                           PlayToPopup(),
                                                           Command(CommandId::kAddToDeviceQueue, 61712),
                                                           Separator(),
                                                           Command(CommandId::kTranscode, 40044),
                                                           SubtitlesPopup(),
                                                           Separator(),
                                                           ReloadPopup(),
                                                           Separator(),
                                                       },
                                                       DiskCommands()});
    return menu;
}

// These two image commands occur in no other menu here, so this is the only table to change when
// one of them gets a new id or caption.
const std::vector<MenuEntry>& MenuResources::PictureMenu() {
    static const std::vector<MenuEntry> menu{
        Command(CommandId::kAddImage, 40114),
        Command(CommandId::kRemoveImage, 40115),
    };
    return menu;
}

const std::vector<ToolBarEntry>& MenuResources::MainToolBar() {
    // The third value names the menu a button drops down, and 0 means that it has none. Empty
    // entries divide the groups and depend on the defaults of ToolBarEntry. Buttons reuse the
    // command ids of the menus but have captions of their own: Properties is 40102 here and 40022
    // in the menus. The quick filter at the end follows the same layout, with its hint in the
    // caption's place.
    static const std::vector<ToolBarEntry> bar{
        {CommandId::kAddDropDown, 40101, MenuId::kAddMenu},
        {},
        {CommandId::kProperties, 40102, 0},
        {CommandId::kDelete, 40103, 0},
        {CommandId::kUpdateFolder, 40104, 0},
        {},
        {CommandId::kGoBack, 40105, 0},
        {CommandId::kGoUp, 40106, 0},
        {},
        {CommandId::kPlayLocally, 40107, 0},
        {CommandId::kPlayToDropDown, 40108, MenuId::kPlayToMenu},
        {},
        {CommandId::kTranscode, 40109, 0},
        {},
        {CommandId::kServerButton, 604, 0},
        {},
        {kQuickFilter, kQuickFilterHint, 0},
    };
    return bar;
}

// Every id here also occurs in the main menu, so a key and its menu entry lead to the same
// command. A key should stand in one row only, as the table itself does not check for doubles.
const std::vector<Accelerator>& MenuResources::Accelerators() {
    static const std::vector<Accelerator> table{
        {CommandId::kDelete, "Del"},       {CommandId::kProperties, "F3"}, {CommandId::kHelp, "F1"},
        {CommandId::kAddDiskFolder, "F2"}, {CommandId::kRefresh, "F5"},
    };
    return table;
}
