#pragma once
// Changed containers, as the server announces them to subscribers: a change to
// what a file shows (its title, its play count...) changes every folder that
// lists it: the disk folder holding it, the playlists and the criteria folders.

class CContainerUpdates {
public:
    // Records every folder linked to the file as changed in the helper database;
    // true when there was one. The caller raises its program's containers-changed signal.
    static bool RecordFileFolders(bool serverFlag, long long fileID);
};
