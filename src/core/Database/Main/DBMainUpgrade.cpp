// Bringing a library file written by an earlier release up to the current schema,
// one step at a time. Each step's statements and its new version commit together:
// a step that fails, or a program that stops during one, leaves the file at the
// step's first version, where the next start runs the whole step again.
#include <sqlite3.h>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBSchemaSteps.h"
#include "core/Records/DBLog.h"

namespace {

// Compares the version stored in the library file with the program's and, when it is older, walks
// the table of steps from that version to the end. CheckVersion finds the starting step and calls
// RunUpgradeStep for it and each later one; that function makes the changes chosen by the step's
// first version and lets UpgradeStep finish them. The first failure ends the walk, since later
// steps build on earlier ones. Indexes outside the steps are added once the file is current,
// whether or not it needed an upgrade.
constexpr const char* kFunction = "CDB::CheckVersion";

// Each step starts at the version the one before it ends at.
struct UpgradeRange {
    // Also the case label in RunUpgradeStep that holds the step's changes.
    int from;
    int to;
};
// The entries must stay in rising order without gaps, because CheckVersion runs them one after
// another without comparing versions again. A new step goes at the end, starting at 143, and needs
// a case of its own only if it changes more than the version.
constexpr UpgradeRange kSteps[] = {
    {100, 102}, {102, 103}, {103, 104}, {104, 105}, {105, 107}, {107, 108}, {108, 109}, {109, 110},
    {110, 111}, {111, 112}, {112, 113}, {113, 114}, {114, 116}, {116, 117}, {117, 119}, {119, 120},
    {120, 121}, {121, 122}, {122, 124}, {124, 125}, {125, 127}, {127, 128}, {128, 130}, {130, 131},
    {131, 132}, {132, 133}, {133, 134}, {134, 135}, {135, 140}, {140, 141}, {141, 143},
};

// Gives 0 when no folder has the subtype; the updates then carry 0 as the folder or parent id they
// look for.
long long PlaceholderID(sqlite3* db, int subtype) {
    tsm::db::Statement lookup(db, "SELECT ID FROM Folders WHERE Subtype=?1");
    return lookup.BindInt(1, subtype).StepRow() ? lookup.Int64(0) : 0;
}

// The ready-made folders get their default-folder number in Path.
void RenumberDefaultFolders(tsm::db::UpgradeStep& step) {
    const long long video = PlaceholderID(step.Connection(), 1);
    const long long photo = PlaceholderID(step.Connection(), 2);
    const long long music = PlaceholderID(step.Connection(), 3);
    // The folder at the top is found by its parent of -1; the three below it by the ids just read.
    step.Run("UPDATE Folders SET Path=?1 WHERE Type=30 AND ParentID=-1", {1}, false);
    step.Run("UPDATE Folders SET Path=?1 WHERE ID=?2", {2, video}, false);
    step.Run("UPDATE Folders SET Path=?1 WHERE ID=?2", {14, music}, false);
    step.Run("UPDATE Folders SET Path=?1 WHERE ID=?2", {11, photo}, false);
    step.Run("UPDATE Folders SET Path=?1 WHERE Title='All Video Files' AND ParentID=?2", {3, video}, false);
    // These titles occur under the video, music and photo folders alike and share one number:
    // "File Types" gets 6 under each of the three. Folders are matched by title, so a renamed one
    // keeps its old Path.
    for (const auto& [sql, number] :
         {std::pair{"UPDATE Folders SET Path=?1 WHERE Title='Newly Added (100 Files)' AND (ParentID=?2 OR "
                    "ParentID=?3 OR ParentID=?4)",
                    4},
          std::pair{"UPDATE Folders SET Path=?1 WHERE Title='Top Rated (100 Files)' AND (ParentID=?2 OR "
                    "ParentID=?3 OR ParentID=?4)",
                    5},
          std::pair{"UPDATE Folders SET Path=?1 WHERE Title='File Types' AND (ParentID=?2 OR ParentID=?3 OR "
                    "ParentID=?4)",
                    6},
          std::pair{"UPDATE Folders SET Path=?1 WHERE Title='Year / Month' AND (ParentID=?2 OR ParentID=?3 OR "
                    "ParentID=?4)",
                    7}})
        step.Run(sql, {number, video, music, photo}, false);
    // Titles looked for under one parent only. The parent is part of the condition, so a folder of
    // the same title elsewhere is left alone.
    const struct {
        const char* sql;
        long long number;
        long long parent;
    } single[] = {
        {"UPDATE Folders SET Path=?1 WHERE Title='Genre / Actor' AND ParentID=?2", 8, video},
        {"UPDATE Folders SET Path=?1 WHERE Title='Studio / Year' AND ParentID=?2", 9, video},
        {"UPDATE Folders SET Path=?1 WHERE Title='Parental Rating' AND ParentID=?2", 10, video},
        {"UPDATE Folders SET Path=?1 WHERE Title='All Photo Files' AND ParentID=?2", 12, photo},
        {"UPDATE Folders SET Path=?1 WHERE Title='Year / Taken By' AND ParentID=?2", 13, photo},
        {"UPDATE Folders SET Path=?1 WHERE Title='All Music Files' AND ParentID=?2", 15, music},
        {"UPDATE Folders SET Path=?1 WHERE Title='Genre / Artist / Album' AND ParentID=?2", 16, music},
        {"UPDATE Folders SET Path=?1 WHERE Title='Album Artist / Album' AND ParentID=?2", 17, music},
        {"UPDATE Folders SET Path=?1 WHERE Title='Year / Genre' AND ParentID=?2", 18, music},
        {"UPDATE Folders SET Path=?1 WHERE Title='Artist / Album' AND ParentID=?2", 19, music},
    };
    for (const auto& update : single) step.Run(update.sql, {update.number, update.parent}, false);
}

}  // namespace

