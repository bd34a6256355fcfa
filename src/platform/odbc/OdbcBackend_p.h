// The calls into unixODBC, behind plain C++ types: the ODBC headers declare
// Windows type names of their own that clash with the class library's, so
// only OdbcBackend.cpp includes them. Handles travel as void*.
//
// Every failing call answers a Status whose text is the driver manager's or
// the driver's diagnostics, one record per line, secrets masked.
#pragma once

#include <string>
#include <vector>

namespace pf::odbc {

struct Status {
    bool ok = true;
    int ret = 0;       // the ODBC return code
    std::string error; // diagnostics, secrets masked
};

// An environment of the driver manager (ODBC 3 behaviour).
Status NewEnvironment(void*& env);
void FreeEnvironment(void* env);
// The driver names registered with the driver manager.
std::vector<std::string> RegisteredDrivers(void* env);

// Connects without ever prompting; the driver's completed connection string
// is not asked for. On failure `dbc` stays null.
Status Connect(void* env, const std::string& connect, void*& dbc);
void Disconnect(void* dbc);

// Runs one statement with a forward-only, read-only cursor and describes
// its result columns (none for a statement without a result). On failure
// `stmt` stays null.
Status Execute(void* dbc, const std::string& sql, void*& stmt, std::vector<std::string>& columns);
// The next row, every field read whole through SQLGetData in pieces (NULL
// as ""); `end` when no row is left.
Status FetchRow(void* stmt, size_t columnCount, bool& end, std::vector<std::string>& values);
void FreeStatement(void* stmt);

} // namespace pf::odbc
