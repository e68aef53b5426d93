// Transcodes (Transcoding). Status: 1 queued, 2 preparing, 3 running, 4 paused for
// streaming, 5 failed, 6 cancel requested, 7 done, 8 resume requested, 9 held.

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBTranscodeTaskState.h"

namespace {

// Reads by column position, so it fits only a SELECT * on Transcoding. Column n here is parameter
// ?n in AddTranscoding, for example Status at 13 in both, and a column that is added or moved has
// to change in both places.
std::unique_ptr<CDBTranscoding> ReadTranscoding(const tsm::db::Statement& row) {
    auto t = std::make_unique<CDBTranscoding>();
    t->ID = row.Int64(0);
    t->FileID = row.Int64(1);
    t->DeviceID = row.Int64(2);
    t->FilePath = row.Text(3);
    t->FileTitle = row.Text(4);
    t->FileType = row.Int(5);
    t->FileSubtype = row.Int(6);
    t->FileDuration = row.Int64(7);
    t->CurrentDuration = row.Int64(8);
    t->CurrentFps = row.Int(9);
    t->CurrentBitrate = row.Int(10);
    t->Origin = row.Int(11);
    t->StartTime = tsm::OleDateTime(row.Double(12));
    t->Status = row.Int(13);
    t->TranscodingPath = row.Text(14);
    t->ContainerID = row.Text(15);
    t->ContainerName = row.Text(16);
    t->VideoCodecID = row.Text(17);
    t->VideoCodecName = row.Text(18);
    t->VideoStreamID = row.Int64(19);
    t->AudioCodecID = row.Text(20);
    t->AudioCodecName = row.Text(21);
    t->AudioStreamID = row.Int64(22);
    t->SubtitleCodecID = row.Text(23);
    t->SubtitleCodecName = row.Text(24);
    t->SubtitleStreamID = row.Int64(25);
    t->IsRemuxing = row.Bool(26);
    t->AudioSync = row.Bool(27);
    t->OverwriteExisting = row.Bool(28);
    t->AspectRatio = row.Int(29);
    t->Upscale = row.Bool(30);
    t->FrameRate = row.Int(31);
    t->DeviceSystem = row.Int(32);
    return t;
}

// Steps the query once and takes column 0 of the first row; 0 stands for no row, so the queries
// that share it need no check of their own.
long long ReadId(tsm::db::Statement& read) { return read.StepRow() ? read.Int64(0) : 0; }

}  // namespace

// The insert names no columns: its values must match the table in number and order. The leading
// NULL leaves the ID to SQLite, and whatever t.ID holds is ignored.
long long CDBHelper::AddTranscoding(const CDBTranscoding& t) {
    tsm::db::Statement insert(m_DB,
                              "INSERT INTO Transcoding VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                              "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, "
                              "?30, ?31, ?32)");
    insert.BindInt64(1, t.FileID)
        .BindInt64(2, t.DeviceID)
        .BindText(3, t.FilePath)
        .BindText(4, t.FileTitle)
        .BindInt(5, t.FileType)
        .BindInt(6, t.FileSubtype)
        .BindInt64(7, t.FileDuration)
        .BindInt64(8, t.CurrentDuration)
        .BindInt(9, t.CurrentFps)
        .BindInt(10, t.CurrentBitrate)
        .BindInt(11, t.Origin)
        .BindDouble(12, t.StartTime.Value())
        .BindInt(13, t.Status)
        .BindText(14, t.TranscodingPath)
        .BindText(15, t.ContainerID)
        .BindText(16, t.ContainerName)
        .BindText(17, t.VideoCodecID)
        .BindText(18, t.VideoCodecName)
        .BindInt64(19, t.VideoStreamID)
        .BindText(20, t.AudioCodecID)
        .BindText(21, t.AudioCodecName)
        .BindInt64(22, t.AudioStreamID)
        .BindText(23, t.SubtitleCodecID)
        .BindText(24, t.SubtitleCodecName)
        .BindInt64(25, t.SubtitleStreamID)
        .BindBool(26, t.IsRemuxing)
        .BindBool(27, t.AudioSync)
        .BindBool(28, t.OverwriteExisting)
        .BindInt(29, t.AspectRatio)
        .BindBool(30, t.Upscale)
        .BindInt(31, t.FrameRate)
        .BindInt(32, t.DeviceSystem)
        .Step();
    // The new row's ID, or 0 when the insert failed.
    return insert.InsertedRowId();
}

