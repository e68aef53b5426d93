#pragma once
// A walk of the library threads over a folder: a first walk that adds its files, a
// count-only walk that gives the first walk's progress its total, an update walk of
// a disk folder, or the import of an external playlist. Every walk the desktop
// starts is made here.

#include <functional>
#include <string>

class CDBItemFolder;
class CDBUpdateFolderSettings;
struct CLibraryThreads;

struct CFolderWalk {
    enum Kind { kAdd, kCount, kUpdate, kPlaylist, kPlaylistUpdate } kind;
    long long folderID;
    std::string paths;
    std::string extensions;

    // Starts a walk (a test starts none and records it instead).
    using Starter = std::function<bool(const CFolderWalk&, const CDBItemFolder&, const CDBUpdateFolderSettings&)>;

    // Starts the walk on the library threads; false when it could not start (a disk
    // walk needs the file queue).
    bool Start(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings,
               const CLibraryThreads& threads) const;
};
