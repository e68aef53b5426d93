#pragma once
// The folder tree's context menus, one per folder kind (MenuId): playlists, disk
// folders and external playlists, criteria folders. Their entries run
// the tree's own commands on the selected folder, whichever view had the focus.

#include <vector>

#include "desktop/Base/MenuResources.h"

class CFolderTreeCommands;
class QMenu;
class QWidget;

class CFolderTreeMenus {
public:
    static const std::vector<MenuEntry>& Entries(unsigned menuId);
    // The menu with each entry enabled as the tree's update rules say.
    static QMenu* Build(unsigned menuId, CFolderTreeCommands& commands, QWidget* parent);
};
