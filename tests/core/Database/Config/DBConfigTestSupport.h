#pragma once
// What the configuration and helper database tests share: fixtures from the
// source tree and a plain SQLite connection to look at (or tamper with) a file
// beside the connections under test.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Database/Main/DBFuncs.h"
#include "support/SourceDir.h"

namespace tsm::test {

inline std::string ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name));
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A connection of its own on a database file. Values come back as text, NULL as "NULL".
class RawDB {
public:
    explicit RawDB(const std::string& path) {
        // SQLite's process-wide set-up must come first, as in the programs.
        CDBFuncs::ConfigureSQLite("RawDB");
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &m_DB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(m_DB, 10000);
    }
    ~RawDB() { sqlite3_close(m_DB); }
    RawDB(const RawDB&) = delete;
    RawDB& operator=(const RawDB&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_DB, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
        sqlite3_free(error);
    }

    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_DB, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // The first column of the first row, "" when there is none.
    std::string Value(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? "" : rows[0][0];
    }
    long long Int(const std::string& sql) { return std::atoll(Value(sql).c_str()); }

    // "name TYPE" per column, in table order.
    std::vector<std::string> Columns(const std::string& table) {
        std::vector<std::string> columns;
        for (auto& row : Rows("PRAGMA table_info(" + table + ")"))
            columns.push_back(row[2].empty() ? row[1] : row[1] + " " + row[2]);
        return columns;
    }

private:
    sqlite3* m_DB = nullptr;
};

// Changes that make a file one this program refuses, with the line that says so.
struct RefusedFile {
    const char* change;
    const char* message;
};
inline const std::vector<RefusedFile> kRefusedFiles = {
    {"UPDATE Config SET Version=144",
     "You are trying to open a newer database (144) with an old Tesmarin Media copy (143)!"},
    {"UPDATE Config SET Version=99", "This file is not a recognized Tesmarin Media database!"},
    {"DELETE FROM Config", "This file is not a recognized Tesmarin Media database!"},
};

// Column names alone, for files whose upgraded columns carry no type.
inline std::vector<std::string> Names(std::vector<std::string> columns) {
    for (auto& column : columns) column = column.substr(0, column.find(' '));
    return columns;
}

struct SchemaObject {
    std::string type, name, sql;
};

// The objects a golden fixture lists ("type TAB name TAB CREATE text" per line).
inline std::vector<SchemaObject> GoldenSchema(const std::string& fixture) {
    std::vector<SchemaObject> objects;
    std::istringstream lines(ReadFixture(fixture));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t first = line.find('\t'), second = line.find('\t', first + 1);
        SchemaObject object{line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
        // SQLite keeps the statement without its "IF NOT EXISTS".
        const size_t clause = object.sql.find("IF NOT EXISTS ");
        if (clause != std::string::npos) object.sql.erase(clause, 14);
        objects.push_back(object);
    }
    return objects;
}

// The file holds exactly the golden objects in creation order, with their texts,
// and Config with the listed columns.
inline void ExpectGoldenSchema(RawDB& db, const std::string& fixture, const std::vector<std::string>& configColumns) {
    auto golden = GoldenSchema(fixture);
    auto stored = db.Rows("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    ASSERT_EQ(stored.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i) {
        EXPECT_EQ(stored[i][0], golden[i].type) << i;
        EXPECT_EQ(stored[i][1], golden[i].name) << i;
        if (golden[i].sql != "*") {
            EXPECT_EQ(stored[i][2], golden[i].sql);
        }
    }
    EXPECT_EQ(db.Columns("Config"), configColumns);
}

// The column names of each golden table, as a new file has them.
inline void ExpectGoldenColumnNames(RawDB& db, const std::string& fixture) {
    RawDB fresh(":memory:");
    for (auto& object : GoldenSchema(fixture)) {
        if (object.type != "table" || object.sql == "*") continue;
        fresh.Exec(object.sql);
        EXPECT_EQ(Names(db.Columns(object.name)), Names(fresh.Columns(object.name))) << object.name;
    }
}

}  // namespace tsm::test
