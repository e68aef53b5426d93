/*
 * Fills a transcode's row in memory and returns it; nothing is saved here.
 */
#include "core/Transcoder/TranscodingRow.h"

#include "core/Database/Helper/DBHelper.h"
#include "core/Records/DBFileColumns.h"
#include "core/Records/DBItemFile.h"

CDBTranscoding NewTranscodingRow(bool server, const CDBItemFile& file, const CDBDevice& device,
                                 const std::string& outputPath, bool queued) {
    CDBTranscoding row;
    // The file's columns go in first, so the assignments below have the last word on any column
    // both would set.
    CopyFileColumns(file, row);
    row.DeviceID = device.ID;
    row.Origin = server ? 1 : 2;
    row.StartTime = CDBHelper::Now();
    row.Status = queued ? 1 : 2;  // queued, or starting at once
    row.TranscodingPath = outputPath;
    return row;
}
