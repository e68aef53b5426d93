#include "core/Database/Sql/DBIdList.h"

#include <new>

#include "core/Records/DBLog.h"

namespace tsm::db {

namespace {

constexpr const char* kPointerType = "tsm::db::IdList";

void Add(sqlite3_context* context, int, sqlite3_value** arguments) {
    auto* values = static_cast<std::vector<long long>*>(sqlite3_value_pointer(arguments[0], kPointerType));
    if (!values) {
        sqlite3_result_error(context, "tsm_ids: no list bound", -1);
        return;
    }
    try {
        values->push_back(sqlite3_value_int64(arguments[1]));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

void Finish(sqlite3_context* context) { sqlite3_result_null(context); }

}  // namespace

bool RegisterIdList(sqlite3* db) {
    // Only statements of this program call it, never a view or trigger of the file.
    return sqlite3_create_function_v2(db, "tsm_ids", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr, Add, Finish,
                                      nullptr) == SQLITE_OK;
}

int AppendIds(sqlite3_stmt* statement, int (*firstStep)(sqlite3_stmt*), std::vector<long long>& values) {
    // Rows after the first are stepped directly: the statement holds its read lock
    // by then, and there is no waiting for one to retry.
    const bool gathered = sqlite3_bind_parameter_count(statement) >= kIdListParameter;
    if (gathered) sqlite3_bind_pointer(statement, kIdListParameter, &values, kPointerType, nullptr);
    int rc = firstStep(statement);
    if (rc != SQLITE_ROW) return rc;
    do {
        if (!gathered) values.push_back(sqlite3_column_int64(statement, 0));
    } while ((rc = sqlite3_step(statement)) == SQLITE_ROW);
    if (rc != SQLITE_DONE)
        DB_LOG(SEVERE, "tsm::db::AppendIds", "Error reading rows: %d (%s)", rc,
               sqlite3_errmsg(sqlite3_db_handle(statement)));
    return rc;
}

}  // namespace tsm::db
