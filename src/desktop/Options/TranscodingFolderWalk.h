#pragma once
// What the transcoding folder holds: the regular files below it, thumbnails
// (".tsmt", any case) told apart from transcoded copies. Links are neither
// followed nor counted, so nothing outside the folder is ever listed or deleted.
#include <string>
#include <vector>

class CTranscodingFolderWalk {
public:
    CTranscodingFolderWalk() = delete;
    // A folder setting that may be walked and cleaned: absolute and an existing
    // folder (an empty one would be the current directory).
    static bool Usable(const std::string& folder);
    static bool IsThumbnail(const std::string& name);
    // The total size of the files in bytes; with `paths`, collects the files of
    // one kind (thumbnails or the rest) into it.
    static long long Walk(const std::string& folder, std::vector<std::string>* paths, bool thumbnails);
};
