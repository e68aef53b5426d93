/*
 * Releases the main, helper and config database connections in turn, passing false to each.
 */
#include "core/Library/Intake/PassConnections.h"

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"

void ReleasePassConnections() {
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
}
