#pragma once
// Long columns of ids read without handing each row out. A listing of 100,000
// files spends a third of its time passing rows one by one to the caller; the
// aggregate tsm_ids(?99, x) instead appends x of every row, in the order the rows
// come, to the vector bound at ?99. An aggregate has no order of its own: its rows
// come in the order of the scan the statement names (an INDEXED BY walk of an
// index, a table).

#include <sqlite3.h>

#include <vector>

namespace tsm::db {

constexpr int kIdListParameter = 99;

// Makes tsm_ids known to the connection; false when SQLite refuses.
bool RegisterIdList(sqlite3* db);

// Steps the statement to its end, the first step through firstStep, and appends
// the first column of every row, or what tsm_ids gathered when the statement has
// ?99. Returns SQLITE_DONE, or what the last step gave.
int AppendIds(sqlite3_stmt* statement, int (*firstStep)(sqlite3_stmt*), std::vector<long long>& values);

}  // namespace tsm::db
