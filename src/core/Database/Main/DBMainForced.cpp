// Per file and renderer: the transcoding format chosen once (ForcedFile) and the
// renderer's bookmark (AuxFileData).
#include "core/Database/Main/DB.h"
#include "core/Records/DBQueueRecords.h"

// Values go in by table order, without a column list: parameter ?n is the column that
// ReadForcedFileRow reads as n-1, so DeviceSystem is ?15 here and 14 there. The two must change
// together.
void CDB::AddForcedFile(const CDBForcedFile& forced) {
    tsm::db::Statement insert =
        Query("INSERT INTO ForcedFile VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    insert.BindInt64(1, forced.FileID).BindInt64(2, forced.DeviceID).BindText(3, forced.ContainerID);
    insert.BindText(4, forced.VideoCodecID).BindInt64(5, forced.VideoIndex).BindText(6, forced.AudioCodecID);
    insert.BindInt64(7, forced.AudioIndex).BindText(8, forced.SubtitleCodecID).BindInt64(9, forced.SubtitleIndex);
    insert.BindInt(10, forced.AspectRatio).BindBool(11, forced.Upscale).BindBool(12, forced.IsRemuxing);
    insert.BindBool(13, forced.AudioSync).BindInt(14, forced.FrameRate).BindInt(15, forced.DeviceSystem);
    insert.Step();
}

// Expects a statement standing on a row of SELECT * FROM ForcedFile. Columns are taken by
// position, so a query with fewer or reordered columns would fill the wrong fields.
void CDB::ReadForcedFileRow(const tsm::db::Statement& row, CDBForcedFile* forced) {
    forced->FileID = row.Int64(0);
    forced->DeviceID = row.Int64(1);
    forced->ContainerID = row.Text(2);
    forced->VideoCodecID = row.Text(3);
    forced->VideoIndex = row.Int64(4);
    forced->AudioCodecID = row.Text(5);
    forced->AudioIndex = row.Int64(6);
    forced->SubtitleCodecID = row.Text(7);
    forced->SubtitleIndex = row.Int64(8);
    forced->AspectRatio = row.Int(9);
    forced->Upscale = row.Bool(10);
    forced->IsRemuxing = row.Bool(11);
    forced->AudioSync = row.Bool(12);
    forced->FrameRate = row.Int(13);
    forced->DeviceSystem = row.Int(14);
}

// The record is both key and result: the caller sets FileID and DeviceID, and a match overwrites
// all its fields. Without a match it stays as passed, with nothing returned to tell the
// difference. If several rows match, the first one read is used.
void CDB::GetForcedFile(CDBForcedFile& forced) {
    tsm::db::Statement read = Query("SELECT * FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2");
    if (read.BindInt64(1, forced.FileID).BindInt64(2, forced.DeviceID).StepRow()) ReadForcedFileRow(read, &forced);
}

// With burnInOnly, only rows whose subtitle codec is exactly 'libass' count. One step is enough to
// answer, so no record is filled.
bool CDB::HasForcedFile(long long fileID, long long deviceID, bool burnInOnly) {
    tsm::db::Statement read =
        Query(burnInOnly ? "SELECT * FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2 AND SubtitleCodecID='libass'"
                         : "SELECT * FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2");
    return read.BindInt64(1, fileID).BindInt64(2, deviceID).StepRow();
}

namespace {

// Expects a statement already bound but not yet stepped. Each row becomes its own record, owned by
// the list. The result is the list's full size, so records the caller had in it before are counted
// too.
int ReadForcedFiles(CDB& db, tsm::db::Statement& read, std::list<std::unique_ptr<CDBForcedFile>>& list) {
    while (read.StepRow()) {
        auto forced = std::make_unique<CDBForcedFile>();
        db.ReadForcedFileRow(read, forced.get());
        list.push_back(std::move(forced));
    }
    return static_cast<int>(list.size());
}

}  // namespace

// The file's choices for all renderers, in no promised order.
int CDB::GetForcedFilesOfFile(long long fileID, std::list<std::unique_ptr<CDBForcedFile>>& list) {
    tsm::db::Statement read = Query("SELECT * FROM ForcedFile WHERE FileID=?1");
    read.BindInt64(1, fileID);
    return ReadForcedFiles(*this, read, list);
}

int CDB::GetForcedFilesOfDevice(long long deviceID, std::list<std::unique_ptr<CDBForcedFile>>& list, bool burnInOnly) {
    tsm::db::Statement read =
        Query(burnInOnly ? "SELECT * FROM ForcedFile WHERE DeviceID=?1 AND SubtitleCodecID='libass'"
                         : "SELECT * FROM ForcedFile WHERE DeviceID=?1");
    read.BindInt64(1, deviceID);
    return ReadForcedFiles(*this, read, list);
}

// Matches on file, renderer, container, video codec and audio codec. The stream indexes, subtitle
// codec and other settings are not compared, so rows that differ only in those are deleted
// together.
void CDB::DeleteForcedFile(const CDBForcedFile& forced) {
    tsm::db::Statement remove = Query(
        "DELETE FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2 AND ContainerID=?3 AND VideoCodecID=?4 AND "
        "AudioCodecID=?5");
    remove.BindInt64(1, forced.FileID).BindInt64(2, forced.DeviceID).BindText(3, forced.ContainerID);
    remove.BindText(4, forced.VideoCodecID).BindText(5, forced.AudioCodecID).Step();
}

// With burnInOnly, rows of this file and renderer that have another subtitle codec are kept. The
// condition is the one HasForcedFile tests, so after a successful delete it finds nothing for the
// same arguments.
void CDB::DeleteForcedFiles(long long fileID, long long deviceID, bool burnInOnly) {
    Execute(burnInOnly ? "DELETE FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2 AND SubtitleCodecID='libass'"
                       : "DELETE FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2",
            {fileID, deviceID});
}

void CDB::DeleteForcedFilesOfFile(long long fileID) { Execute("DELETE FROM ForcedFile WHERE FileID=?1", {fileID}); }

// A row that collides on the table's unique key is replaced whole, not merged. The caller
// therefore passes all four texts each time, as an empty one overwrites what was stored.
void CDB::SetAuxFileData(long long fileID, long long deviceID, const std::string& dataA, const std::string& dataB,
                         const std::string& dataC, const std::string& dataD) {
    tsm::db::Statement insert = Query("INSERT OR REPLACE INTO AuxFileData VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    insert.BindInt64(1, fileID).BindInt64(2, deviceID).BindText(3, dataA).BindText(4, dataB).BindText(5, dataC);
    insert.BindText(6, dataD).Step();
}

// Without a stored row the four strings keep what the caller put in them, so defaults can be set
// beforehand.
void CDB::GetAuxFileData(long long fileID, long long deviceID, std::string& dataA, std::string& dataB,
                         std::string& dataC, std::string& dataD) {
    tsm::db::Statement read = Query("SELECT * FROM AuxFileData WHERE FileID=?1 AND DeviceID=?2");
    if (!read.BindInt64(1, fileID).BindInt64(2, deviceID).StepRow()) return;
    // Columns 0 and 1 hold the file and renderer IDs, so the texts start at 2, in the order
    // SetAuxFileData binds them.
    dataA = read.Text(2);
    dataB = read.Text(3);
    dataC = read.Text(4);
    dataD = read.Text(5);
}
