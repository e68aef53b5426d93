#pragma once
// The 14 folder icons of the tree (16 x 16) and which one a folder shows.

#include <QIcon>

class CDBItemFolder;

class CFolderIcons {
public:
    static constexpr int kCount = 14;
    // The icon index of a folder; the top level (the root) always shows 0.
    static int GetFolderImage(const CDBItemFolder& folder, bool topLevel);
    static QIcon Icon(int index);
};
