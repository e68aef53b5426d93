#pragma once
// Matching library records against paths found on disk.

#include <list>
#include <memory>
#include <string>

class CDBFuncsPaths {
public:
    // The id of the first record (file or folder) whose Path is `path`, or 0. With
    // `remove` the matched record is deleted and taken out of the list, so a scan
    // that walks the disk ends with the records it did not find.
    // Linux file names are case-sensitive: the comparison is exact, or two files
    // differing only in case would count as one.
    template <class Item>
    static long long FindItemByPath(const std::string& path, std::list<std::unique_ptr<Item>>& items, bool remove) {
        for (auto it = items.begin(); it != items.end(); ++it) {
            const Item* item = it->get();
            if (!item || item->Path.size() != path.size() || item->Path != path) continue;
            long long id = item->ID;
            if (remove) items.erase(it);
            return id;
        }
        return 0;
    }
};
