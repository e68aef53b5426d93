/*
 * Applies the difference between two metadata lists to a file's links: with old values A and B and
 * new values B and C, A is unlinked, B stays untouched and C is linked.
 */
#include "core/Database/Main/DBFuncsMetadata.h"

#include "core/Database/Main/DB.h"
#include "core/Records/DBFuncsFormat.h"

void CDBFuncsMetadata::UpdateFileMetadataList(long long fileID, const CDBMetadataList& oldList,
                                              CDBMetadataList& newList, int dataType, CDB* db) {
    for (const auto& entry : oldList)
        if (entry->ID > 0 && !CDBFuncsFormat::IsMetadataInList(entry->Data, newList))
            db->RemoveMetadataFromFile(fileID, entry->ID);
    for (auto& entry : newList) {
        // An entry skipped here keeps the ID it came with, even zero.
        if (CDBFuncsFormat::IsMetadataInList(entry->Data, oldList)) continue;
        if (entry->ID <= 0) entry->ID = db->SetMetadata(dataType, entry->Data);
        if (entry->ID > 0) db->AddMetadataToFile(fileID, entry->ID);
    }
}