bool CDB::CheckVersion() {
    int version = 0;
    if (!tsm::db::ReadVersion(m_DB, version)) return false;
    switch (tsm::db::ClassifyVersion(version, kVersion, kFunction)) {
        case tsm::db::VersionCheck::current:
            // A current file runs no step, so its indexes are added here.
            AddLaterIndexes();
            return true;
        case tsm::db::VersionCheck::refused:
            return false;
        case tsm::db::VersionCheck::upgrade:
            break;
    }
    // Turns true at the step that starts at the file's version and stays true, so every later
    // entry runs too. A file at 131 skips the entries before {131, 132} and runs the rest up to
    // 143; one at 106 matches no entry.
    bool started = false;
    for (const UpgradeRange& step : kSteps) {
        if (!started && step.from != version) continue;
        started = true;
        // Steps finished before the failing one stay committed, so the next start resumes from the
        // failed step.
        if (!RunUpgradeStep(step.from, step.to)) return false;
    }
    // A version no release has written (inside a step's range) has no way up.
    if (!started) DB_LOG(SEVERE, kFunction, "Failed to upgrade from version: %d", version);
    if (started) AddLaterIndexes();
    return started;
}

// No statement's outcome is tested along the way; success or failure is what Finish returns.
bool CDB::RunUpgradeStep(int from, int to) {
    tsm::db::UpgradeStep step(m_DB, from, kFunction, to);
    switch (from) {
        case 102:
            RenumberDefaultFolders(step);
            break;
        case 104:
            // ADD COLUMN puts a column last and, with no default given, leaves it NULL in existing
            // rows. Where those rows need a value, the step sets it with an UPDATE, as 113 and 131
            // do.
            step.Run("ALTER TABLE ForcedFile ADD COLUMN IsRemuxing");
            step.Run("ALTER TABLE ForcedFile ADD COLUMN AudioSync");
            break;
        case 107:
            // Play-list folders read their files as UTF-8.
            step.Run("ALTER TABLE Folders ADD COLUMN ExtraData");
            // Folders of other types keep NULL in the new column.
            step.Run("UPDATE Folders SET ExtraData=?1 WHERE Type=?2", {65001, 33}, false);
            break;
        case 108:
            step.Run("ALTER TABLE FileStreams ADD COLUMN FourCCTag");
            break;
        case 110:
            step.Run("ALTER TABLE Config ADD COLUMN PlayCountPercent");
            break;
        // The old trigger is dropped first because its name must be free for the new one. The
        // renumbering below moves 4 to 16 before 3 becomes 4; the other way round, a row with 3
        // would turn into 4 and then into 16.
        case 111:
            for (const char* name : {"Subtitles", "SubtitlesToFiles", "Subtitles1", "SubtitlesToFiles1"})
                step.Execute(SchemaStatement(name));
            step.Run("DROP TRIGGER DeleteFiles");
            step.Execute(SchemaStatement("DeleteFiles"));
            // In this order no value is moved twice.
            for (const auto& [now, before] : {std::pair{32, 5}, std::pair{16, 4}, std::pair{4, 3}})
                step.Run("UPDATE ExternalFilesToFiles SET ExternalType=?1 WHERE ExternalType=?2", {now, before});
            break;
        case 113:
            step.Run("ALTER TABLE Config ADD COLUMN UpdateFoldersWhileStreaming");
            step.Run("UPDATE Config SET UpdateFoldersWhileStreaming=1");
            break;
        case 116:
            step.Run("ALTER TABLE ForcedFile ADD COLUMN FrameRate");
            break;
        case 119:
            // The table gets the columns its schema text lists. A column added to that text must
            // not be added again by a later step, or a file upgraded through here would fail on
            // the duplicate.
            step.Execute(SchemaStatement("RemotePlayerFiles"));
            step.Execute(SchemaStatement("RemotePlayerFiles1"));
            break;
        case 121:
            step.Run("ALTER TABLE Files ADD COLUMN Advanced");
            break;
        // ReadStreamRow goes by position, so the differing name does not matter but the order of
        // steps does: 108, 124 and 130 append what it reads as columns 25, 26 and 27.
        case 124:
            // Files upgraded through here name the stream column FileDisposition.
            step.Run("ALTER TABLE FileStreams ADD COLUMN FileDisposition");
            break;
        case 127:
            // A file that starts at 111 or earlier has been given this same trigger text already;
            // the step is for those that start later.
            step.Run("DROP TRIGGER DeleteFiles");
            step.Execute(SchemaStatement("DeleteFiles"));
            break;
        case 130:
            step.Run("ALTER TABLE FileStreams ADD COLUMN Description");
            break;
        case 131:
            step.Run("ALTER TABLE Folders ADD COLUMN ProcessSubfolders");
            step.Run("UPDATE Folders SET ProcessSubfolders=1", false);
            break;
        case 133:
            step.Execute(SchemaStatement("SubtitleSettings"));
            step.Execute(SchemaStatement("SubtitleSettings1"));
            break;
        case 134:
            step.Run("ALTER TABLE ForcedFile ADD COLUMN DeviceSystem");
            break;
        case 140:
            step.Execute("DROP TABLE UpdateIDs");
            break;
        default:  // a step that only moves the version on
            break;
    }
    return step.Finish();
}
