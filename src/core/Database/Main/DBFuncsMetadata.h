#pragma once
// Bringing a file's links of one metadata kind in line with a newly read list.

#include "core/Records/DBRecords.h"

class CDB;

class CDBFuncsMetadata {
public:
    // Unlinks the old values the new list no longer holds and links the new values
    // the old list did not hold (creating them when needed; their ids are kept in
    // the new list's entries). Values compare ignoring ASCII case; empty ones are
    // left alone.
    static void UpdateFileMetadataList(long long fileID, const CDBMetadataList& oldList, CDBMetadataList& newList,
                                       int dataType, CDB* db);
};
