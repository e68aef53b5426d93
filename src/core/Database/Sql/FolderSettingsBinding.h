#pragma once
// The nine folder-update switches travel as nine consecutive parameters or columns
// (switches as 1 or 0) in the configuration database and in the file queue.

#include "core/Records/DBQueueRecords.h"

namespace tsm::db {
class Statement;

void BindSettings(Statement& statement, int firstIndex, const CDBUpdateFolderSettings& settings);
void ReadSettings(const Statement& row, int firstColumn, CDBUpdateFolderSettings& settings);
}  // namespace tsm::db
