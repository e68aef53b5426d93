/*
 * Copies a constant table of texts into a vector of owned objects and answers questions about them
 * by index. InitDefaultFolders has to run before the getters are of use, and ReleaseDefaultFolders
 * takes the table back to its empty state. The getters share one bounds check, Entry, which logs a
 * bad index under the getter's name and lets it fall back to 0, false or an empty string. Nothing
 * here locks the vector, so filling or releasing it must not overlap with lookups.
 */
#include "core/Records/DBFuncsDefaultFolders.h"

#include "core/Records/DBLog.h"

// The vector owns the entries. It starts empty, so until the table is filled each lookup is logged
// as out of bounds.
std::vector<std::unique_ptr<CDBDefaultFolder>> CDBFuncsDefaultFolders::s_DefaultFolders;

namespace {

// One row of the constant source table. It holds plain literals, and the objects made from it are
// what callers get to see.
struct DefaultFolderText {
    // 11 on the video rows, 12 on the photo rows, 10 on the music rows and 0 on the separators at
    // 0, 13, 20 and 30.
    int folderType;
    // True on the rows that divide by a value such as genre, year or file type. The two "Title"
    // rows have false although their descriptions speak of subfolders too, so this flag does not
    // tell whether a folder has subfolders.
    bool metadata;
    // Not unique: "File Types" stands in the video, photo and music groups, so an entry has to be
    // identified by its index.
    const char* title;
    const char* description;
};

// Index = default folder number; the empty entries separate the media groups.
const DefaultFolderText kDefaultFolders[CDBFuncsDefaultFolders::kDefaultFolderCount] = {
    {0, false, "", ""},
    {11, false, "All Video Files",
     "This is a dynamic folder that contains all your video files. It will be populated automatically as you add "
     "files to your collection."},
    {11, false, "Newly Added (100 Files)",
     "This is a dynamic folder that will show most recently added video files (up to 100)."},
    {11, false, "Top Rated (100 Files)",
     "This is a dynamic folder that will show video files (up to 100) that have the highest rating."},
    {11, true, "File Types",
     "This is a dynamic folder that automatically creates subfolders based on file extensions of your video files."},
    {11, true, "Year / Month",
     "This is a dynamic folder of your video files that automatically creates subfolders based on years and further "
     "divides those by months when the video was taken or released."},
    {11, true, "Genre / Actor",
     "This is a dynamic folder of your video files that automatically creates subfolders based on genres and further "
     "divides those by actors."},
    {11, true, "Studio / Year",
     "This is a dynamic folder of your video files that automatically creates subfolders based on recording studio "
     "and further divides those by release years."},
    {11, true, "Parental Rating",
     "This is a dynamic folder that automatically creates subfolders based on parental rating of your video files."},
    {11, true, "Director",
     "This is a dynamic folder that automatically creates subfolders based on directors of your video files."},
    {11, true, "Actor",
     "This is a dynamic folder that automatically creates subfolders based on actors of your video files."},
    {11, true, "Series",
     "This is a dynamic folder that automatically creates subfolders grouping videos into television series."},
    {11, false, "Title",
     "This is a dynamic folder that automatically creates subfolders based on the first letter of the title of your "
     "video files."},
    {0, false, "", ""},
    {12, false, "All Photo Files",
     "This is a dynamic folder that contains all your photo files. It will be populated automatically as you add "
     "files to your collection."},
    {12, false, "Newly Added (100 Files)",
     "This is a dynamic folder that will show most recently added photo files (up to 100)."},
    {12, false, "Top Rated (100 Files)",
     "This is a dynamic folder that will show photo files (up to 100) that have the highest rating."},
    {12, true, "Year / Taken By",
     "This is a dynamic folder of your photo files that automatically creates subfolders based on years and further "
     "divides those by creators of those photos."},
    {12, true, "Year / Month",
     "This is a dynamic folder of your photo files that automatically creates subfolders based on years and further "
     "divides those by months when the photo was taken."},
    {12, true, "File Types",
     "This is a dynamic folder that automatically creates subfolders based on file extensions of your photo files."},
    {0, false, "", ""},
    {10, false, "All Music Files",
     "This is a dynamic folder that contains all your music files. It will be populated automatically as you add "
     "files to your collection."},
    {10, false, "Newly Added (100 Files)",
     "This is a dynamic folder that will show most recently added music files (up to 100)."},
    {10, false, "Top Rated (100 Files)",
     "This is a dynamic folder that will show music files (up to 100) that have the highest rating."},
    {10, true, "Genre / Artist / Album",
     "This is a dynamic folder of your music files that automatically creates subfolders based on genres, divided by "
     "artists and further divides those by albums."},
    {10, true, "Album Artist / Album",
     "This is a dynamic folder of your music files that automatically creates subfolders based on album artists and "
     "further divides those by albums."},
    {10, true, "Year / Genre",
     "This is a dynamic folder of your music files that automatically creates subfolders based on years and further "
     "divides those by genres."},
    {10, true, "File Types",
     "This is a dynamic folder that automatically creates subfolders based on file extensions of your music files."},
    {10, true, "Artist / Album",
     "This is a dynamic folder of your music files that automatically creates subfolders based on artists and further "
     "divides those by albums."},
    {10, false, "Title",
     "This is a dynamic folder of your music files that automatically creates subfolders based on the first letter of "
     "the title of your music files."},
    {0, false, "", ""},
};

}  // namespace

