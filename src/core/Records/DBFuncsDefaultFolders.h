#pragma once
// The table of ready-made criteria folders ("All Video Files", "Genre / Actor" ...)
// from which a new library builds its first tree and from which the user adds
// predefined playlists. The index is the default folder number.

#include <memory>
#include <string>
#include <vector>

#include "core/Records/DBDefaultFolder.h"

class CDBFuncsDefaultFolders {
public:
    static constexpr int kDefaultFolderCount = 31;

    // Empties the table and fills it with the 31 entries.
    static void InitDefaultFolders();
    // Deletes the entries; a released table answers every index as out of bounds.
    static void ReleaseDefaultFolders();

    static int GetFolderType(int index);
    static bool GetDefaultFolderMetadata(int index);
    static int GetDefaultFolder(int index);
    static std::string GetDefaultTitle(int index);
    static std::string GetDefaultDescription(int index);

    // Filled once when the first main database connection opens (under the
    // connection lock) and only read afterwards.
    static std::vector<std::unique_ptr<CDBDefaultFolder>> s_DefaultFolders;

private:
    static const CDBDefaultFolder* Entry(int index, const char* function);
};
