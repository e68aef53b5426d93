#pragma once
// What a helper-database row that names a library file (Transcoding, Streaming)
// keeps of it.

#include "core/Records/DBItemFile.h"

template <class Row>
void CopyFileColumns(const CDBItemFile& file, Row& row) {
    row.FileID = file.ID;
    row.FilePath = file.Path;
    row.FileTitle = file.Title;
    row.FileType = file.Type;
    row.FileSubtype = file.Subtype;
    row.FileDuration = file.Duration;
}
