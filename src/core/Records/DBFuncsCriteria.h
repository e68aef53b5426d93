#pragma once
// The stored queries of a dynamic playlist, made from its criteria tree.

#include "core/Records/DBCriteria.h"

class CDBItemFolder;
class CDBItemFile;

class CDBFuncsCriteria {
public:
    // Fills the folder's SelectSQL and CountSQL, one pair per parental level 0 to 7.
    // The selects carry the folder's order and no limit (the listings page them);
    // the counts carry the folder's limit and no order.
    static void BuildCriteriaSQL(CDBItemFolder* folder, const CDBCriteriaList& criteria);
    // The file's metadata list of a list criterion (3, 4, 5, 15, 16); null for other codes.
    static const CDBMetadataList* GetFileMetadata(const CDBItemFile* file, int kind);
};
