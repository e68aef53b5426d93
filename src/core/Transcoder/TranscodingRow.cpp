#include "core/Transcoder/TranscodingRow.h"

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Records/DBItemFile.h"

CDBTranscoding NewTranscodingRow(bool server, const CDBItemFile& file, const CDBDevice& device,
                                 const std::string& outputPath, bool queued) {
    CDBTranscoding row;
    row.FileID = file.ID;
    row.DeviceID = device.ID;
    row.FilePath = file.Path;
    row.FileTitle = file.Title;
    row.FileType = file.Type;
    row.FileSubtype = file.Subtype;
    row.FileDuration = file.Duration;
    row.Origin = server ? 1 : 2;
    row.StartTime = CDBHelper::Now();
    row.Status = queued ? 1 : 2;  // queued, or starting at once
    row.TranscodingPath = outputPath;
    return row;
}