void CDBFuncsDefaultFolders::InitDefaultFolders() {
    // Emptying first makes a repeated call give 31 entries again, not 62. Pointers obtained from
    // Entry before the call are dangling afterwards.
    s_DefaultFolders.clear();
    // Entries are appended in table order, which keeps the position in the vector equal to the
    // default folder number. A row inserted in the middle would renumber the rows behind it. The
    // array's size is fixed, so a row left out would still compile and leave null texts at the
    // end.
    for (int index = 0; index < kDefaultFolderCount; ++index) {
        const DefaultFolderText& entry = kDefaultFolders[index];
        // A separator gets the number 0 in place of its position: index 13 stores 0, while index
        // 14 stores 14.
        s_DefaultFolders.push_back(std::make_unique<CDBDefaultFolder>(
            entry.folderType, entry.metadata, entry.folderType == 0 ? 0 : index, entry.title, entry.description));
    }
}

// Destroys the entries, so no pointer from Entry may be in use any more.
void CDBFuncsDefaultFolders::ReleaseDefaultFolders() { s_DefaultFolders.clear(); }

// The table keeps ownership; the pointer is good until the next fill or release. The function
// argument serves only as the name in the log.
const CDBDefaultFolder* CDBFuncsDefaultFolders::Entry(int index, const char* function) {
    // The limit is the vector's current size, not kDefaultFolderCount, which is how an empty table
    // is caught. The element is read last, after the index has proved to be in range.
    if (index < 0 || static_cast<size_t>(index) >= s_DefaultFolders.size() || !s_DefaultFolders[index]) {
        DB_LOG(SEVERE, function, "Out of bounds: %d", index);
        return nullptr;
    }
    return s_DefaultFolders[index].get();
}

// A separator and a bad index both give 0; only the latter leaves a log entry.
int CDBFuncsDefaultFolders::GetFolderType(int index) {
    const CDBDefaultFolder* entry = Entry(index, "CDBFuncs::GetFolderType");
    return entry ? entry->FolderType : 0;
}

// False is also a regular answer, as for index 1, so it does not reveal a bad index.
bool CDBFuncsDefaultFolders::GetDefaultFolderMetadata(int index) {
    const CDBDefaultFolder* entry = Entry(index, "CDBFuncs::GetDefaultFolderMetadata");
    return entry ? entry->Metadata : false;
}

// For a real folder this gives the index back: 24 gives 24. A separator such as 20 gives 0, and so
// does 31, which lies just past the end.
int CDBFuncsDefaultFolders::GetDefaultFolder(int index) {
    const CDBDefaultFolder* entry = Entry(index, "CDBFuncs::GetDefaultFolder");
    return entry ? entry->DefaultFolder : 0;
}

// The title is returned as a copy, which outlives a release of the table.
std::string CDBFuncsDefaultFolders::GetDefaultTitle(int index) {
    const CDBDefaultFolder* entry = Entry(index, "CDBFuncs::GetDefaultTitle");
    return entry ? entry->Title : std::string();
}

// Empty for a separator as well as for a bad index.
std::string CDBFuncsDefaultFolders::GetDefaultDescription(int index) {
    const CDBDefaultFolder* entry = Entry(index, "CDBFuncs::GetDefaultDescription");
    return entry ? entry->Description : std::string();
}
