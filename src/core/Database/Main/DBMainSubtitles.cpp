// Subtitle tracks of library files, already converted to ASS text (Subtitles), and
// the track chosen for a file, for all renderers (device 0) or for one
// (SubtitlesToFiles). A track's key is the path of its subtitle file, or
// "<file id>_<stream index>" for a stream inside the media file; keys compare
// exactly, as every path does on Linux.
#include <cstring>

#include "core/Database/Main/DB.h"
#include "core/Records/DBRecords.h"

void CDB::AddSubtitle(long long fileID, int type, const std::string& language, const std::string& key, const char* data,
                      int length) {
    tsm::db::Statement insert = Query("INSERT INTO Subtitles VALUES(NULL, ?1, ?2, ?3, ?4, ?5)");
    insert.BindInt64(1, fileID).BindInt(2, type).BindText(3, language).BindText(4, key);
    insert.BindBlob(5, data, data ? length : 0).Step();
}

void CDB::DeleteSubtitle(long long fileID, const std::string& key) {
    tsm::db::Statement remove = Query("DELETE FROM Subtitles WHERE FileID=?1 AND SubtitleFile=?2");
    remove.BindInt64(1, fileID).BindText(2, key).Step();
}

void CDB::DeleteSubtitlesByPrefix(long long fileID, const std::string& prefix) {
    // An exact prefix: LIKE would fold case and read % and _ in a file name as
    // wildcards. Keys of embedded streams start with the file id, never with a path.
    tsm::db::Statement remove =
        Query("DELETE FROM Subtitles WHERE FileID=?1 AND substr(SubtitleFile, 1, length(?2))=?2");
    remove.BindInt64(1, fileID).BindText(2, prefix).Step();
}

long long CDB::GetSubtitleID(long long fileID, const std::string& key) {
    tsm::db::Statement read = Query("SELECT ID FROM Subtitles WHERE FileID=?1 AND SubtitleFile=?2");
    read.BindInt64(1, fileID).BindText(2, key);
    return read.StepRow() ? read.Int64(0) : 0;
}

void CDB::ReadSubtitleRow(const tsm::db::Statement& row, CDBSubtitle* subtitle) {
    subtitle->ID = row.Int64(0);
    subtitle->FileID = row.Int64(1);
    subtitle->SubtitleType = row.Int(2);
    subtitle->SubtitleLanguage = row.Text(3);
    subtitle->SubtitleFile = row.Text(4);
    const std::string data = row.Text(5);
    subtitle->SubtitleData.reset();
    subtitle->SubtitleDataLength = 0;
    if (data.empty()) return;
    // One zero byte more, so the text reads as a C string.
    subtitle->SubtitleData = std::make_unique<char[]>(data.size() + 1);
    std::memcpy(subtitle->SubtitleData.get(), data.data(), data.size());
    subtitle->SubtitleData[data.size()] = '\0';
    subtitle->SubtitleDataLength = static_cast<int>(data.size());
}

int CDB::GetSubtitles(long long fileID, std::list<std::unique_ptr<CDBSubtitle>>& subtitles) {
    tsm::db::Statement read = Query("SELECT * FROM Subtitles WHERE FileID=?1");
    read.BindInt64(1, fileID);
    while (read.StepRow()) {
        auto subtitle = std::make_unique<CDBSubtitle>();
        ReadSubtitleRow(read, subtitle.get());
        subtitles.push_back(std::move(subtitle));
    }
    return static_cast<int>(subtitles.size());
}

bool CDB::GetSubtitle(long long subtitleID, std::unique_ptr<CDBSubtitle>& subtitle) {
    tsm::db::Statement read = Query("SELECT * FROM Subtitles WHERE ID=?1");
    if (!read.BindInt64(1, subtitleID).StepRow()) return false;
    subtitle = std::make_unique<CDBSubtitle>();
    ReadSubtitleRow(read, subtitle.get());
    return true;
}

void CDB::UpdateSubtitle(long long subtitleID, const std::string& language, const char* data, int length) {
    if (data && length > 0) {
        tsm::db::Statement update = Query("UPDATE Subtitles SET SubtitleLanguage=?2, SubtitleData=?3 WHERE ID=?1");
        update.BindInt64(1, subtitleID).BindText(2, language).BindBlob(3, data, length).Step();
        return;
    }
    tsm::db::Statement update = Query("UPDATE Subtitles SET SubtitleLanguage=?2 WHERE ID=?1");
    update.BindInt64(1, subtitleID).BindText(2, language).Step();
}

void CDB::SetDeviceSubtitle(long long fileID, long long deviceID, long long subtitleID) {
    Execute("DELETE FROM SubtitlesToFiles WHERE FileID=?1 AND DeviceID=?2", {fileID, deviceID});
    Execute("INSERT OR REPLACE INTO SubtitlesToFiles VALUES(?1, ?2, ?3)", {fileID, subtitleID, deviceID});
}

long long CDB::GetDeviceSubtitle(long long fileID, long long deviceID) {
    return QueryID("SELECT SubtitleID FROM SubtitlesToFiles WHERE FileID=?1 AND DeviceID=?2", {fileID, deviceID});
}

std::vector<long long> CDB::GetFilesWithDeviceSubtitleOff(long long deviceID) {
    std::vector<long long> files;
    tsm::db::Statement read = Query("SELECT FileID FROM SubtitlesToFiles WHERE DeviceID=?1 AND SubtitleID<0");
    read.BindInt64(1, deviceID);
    while (read.StepRow()) files.push_back(read.Int64(0));
    return files;
}

void CDB::DeleteDeviceSubtitle(long long fileID, long long deviceID, long long subtitleID) {
    Execute("DELETE FROM SubtitlesToFiles WHERE FileID=?1 AND DeviceID=?2 AND SubtitleID=?3",
            {fileID, deviceID, subtitleID});
}
