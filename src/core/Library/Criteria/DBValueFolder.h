#pragma once
// One value sub-folder a criteria evaluation wants the file in, found or made
// when the evaluation is over. Entries form a tree: FirstChild is the next level
// down (a month below its year), Next the next folder on the same level. An entry
// owns both.

#include <memory>
#include <string>

struct CDBValueFolder {
    long long ParentID = 0;  // the folder of the criteria node that made it
    std::string Name;
    long long FileID = 0;
    int Order = 0;
    int Parental = 0;
    long long ThumbnailID = 0;  // a picture to copy for a new folder, 0 for none
    // 0; 8 when the level below holds parental-rating folders, 10 when it holds
    // month folders: such a level keeps its own sort order.
    int LevelKind = 0;
    std::unique_ptr<CDBValueFolder> FirstChild;
    std::unique_ptr<CDBValueFolder> Next;

    ~CDBValueFolder() {
        // Long chains are taken apart one by one, not by recursion.
        while (Next) Next = std::move(Next->Next);
    }
};
