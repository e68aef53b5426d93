// The elementary streams of library files (FileStreams). A file's streams come
// back in the order they were stored; the video list takes image streams too.
#include <sqlite3.h>

#include "core/Database/Main/DB.h"
#include "core/Records/DBLog.h"

// Stores, reads, changes and deletes rows of FileStreams, and sorts a file's rows into the lists
// of its item record. The INSERT names no columns, so values go in by position: the NULL takes
// column 0 and parameter n takes column n, the same numbers ReadStreamRow uses to read them back.
// A change to the table's columns has to be made in both places. Reads turn each row into a record
// owned by a unique_ptr; GetItemStreams hands it on to AddStreamToFile, while the reads by id and
// by type give it straight to the caller.
bool CDB::AddStream(long long fileID, const CDBStream* stream) {
    tsm::db::Statement insert = Query(
        "INSERT INTO FileStreams VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
        "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)");
    if (!insert.Ok()) return false;
    // The file id argument, not the record's FileID, names the file.
    insert.BindInt64(1, fileID).BindInt(2, stream->Type).BindText(3, stream->Codec).BindInt(4, stream->CodecID);
    insert.BindInt(5, stream->Width).BindInt(6, stream->Height).BindInt(7, stream->Bitrate);
    insert.BindInt(8, stream->Level).BindInt(9, stream->Profile).BindDouble(10, stream->Framerate);
    insert.BindInt(11, stream->AspectRatioNum).BindInt(12, stream->AspectRatioDen).BindInt(13, stream->Flags);
    insert.BindInt(14, stream->Flags2).BindInt(15, stream->Channels).BindInt(16, stream->Samplerate);
    insert.BindInt(17, stream->SampleFormat).BindInt(18, stream->BitsPerPixel).BindInt(19, stream->Subsampling);
    insert.BindInt(20, stream->Compression).BindInt(21, stream->Rotation).BindInt(22, stream->PixelFormat);
    insert.BindInt(23, stream->StreamIndex).BindText(24, stream->StreamLanguage).BindInt(25, stream->FourCCTag);
    insert.BindInt(26, stream->StreamDisposition).BindText(27, stream->Description);
    if (insert.StepDone()) return true;
    DB_LOG(SEVERE, "CDB::AddStream", "Cannot add stream %s to file %lld", stream->Codec.c_str(), fileID);
    return false;
}

// Needs a row in the table's own column order, as SELECT * gives it; a query with fewer or
// reordered columns would fill the wrong members.
std::unique_ptr<CDBStream> CDB::ReadStreamRow(const tsm::db::Statement& row) {
    auto stream = std::make_unique<CDBStream>();
    stream->ID = row.Int64(0);
    stream->FileID = row.Int64(1);
    stream->Type = row.Int(2);
    stream->Codec = row.Text(3);
    // The list below takes columns 4 to 23 in turn: CodecID gets 4, Framerate 10, StreamIndex 23.
    // Its order is the table's order, so a member moved in it would read its neighbour's value.
    // Framerate is an int in the record although AddStream binds it as a double.
    int column = 4;
    for (int* member : {&stream->CodecID,        &stream->Width,        &stream->Height,       &stream->Bitrate,
                        &stream->Level,          &stream->Profile,      &stream->Framerate,    &stream->AspectRatioNum,
                        &stream->AspectRatioDen, &stream->Flags,        &stream->Flags2,       &stream->Channels,
                        &stream->Samplerate,     &stream->SampleFormat, &stream->BitsPerPixel, &stream->Subsampling,
                        &stream->Compression,    &stream->Rotation,     &stream->PixelFormat,  &stream->StreamIndex})
        *member = row.Int(column++);
    stream->StreamLanguage = row.Text(24);
    stream->FourCCTag = row.Int(25);
    stream->StreamDisposition = row.Int(26);
    stream->Description = row.Text(27);
    return stream;
}

bool CDB::GetItemStreams(CDBItemFile* file) {
    tsm::db::Statement read = Query("SELECT * FROM FileStreams WHERE FileID=?1");
    if (!read.Ok()) return false;
    read.BindInt64(1, file->ID);
    // Kept after the loop to tell the end of the rows from an error. When a read fails midway, the
    // streams found so far stay in the file's lists.
    int rc;
    while ((rc = read.Step()) == SQLITE_ROW) AddStreamToFile(ReadStreamRow(read), file);
    return rc == SQLITE_DONE;
}

// Takes ownership of the stream. One of an unknown type is logged and freed on return, and the
// caller's read goes on, so GetItemStreams can succeed with fewer streams than the file has rows.
void CDB::AddStreamToFile(std::unique_ptr<CDBStream> stream, CDBItemFile* file) {
    switch (stream->Type) {
        case 10:
            file->AudioStreams.push_back(std::move(stream));
            break;
        case 11:
        case 12:
            file->VideoStreams.push_back(std::move(stream));
            break;
        case 14:
            file->SubtitleStreams.push_back(std::move(stream));
            break;
        default:
            DB_LOG(SEVERE, "CDB::GetItemStreams", "Unknown stream type %d in item %lld", stream->Type, file->ID);
    }
}

// Leaves the caller's pointer as it was when no row is found.
void CDB::GetStream(long long streamID, std::unique_ptr<CDBStream>& stream) {
    tsm::db::Statement read = Query("SELECT * FROM FileStreams WHERE ID=?1");
    if (read.BindInt64(1, streamID).StepRow()) stream = ReadStreamRow(read);
}

// Adds to the end of the list without clearing it, and stops at the first step that gives no row
// without telling why.
void CDB::GetItemStreamsByType(long long fileID, CDBStreamList& streams, int type) {
    tsm::db::Statement read = Query("SELECT * FROM FileStreams WHERE FileID=?1 AND Type=?2");
    read.BindInt64(1, fileID).BindInt(2, type);
    while (read.StepRow()) streams.push_back(ReadStreamRow(read));
}

void CDB::DeleteStream(long long streamID) { Execute("DELETE FROM FileStreams WHERE ID=?1", {streamID}); }

void CDB::UpdateStreamInfo(long long streamID, const std::string& description, const std::string& language) {
    tsm::db::Statement update = Query("UPDATE FileStreams SET Description=?2, StreamLanguage=?3 WHERE ID=?1");
    update.BindInt64(1, streamID).BindText(2, description).BindText(3, language).Step();
}
