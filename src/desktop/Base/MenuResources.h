#pragma once
// The program's menus, its Main toolbar and its shortcuts as data: command ids
// (named in CommandIds.h) with the string ids of their texts, so that a language
// pack needs nothing but its string table. The main frame builds QMenu and QToolBar from these.

#include <string>
#include <vector>

struct MenuEntry {
    enum class Kind { Command, Separator, Popup, List };
    Kind kind = Kind::Separator;
    unsigned commandId = 0;  // Command and List: the command; Popup: 0
    unsigned textId = 0;     // string id of the text ("text\tshortcut" for commands)
    std::vector<MenuEntry> children;
};

struct ToolBarEntry {
    unsigned commandId = 0;  // 0: a separator
    unsigned captionId = 0;
    unsigned dropDownMenu = 0;  // the menu a drop-down button opens (MenuId), else 0
};

struct Accelerator {
    unsigned commandId;
    const char* key;  // as QKeySequence reads it
};

class MenuResources {
public:
    // Menu 128: the menu bar's popups.
    static const std::vector<MenuEntry>& MainMenu();
    // Menu 154: the tray icon's menu.
    static const std::vector<MenuEntry>& TrayMenu();
    // Menu 32807 (the Add drop-down) and menu 241 (Play To Device).
    static const std::vector<MenuEntry>& AddMenu();
    static const std::vector<MenuEntry>& PlayToMenu();
    // Menu 146: the media list's context menu (the commands on its selected rows).
    static const std::vector<MenuEntry>& ListMenu();
    // Menu 176: the picture box's context menu.
    static const std::vector<MenuEntry>& PictureMenu();
    // Toolbar 159, in order.
    static const std::vector<ToolBarEntry>& MainToolBar();
    // Accelerator table 128.
    static const std::vector<Accelerator>& Accelerators();

    static constexpr size_t kAddPopup = 2;
    static constexpr unsigned kQuickFilter = 740;
    static constexpr unsigned kQuickFilterHint = 741;
};
