#pragma once
// The dialogs the library views' commands open: one entry point per dialog kind,
// taking the record the dialog fills or edits; each opens its real dialog class.
// The commands reach the dialogs only through this interface, so that a test
// installs a derived class and still drives the commands themselves.

#include <memory>
#include <string>
#include <vector>

#include "core/Records/DBItemFile.h"

class CDBItemFolder;
class CDBUpdateFolderSettings;
class QWidget;

// What a folder or item dialog tells its caller after it closed.
struct LibraryDialogResult {
    bool ok = false;
    bool changed = false;
    bool ratingChanged = false;
    std::string path;  // the playlist file of an external playlist
};

// The ready-made playlist chosen in the predefined-playlist dialog.
struct PredefinedPlaylistChoice {
    bool ok = false;
    int number = 0;  // in the library's default-folder table
    std::string title, description;
    int parental = 0;
    bool buildsSubfolders = false;
};

class CLibraryDialogs {
public:
    virtual ~CLibraryDialogs() = default;
    static CLibraryDialogs& Instance();
    // Installs the dialogs (a test's); null brings back the program's own.
    static void Install(std::unique_ptr<CLibraryDialogs> dialogs);

    // Dynamic lists and hierarchical trees store the folder and its criteria themselves.
    virtual LibraryDialogResult DynamicTree(QWidget* parent, CDBItemFolder& folder);
    virtual LibraryDialogResult DynamicList(QWidget* parent, CDBItemFolder& folder);
    virtual LibraryDialogResult ExternalPlaylist(QWidget* parent, CDBItemFolder& folder);
    virtual PredefinedPlaylistChoice PredefinedPlaylist(QWidget* parent, long long parentID);
    // Appends one new record per chosen existing file; true on OK.
    virtual bool AddFile(QWidget* parent, CDBItemFileList& files);
    // Transcode Files over these files; the dialog queues what is chosen. True on OK.
    virtual bool TranscodeFiles(QWidget* parent, const std::vector<long long>& fileIDs);
    // The Edit dialog's one line; false when cancelled.
    virtual bool EditLine(QWidget* parent, std::string& text);
    // The update tasks of a folder walk, shown with `settings`, which OK replaces; true on OK.
    virtual bool UpdateTasks(QWidget* parent, CDBUpdateFolderSettings& settings);
};
