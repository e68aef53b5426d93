#pragma once
// The columns every Transcoding row of a new transcode starts with: the library
// file, the renderer, who made it, when, its first status and its output.

#include <string>

#include "core/Records/DBQueueRecords.h"

class CDBItemFile;

CDBTranscoding NewTranscodingRow(bool server, const CDBItemFile& file, const CDBDevice& device,
                                 const std::string& outputPath, bool queued);
