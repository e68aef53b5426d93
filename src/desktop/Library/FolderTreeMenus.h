#pragma once
// The folder tree's context menus, one per folder kind (MenuId): playlists, disk
// folders and external playlists, criteria folders. The window builds them of the
// commands' own entries, as its other menus; while the tree has the focus, the
// commands both views offer act on the tree's folder.

#include <vector>

#include "desktop/Base/MenuResources.h"

class CFolderTreeMenus {
public:
    static const std::vector<MenuEntry>& Entries(unsigned menuId);
};
