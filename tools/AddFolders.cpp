// tsm-add-folder: adds disk folders to the library of a data folder, as the
// desktop program's "Add folder" does, for machines without the desktop program.
// Each folder becomes a watched disk folder (updated live) under the video, music
// or photo placeholder (without a kind: the kind most of its files are, see
// FolderSurvey), and is walked at once: its media files are stored and
// queued for analysis and criteria evaluation in the shared queues, which the
// server's file and criteria queues take up (now, or when it next runs). The
// server's folder watching keeps the folder current from then on. The folders
// it stores go into the desktop program's queue of folder-tree changes, and the
// desktop's folder signal is raised, so that an open desktop shows them at once.
//
// The tool works on the desktop program's side of the shared queues, but it is
// not that program: it leaves the program's own rows (its transcodes, streams and
// the files it analyses) alone, since the program may be running.
//
// Usage: tsm-add-folder [--logging] [--video | --music | --photo] [FOLDER...]
// --logging switches the server's logging setting on (the desktop program's
// option), so that a run logs normally. The data folder is the programs' own:
// $TESMARIN_DATA_DIR when set.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FolderSurvey.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadProcessFolders.h"
#include "core/Records/DBItemFolder.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/Tick.h"

namespace {

constexpr int kDiskFolder = 32;
constexpr int kWatched = 4;
constexpr int kLiveUpdate = 4;

struct Kind {
    const char* option;
    int placeholderSubtype;
    const std::string* extensions;
    const char* name;
};

// The desktop program's side of the shared queues.
constexpr bool kServerFlag = false;

// The first walk of a folder just added, on this process's own queues, whose
// threads never start: what the walk hands them is written into the shared
// tables, where the server's threads do the work.
bool WalkNewFolder(const CDBItemFolder& folder, CThreadProcessFiles& files, CThreadProcessFolders& folders,
                   CThreadProcessCriteria& criteria) {
    CDBUpdateFolderSettings settings;
    CDBConfig::GetDB(kServerFlag, false)->GetUpdateFolderSettings(settings);
    auto* walk = new CThreadAddFolder(folder.Path, folder.FileExtensions, folder.ID, kServerFlag, false, &files,
                                      &folders, &criteria, nullptr, false, settings, folder.ProcessSubfolders);
    if (walk->Start() != 0) {
        delete walk;
        return false;
    }
    // The walk deletes itself when done, leaving the file queue's list of walks.
    while (files.GetFolderThreadCount() > 0) tsm::SleepMs(20);
    files.FlushPending();
    criteria.FlushItems();
    return true;
}

// Without a kind on the command line: the placeholder of the kind most of the
// folder's files are, with that kind's extensions, or every kind's when the folder
// holds several kinds or none yet. Says what it found and chose.
std::string ChooseKind(const std::string& folder, const Kind (&kinds)[3], const Kind*& chosen) {
    const FolderSurvey survey = FolderSurvey::Of(folder);
    const Kind* bySurvey[FolderSurvey::kKinds] = {&kinds[0], &kinds[2], &kinds[1]};
    chosen = bySurvey[survey.Main()];
    std::printf("%s: %d video, %d music and %d photo files found; added as %s%s\n", folder.c_str(),
                survey.Count(FolderSurvey::kVideo), survey.Count(FolderSurvey::kMusic),
                survey.Count(FolderSurvey::kPhoto), chosen->name,
                survey.Mixed() ? ", taking the files of all three kinds" : "");
    if (!survey.Mixed()) return *chosen->extensions;
    return CDBFuncs::s_VideoExtensions + CDBFuncs::s_AudioExtensions + CDBFuncs::s_ImageExtensions;
}

int Usage() {
    std::fprintf(stderr, "Usage: tsm-add-folder [--logging] [--video | --music | --photo] [FOLDER...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CDBHelper::LeaveProgramRowsAlone();
    const Kind kinds[] = {{"--video", 1, &CDBFuncs::s_VideoExtensions, "video"},
                          {"--photo", 2, &CDBFuncs::s_ImageExtensions, "photo"},
                          {"--music", 3, &CDBFuncs::s_AudioExtensions, "music"}};
    const Kind* given = nullptr;
    std::vector<std::string> folders;
    bool logging = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        bool option = argument == "--logging";
        logging = logging || option;
        for (const Kind& candidate : kinds) {
            if (argument == candidate.option) {
                given = &candidate;
                option = true;
            }
        }
        if (option) continue;
        if (argument.empty() || argument[0] == '-') return Usage();
        folders.push_back(argument);
    }
    if (folders.empty() && !logging) return Usage();
    if (logging) {
        CDBConfig* config = CDBConfig::GetDB(kServerFlag, false);
        if (!config || !config->GetConnection()) {
            std::fprintf(stderr, "tsm-add-folder: cannot open the configuration in %s\n",
                         CDBConfig::GetDBPath().c_str());
            return 1;
        }
        config->SetLogging(true);
        if (folders.empty()) {
            CDBConfig::ReleaseDB(true);
            return 0;
        }
    }

    CDB* db = CDB::GetDB(false);
    if (!db || !db->GetConnection()) {
        std::fprintf(stderr, "tsm-add-folder: cannot open the library in %s\n", CDBConfig::GetDBPath().c_str());
        return 1;
    }
    int result = 0;
    CThreadProcessCriteria criteria(kServerFlag, nullptr);
    auto files = std::make_unique<CThreadProcessFiles>(kServerFlag, nullptr, nullptr);
    // Its thread hands the stored folders on while the walks run; what is left
    // when it goes is written by its end.
    auto folderQueue = std::make_unique<CThreadProcessFolders>(kServerFlag, nullptr, nullptr);
    folderQueue->Start();
    for (const std::string& folder : folders) {
        char resolved[PATH_MAX];
        struct stat info;
        if (!::realpath(folder.c_str(), resolved) || ::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "tsm-add-folder: %s is not a folder\n", folder.c_str());
            result = 1;
            continue;
        }
        const Kind* kind = given;
        const std::string extensions = given ? *given->extensions : ChooseKind(resolved, kinds, kind);
        const long long parent = db->GetFolderIDBySubtype(kind->placeholderSubtype);
        if (parent <= 0) {
            std::fprintf(stderr, "tsm-add-folder: the library has no %s placeholder\n", kind->name);
            result = 1;
            continue;
        }
        CDBItemFolder record;
        record.Type = kDiskFolder;
        record.Subtype = kWatched;
        record.ParentID = parent;
        record.Path = resolved;
        std::string title = resolved;
        tsm::path::StripPath(title);
        record.Title = title.empty() ? resolved : title;
        record.SortTitle = record.Title;
        record.FileExtensions = extensions;
        record.UpdateType = kLiveUpdate;
        record.ProcessSubfolders = true;
        const long long id = db->AddFolder(&record, nullptr, false);
        if (id <= 0) {
            std::fprintf(stderr, "tsm-add-folder: %s was not added\n", resolved);
            result = 1;
            continue;
        }
        if (record.ID != id) {
            // A folder of that title under the placeholder already exists: the library
            // keeps one title per parent.
            std::unique_ptr<CDBItemFolder> existing;
            const bool same = db->GetItemFolder(id, existing, false, nullptr) && existing && existing->Path == resolved;
            if (!same) {
                std::fprintf(stderr, "tsm-add-folder: the library already has another folder titled \"%s\"\n",
                             record.Title.c_str());
                result = 1;
                continue;
            }
        } else {
            // Announced before the walk, so that the folders it finds below come after
            // their parent in the queue.
            folderQueue->AddFolder(id, record.Title, parent, CThreadProcessFolders::kInserted);
            if (!WalkNewFolder(record, *files, *folderQueue, criteria)) {
                std::fprintf(stderr, "tsm-add-folder: %s was added but not walked\n", resolved);
                result = 1;
            }
        }
        std::printf("%lld %s\n", id, resolved);
    }
    // Playlist imports the walks started end before the queues go.
    files.reset();
    folderQueue.reset();
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
    return result;
}
