#pragma once
// Reading single values of the library's rows in the end-to-end tests, and the
// short clips they add.
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "core/Database/Sql/DBStatement.h"
#include "support/NetNamespace.h"

namespace tsm::test {

// The first column of the first row; -1 without a row.
inline long long Number(sqlite3* connection, const std::string& sql) {
    tsm::db::Statement statement(connection, sql.c_str());
    return statement.StepRow() ? statement.Int64(0) : -1;
}
inline std::string Text(sqlite3* connection, const std::string& sql) {
    tsm::db::Statement statement(connection, sql.c_str());
    return statement.StepRow() ? statement.Text(0) : "<no row>";
}

// One second of a generated video source.
inline bool MakeClip(const std::string& path, const char* source) {
    const ProcessResult made = RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source,
                                           "-t", "1", "-pix_fmt", "yuv420p", "-y", path},
                                          60000);
    return made.exitCode == 0 && std::filesystem::exists(path);
}

}  // namespace tsm::test