long long CDBHelper::GetTranscodingID(const std::string& path) {
    // Paths are told apart exactly: two names that differ in case are two files here.
    tsm::db::Statement read(m_DB, "SELECT ID FROM Transcoding WHERE TranscodingPath=?1");
    return ReadId(read.BindText(1, path));
}

// An empty result means either that no row has the ID or that the row's path is itself empty.
std::string CDBHelper::GetTranscodingPath(long long id) {
    tsm::db::Statement read(m_DB, "SELECT TranscodingPath FROM Transcoding WHERE ID=?1");
    return read.BindInt64(1, id).StepRow() ? read.Text(0) : std::string();
}

// Without a matching row the caller's pointer stays as it was, so a record it already held is
// still there afterwards.
void CDBHelper::GetTranscoding(long long id, std::unique_ptr<CDBTranscoding>& transcoding) {
    tsm::db::Statement read(m_DB, "SELECT * FROM Transcoding WHERE ID=?1");
    if (read.BindInt64(1, id).StepRow()) transcoding = ReadTranscoding(read);
}

// Appends the rows, newest start first. With all set, waiting has no effect; otherwise waiting
// picks statuses 1 and 9, and its absence picks the rest, failed (5) and done (7) included.
int CDBHelper::GetTranscodings(std::vector<std::unique_ptr<CDBTranscoding>>& transcodings, bool waiting, bool all) {
    const char* sql = all       ? "SELECT * FROM Transcoding ORDER BY StartTime DESC"
                      : waiting ? "SELECT * FROM Transcoding WHERE Status=?1 OR Status=?2 ORDER BY StartTime DESC"
                                : "SELECT * FROM Transcoding WHERE Status<>?1 AND Status<>?2 ORDER BY StartTime DESC";
    tsm::db::Statement read(m_DB, sql);
    // The query for all rows has no parameters, so there is nothing to bind to it.
    if (!all) read.BindInt(1, TranscodeTaskState::kQueued).BindInt(2, TranscodeTaskState::kHeld);
    while (read.StepRow()) transcodings.push_back(ReadTranscoding(read));
    // The size of the whole list: with 2 records in it beforehand and 3 rows read, this is 5.
    return static_cast<int>(transcodings.size());
}

// Takes the queued row with the earliest StartTime, or 0 if none is queued. It only reads: until
// the caller changes that row's status, the next call gives the same ID.
long long CDBHelper::GetNextQueuedTranscodingID() {
    // Held rows (9) wait with the queued ones but are never taken.
    tsm::db::Statement read(m_DB, "SELECT ID FROM Transcoding WHERE STATUS=?1 ORDER BY StartTime ASC LIMIT 1");
    return ReadId(read.BindInt(1, TranscodeTaskState::kQueued));
}

// The inner query picks the one most recently sent Streaming row that has a transcode, and the
// outer one checks that this transcode still has a row. If it has none the result is 0, and no
// older stream is tried.
long long CDBHelper::GetLastStreamedTranscodingID() {
    tsm::db::Statement read(m_DB,
                            "SELECT ID FROM Transcoding WHERE ID IN (SELECT TranscodingID FROM Streaming WHERE "
                            "TranscodingID>0 ORDER BY LastSent DESC LIMIT 1)");
    return ReadId(read);
}

// Counts the rows whose status differs from the argument: with rows in statuses 1, 3 and 7,
// passing 7 gives 2.
int CDBHelper::GetTranscodingCount(int status) {
    tsm::db::Statement count(m_DB, "SELECT COUNT(ID) FROM Transcoding WHERE STATUS<>?1");
    return count.BindInt(1, status).StepRow() ? count.Int(0) : 0;
}

