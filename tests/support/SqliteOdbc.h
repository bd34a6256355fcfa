#pragma once
// The SQLite ODBC driver for the database tests: registered under the name
// "SQLite3" in a private driver list of this process (ODBCSYSINI), so the
// tests need neither root nor the machine's registration, and SQLite
// database files made with the SQLite library itself, each test its own.
//
// The suites that use it skip only when the driver is not installed (its
// path is found when the tree is configured, PF_SQLITE_ODBC_DRIVER).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>

#include "support/TestEnv.h"

namespace pf_test {

// The driver's file; empty when it was not found.
inline std::string SqliteOdbcDriverPath()
{
    const std::string path = PF_SQLITE_ODBC_DRIVER;
    return !path.empty() && std::filesystem::exists(path) ? path : std::string();
}

// Registers the driver privately, once per process, before the driver
// manager reads its lists; false when the driver is missing.
inline bool RegisterSqliteOdbcDriver()
{
    static const bool registered = [] {
        const std::string driver = SqliteOdbcDriverPath();
        if (driver.empty())
            return false;
        const std::string folder = ScratchDir("odbc-drivers");
        WriteFileText(folder + "/odbcinst.ini",
            "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + driver + "\nSetup=" + driver + "\n");
        WriteFileText(folder + "/odbc.ini", "");
        ::setenv("ODBCSYSINI", folder.c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        ::setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
        return true;
    }();
    return registered;
}

#define PF_REQUIRE_SQLITE_ODBC()                                                                             \
    do {                                                                                                     \
        if (!pf_test::RegisterSqliteOdbcDriver())                                                            \
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";                       \
    } while (false)

// Runs SQL on a database file with the SQLite library (the file is made
// when missing); fails the test on an error.
inline void RunSqlite(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << text;
}

// The connect string of a database file through the private driver.
inline std::string SqliteConnect(const std::string& file)
{
    return "DRIVER={SQLite3};Database=" + file + ";";
}

} // namespace pf_test
