#pragma once
// Gives the library's default folders ("My Home Media", "My Videos" ...) the
// names of the current language: each folder's title changes, each is recorded
// as updated so players see the change, and the library's change is announced
// once when any folder was found.

#include <functional>

class CDB;

class CDefaultFolderNames {
public:
    // The string id of default-folder entry 1 to 23; 0 outside.
    static unsigned StringOf(int entry);
    // The number of folders renamed.
    static int Apply(CDB& db, const std::function<void(long long folderId)>& recordUpdate,
                     const std::function<void()>& announceChange);
};
