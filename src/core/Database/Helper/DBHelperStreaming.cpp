// Files being sent to devices (Streaming).
//
// Both programs run a streaming-status thread over the same rows. A pass sets
// Processing on every row, works through them and clears it again; a thread that
// finds a row with Processing set skips its pass, so the two rarely walk the rows
// at the same time.

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBStreaming.h"

namespace {

// Every column but Processing (13), which no record carries.
std::unique_ptr<CDBStreaming> ReadStreaming(const tsm::db::Statement& row) {
    auto s = std::make_unique<CDBStreaming>();
    s->ID = row.Int64(0);
    s->FileID = row.Int64(1);
    s->DeviceID = row.Int64(2);
    s->FilePath = row.Text(3);
    s->FileTitle = row.Text(4);
    s->FileType = row.Int(5);
    s->FileSubtype = row.Int(6);
    s->FileDuration = row.Int64(7);
    s->CurrentByte = row.Int64(8);
    s->TotalBytes = row.Int64(9);
    s->Origin = row.Int(10);
    s->StartTime = tsm::OleDateTime(row.Double(11));
    s->LastSent = tsm::OleDateTime(row.Double(12));
    s->Visible = row.Bool(14);
    s->PlayCountSet = row.Bool(15);
    s->TranscodingID = row.Int64(16);
    s->StatusSeconds = row.Int(17);
    return s;
}

}  // namespace

long long CDBHelper::AddStreaming(const CDBStreaming& s) {
    tsm::db::Statement insert(m_DB,
                              "INSERT INTO Streaming VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                              "?13, ?14, ?15, ?16, ?17)");
    insert.BindInt64(1, s.FileID)
        .BindInt64(2, s.DeviceID)
        .BindText(3, s.FilePath)
        .BindText(4, s.FileTitle)
        .BindInt(5, s.FileType)
        .BindInt(6, s.FileSubtype)
        .BindInt64(7, s.FileDuration)
        .BindInt64(8, s.CurrentByte)
        .BindInt64(9, s.TotalBytes)
        .BindInt(10, s.Origin)
        .BindDouble(11, s.StartTime.Value())
        .BindDouble(12, s.LastSent.Value())
        .BindInt(13, 0)
        .BindBool(14, s.Visible)
        .BindBool(15, s.PlayCountSet)
        .BindInt64(16, s.TranscodingID)
        .BindInt(17, s.StatusSeconds)
        .Step();
    // A row the file and device already have fails on the unique index: 0, no row.
    return insert.InsertedRowId();
}

long long CDBHelper::GetStreamingID(long long fileId, long long deviceId) {
    tsm::db::Statement read(m_DB, "SELECT ID FROM Streaming WHERE FileID=?1 AND DeviceID=?2");
    return read.BindInt64(1, fileId).BindInt64(2, deviceId).StepRow() ? read.Int64(0) : 0;
}

void CDBHelper::UpdateStreaming(long long id, long long currentByte, long long totalBytes) {
    // A stream that a device resumes shows again in the status view.
    tsm::db::Statement update(m_DB,
                              "UPDATE Streaming SET CurrentByte=?2, TotalBytes=?3, LastSent=?4, Visible=1 WHERE ID=?1");
    update.BindInt64(1, id).BindInt64(2, currentByte).BindInt64(3, totalBytes).BindDouble(4, Now().Value()).Step();
}

void CDBHelper::DeleteStreaming(long long id) {
    tsm::db::Statement remove(m_DB, "DELETE FROM Streaming WHERE ID=?1");
    remove.BindInt64(1, id).Step();
}

void CDBHelper::DeleteOwnStreamings() {
    tsm::db::Statement remove(m_DB, "DELETE FROM Streaming WHERE Origin=?1");
    remove.BindInt(1, Side()).Step();
}

int CDBHelper::GetStreamings(std::vector<std::unique_ptr<CDBStreaming>>& streamings, bool visibleOnly) {
    tsm::db::Statement read(m_DB, visibleOnly ? "SELECT * FROM Streaming WHERE Visible=1" : "SELECT * FROM Streaming");
    while (read.StepRow()) streamings.push_back(ReadStreaming(read));
    return static_cast<int>(streamings.size());
}

bool CDBHelper::IsStreaming(bool visibleOnly) {
    tsm::db::Statement read(
        m_DB, visibleOnly ? "SELECT ID FROM Streaming WHERE Visible=1 LIMIT 1" : "SELECT ID FROM Streaming LIMIT 1");
    return read.StepRow();
}

void CDBHelper::SetStreamingProcessing(bool processing) {
    tsm::db::Statement update(m_DB, "UPDATE Streaming SET Processing=?1");
    update.BindBool(1, processing).Step();
}

bool CDBHelper::IsStreamingProcessing() {
    tsm::db::Statement read(m_DB, "SELECT ID FROM Streaming WHERE Processing=1 LIMIT 1");
    return read.StepRow() && read.Int64(0) > 0;
}

void CDBHelper::SetStreamingVisible(long long id, bool visible) {
    tsm::db::Statement update(m_DB, "UPDATE Streaming SET Visible=?2 WHERE ID=?1");
    update.BindInt64(1, id).BindBool(2, visible).Step();
}

void CDBHelper::SetStreamingPlayCountSet(long long id, bool set) {
    tsm::db::Statement update(m_DB, "UPDATE Streaming SET PlayCountSet=?2 WHERE ID=?1");
    update.BindInt64(1, id).BindBool(2, set).Step();
}