// Writes the status whatever the old one was; an ID without a row changes nothing.
void CDBHelper::SetTranscodingStatus(long long id, int status) {
    tsm::db::Statement update(m_DB, "UPDATE Transcoding SET Status=?2 WHERE ID=?1");
    update.BindInt64(1, id).BindInt(2, status).Step();
}

void CDBHelper::SetTranscodingProgress(long long id, long long duration, int fps, int bitrate) {
    // 64 bits: a duration in microseconds passes 32 bits after 36 minutes.
    tsm::db::Statement update(
        m_DB, "UPDATE Transcoding SET CurrentDuration=?2, CurrentFps=?3, CurrentBitrate=?4 WHERE ID=?1");
    update.BindInt64(1, id).BindInt64(2, duration).BindInt(3, fps).BindInt(4, bitrate).Step();
}

// Only marks rows with status 6; none is deleted here. Side 0 covers the rows of both programs,
// another value those with that Origin. Without all just the queued rows change, so held ones (9)
// stay; with all the status is not tested, and finished or failed rows are marked too.
void CDBHelper::CancelTranscodings(int side, bool all) {
    const char* sql =
        side == 0 ? (all ? "UPDATE Transcoding SET Status=?2" : "UPDATE Transcoding SET Status=?2 WHERE Status=?1")
                  : (all ? "UPDATE Transcoding SET Status=?2 WHERE Origin=?3"
                         : "UPDATE Transcoding SET Status=?2 WHERE Status=?1 AND Origin=?3");
    tsm::db::Statement update(m_DB, sql);
    update.BindInt(2, TranscodeTaskState::kStopRequested);
    if (!all) update.BindInt(1, TranscodeTaskState::kQueued);
    // For side 0 the statement's highest parameter is ?2, so binding a third would be out of
    // range.
    if (side != 0) update.BindInt(3, side);
    update.Step();
}

// Removes the row alone; the output file on disk is not touched.
void CDBHelper::DeleteTranscoding(long long id) {
    tsm::db::Statement remove(m_DB, "DELETE FROM Transcoding WHERE ID=?1");
    remove.BindInt64(1, id).Step();
}

// Works in three steps: collect the paths, delete the rows, remove the files. Of own rows in
// statuses 1, 3 and 7, the first stays, the second loses row and file, and the third loses its row
// but keeps its file.
void CDBHelper::DeleteOwnTranscodings() {
    // An encoder this program ran when it died left an output that would pass for a
    // finished rendition: it goes with its row. Rows that never had an encoder keep
    // whatever file lies under their name.
    std::vector<std::string> outputs;
    {
        // The paths have to be read before the DELETE, which takes them away with the rows. The
        // inner block ends this read before that statement starts.
        tsm::db::Statement read(m_DB,
                                "SELECT TranscodingPath FROM Transcoding WHERE Origin=?1 AND Status IN (?2, ?3, ?4, "
                                "?5)");
        read.BindInt(1, Side())
            .BindInt(2, TranscodeTaskState::kStarting)
            .BindInt(3, TranscodeTaskState::kRunning)
            .BindInt(4, TranscodeTaskState::kPaused)
            .BindInt(5, TranscodeTaskState::kFailed);
        while (read.StepRow()) outputs.push_back(read.Text(0));
    }
    // This program's queued transcodes stay for its queue thread to take up again.
    tsm::db::Statement remove(m_DB, "DELETE FROM Transcoding WHERE Origin=?1 AND Status<>?2");
    remove.BindInt(1, Side()).BindInt(2, TranscodeTaskState::kQueued).Step();
    for (const std::string& output : outputs) {
        // lstat looks at the name itself, so a symbolic link is not a regular file here and stays,
        // as do directories. The file type is tested last because info is filled only when lstat
        // succeeds.
        struct stat info {};
        // A live stream's row names an address, not a file.
        if (output.empty() || output[0] != '/' || ::lstat(output.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Only a removal that worked is logged; after a failed one the loop goes on with the next
        // path.
        if (::unlink(output.c_str()) == 0)
            DB_LOG(INFO, "CDBHelper::DeleteOwnTranscodings", "Deleted unfinished transcoded file: %s", output.c_str());
    }
}
