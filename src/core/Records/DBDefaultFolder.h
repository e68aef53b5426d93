#pragma once
// One entry of the table of ready-made criteria folders. An empty entry (number 0)
// separates the video, photo and music groups.

#include <string>
#include <utility>

class CDBDefaultFolder {
public:
    CDBDefaultFolder(int folderType, bool metadata, int defaultFolder, std::string title, std::string description)
        : FolderType(folderType),
          Metadata(metadata),
          DefaultFolder(defaultFolder),
          Title(std::move(title)),
          Description(std::move(description)) {}
    CDBDefaultFolder(const CDBDefaultFolder&) = delete;
    CDBDefaultFolder& operator=(const CDBDefaultFolder&) = delete;

    int FolderType;     // media kind of the folder's files: 10, 11 or 12
    bool Metadata;      // builds levels of subfolders from file metadata
    int DefaultFolder;  // the entry's own number
    std::string Title;
    std::string Description;
};
