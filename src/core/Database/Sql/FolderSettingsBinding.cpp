/*
 * Maps the folder-update settings to nine consecutive statement parameters and back from nine
 * consecutive columns, in one shared order.
 */
#include "core/Database/Sql/FolderSettingsBinding.h"

#include "core/Database/Sql/DBStatement.h"

namespace tsm::db {

void BindSettings(Statement& statement, int firstIndex, const CDBUpdateFolderSettings& s) {
    const bool switches[] = {s.Setting1, s.Setting2, s.Setting3, s.Setting4,
                             s.Setting5, s.Setting6, s.Setting7, s.Setting8};
    // With firstIndex 3, Setting1 to Setting8 take parameters 3 to 10 and Setting9 takes 11.
    for (int i = 0; i < 8; ++i) statement.BindBool(firstIndex + i, switches[i]);
    statement.BindInt(firstIndex + 8, s.Setting9);
}

void ReadSettings(const Statement& row, int firstColumn, CDBUpdateFolderSettings& s) {
    // Must keep the order used in BindSettings, or stored values would land in the wrong switches.
    bool* switches[] = {&s.Setting1, &s.Setting2, &s.Setting3, &s.Setting4,
                        &s.Setting5, &s.Setting6, &s.Setting7, &s.Setting8};
    for (int i = 0; i < 8; ++i) *switches[i] = row.Bool(firstColumn + i);
    s.Setting9 = row.Int(firstColumn + 8);
}

}  // namespace tsm::db
