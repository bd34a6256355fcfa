/*
 * Carries out the database classes' work as ODBC calls and turns return codes into Status values.
 * A connection needs an environment, and a statement needs a connection; each handle is given to
 * the caller only on success and is then the caller's to free. Execute runs a statement and lists
 * its columns, whose count the caller hands back to FetchRow for every row. FetchRow moves the
 * cursor and reads the fields from left to right. Diagnostics are read from a handle before it is
 * freed, as they are lost with it.
 */
#include "platform/odbc/OdbcBackend_p.h"

#include <algorithm>
#include <cstring>
#include <sql.h>
#include <sqlext.h>

#include "platform/odbc/ConnectString.h"

namespace {

using pf::odbc::Status;

// The size of each piece a field is read in; a piece holds one byte less,
// the driver ends it with a zero byte.
constexpr SQLLEN kPieceSize = 256;

// SQL_SUCCESS_WITH_INFO counts as success: the call worked but left a warning, such as a text cut
// to fit its buffer.
bool Succeeded(SQLRETURN ret)
{
    return ret == SQL_SUCCESS || ret == SQL_SUCCESS_WITH_INFO;
}

// The failure of a call on a handle, with its diagnostic records.
Status Failure(SQLRETURN ret, SQLSMALLINT handleType, SQLHANDLE handle, const char* fallback)
{
    std::string text;
    // Records are numbered from 1 and read until the call gives no more. A null handle skips the
    // loop, so the fallback text is used.
    for (SQLSMALLINT record = 1; handle; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        if (!Succeeded(
                SQLGetDiagRec(handleType, handle, record, state, &native, message, sizeof message, &length)))
            break;
        if (!text.empty())
            text += '\n';
        text += reinterpret_cast<const char*>(message);
    }
    // Drivers may quote parts of the connect string in their messages, so the text is masked
    // before it leaves.
    return {false, ret, pf::odbc::MaskSecrets(text.empty() ? std::string(fallback) : text)};
}

Status DescribeColumns(SQLHSTMT stmt, std::vector<std::string>& columns)
{
    SQLSMALLINT count = 0;
    SQLRETURN ret = SQLNumResultCols(stmt, &count);
    if (!Succeeded(ret))
        return Failure(ret, SQL_HANDLE_STMT, stmt, "the result cannot be described");
    columns.clear();
    // ODBC numbers result columns from 1; with a count of 0 the loop does not run and the list
    // stays empty.
    for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(count); ++column) {
        std::vector<SQLCHAR> name(256);
        SQLSMALLINT length = 0;
        for (;;) {
            ret = SQLDescribeCol(stmt, column, name.data(), SQLSMALLINT(name.size()), &length, nullptr,
                nullptr, nullptr, nullptr);
            if (!Succeeded(ret))
                return Failure(ret, SQL_HANDLE_STMT, stmt, "the result cannot be described");
            // `length` is the full name length even when the name was cut. A name of 300 bytes
            // does not fit in 256, so the buffer grows to 301 and the column is described again.
            if (size_t(length) < name.size())
                break;
            name.resize(size_t(length) + 1);
        }
        columns.emplace_back(reinterpret_cast<const char*>(name.data()), size_t(length));
    }
    return {};
}

// Repeated SQLGetData calls on one column each return the next part. A text of 600 bytes reports
// 600, 345 and 90 bytes left, and is put together from pieces of 255, 255 and 90.
Status ReadField(SQLHSTMT stmt, SQLUSMALLINT column, std::string& value)
{
    value.clear();
    for (;;) {
        SQLCHAR piece[kPieceSize];
        SQLLEN indicator = 0;
        const SQLRETURN ret = SQLGetData(stmt, column, SQL_C_CHAR, piece, kPieceSize, &indicator);
        // The field was used up by the piece before, so what has been collected is the whole
        // value.
        if (ret == SQL_NO_DATA)
            return {};
        if (!Succeeded(ret))
            return Failure(ret, SQL_HANDLE_STMT, stmt, "a field cannot be read");
        // NULL leaves the value empty, so a caller cannot tell it from an empty text.
        if (indicator == SQL_NULL_DATA)
            return {};
        // A piece the rest did not fit in is full; the last one holds what
        // the indicator says.
        const bool full
            = ret == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= kPieceSize);
        if (full) {
            value.append(reinterpret_cast<const char*>(piece), size_t(kPieceSize - 1));
            continue;
        }
        // When the driver gives no total, the zero byte marks the end of the last piece; otherwise
        // the indicator does, limited to what a piece can hold.
        const size_t length = indicator == SQL_NO_TOTAL
            ? ::strnlen(reinterpret_cast<const char*>(piece), size_t(kPieceSize))
            : std::min(size_t(indicator), size_t(kPieceSize - 1));
        value.append(reinterpret_cast<const char*>(piece), length);
        return {};
    }
}

} // namespace

namespace pf::odbc {

Status NewEnvironment(void*& env)
{
    SQLHENV handle = SQL_NULL_HENV;
    // Without an environment there is no handle to ask for diagnostics, hence the fixed text.
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
        return {false, SQL_ERROR, "the driver manager could not be started"};
    // The version must be set before a connection handle is allocated on the environment.
    SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    env = handle;
    return {};
}

void FreeEnvironment(void* env)
{
    if (env)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

std::vector<std::string> RegisteredDrivers(void* env)
{
    std::vector<std::string> names;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[512] = {};
        SQLSMALLINT nameLength = 0;
        SQLCHAR attributes[2048] = {};
        SQLSMALLINT attributesLength = 0;
        // The end of the list and an error both stop the loop. A list cut short by an error makes
        // the connect check refuse more drivers, not fewer.
        if (!Succeeded(SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes,
                sizeof attributes, &attributesLength)))
            break;
        names.emplace_back(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

Status Connect(void* env, const std::string& connect, void*& dbc)
{
    SQLHDBC handle = SQL_NULL_HDBC;
    SQLRETURN ret = SQLAllocHandle(SQL_HANDLE_DBC, env, &handle);
    if (!Succeeded(ret))
        return Failure(ret, SQL_HANDLE_ENV, env, "no connection handle");
    // SQLDriverConnect takes a non-const text, so it gets a zero-ended copy of its own.
    std::vector<SQLCHAR> text(connect.begin(), connect.end());
    text.push_back(0);
    ret = SQLDriverConnect(handle, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(ret)) {
        // The diagnostics belong to the connection handle, so they are collected before it is
        // freed.
        const Status failure = Failure(ret, SQL_HANDLE_DBC, handle, "the connection failed");
        SQLFreeHandle(SQL_HANDLE_DBC, handle);
        return failure;
    }
    dbc = handle;
    return {};
}

void Disconnect(void* dbc)
{
    if (!dbc)
        return;
    // ODBC refuses to free a connection handle that is still connected, so the disconnect comes
    // first.
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

Status Execute(void* dbc, const std::string& sql, void*& stmt, std::vector<std::string>& columns)
{
    SQLHSTMT handle = SQL_NULL_HSTMT;
    SQLRETURN ret = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle);
    if (!Succeeded(ret))
        return Failure(ret, SQL_HANDLE_DBC, dbc, "no statement handle");
    // Cursor type and concurrency are set before the statement runs, as they shape the cursor it
    // opens.
    SQLSetStmtAttr(handle, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(handle, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    ret = SQLExecDirect(handle, text.data(), SQLINTEGER(sql.size()));
    // SQL_NO_DATA is no failure here: an UPDATE or DELETE that touches no row answers it.
    Status status = Succeeded(ret) || ret == SQL_NO_DATA
        ? DescribeColumns(handle, columns)
        : Failure(ret, SQL_HANDLE_STMT, handle, "the statement failed");
    // Also reached when the statement ran but its columns could not be described; the handle is
    // freed in both cases.
    if (!status.ok) {
        SQLFreeHandle(SQL_HANDLE_STMT, handle);
        return status;
    }
    stmt = handle;
    return {};
}

Status FetchRow(void* stmt, size_t columnCount, bool& end, std::vector<std::string>& values)
{
    values.clear();
    const SQLRETURN ret = SQLFetch(stmt);
    // The end of the result is a success with `end` set and no values, apart from a failed read.
    end = ret == SQL_NO_DATA;
    if (end)
        return {};
    if (!Succeeded(ret))
        return Failure(ret, SQL_HANDLE_STMT, stmt, "the next record cannot be read");
    values.resize(columnCount);
    for (size_t column = 0; column < columnCount; ++column) {
        // Columns are read in rising order because many drivers do not let SQLGetData go back to
        // an earlier one.
        Status status = ReadField(stmt, SQLUSMALLINT(column + 1), values[column]);
        if (!status.ok)
            return status;
    }
    return {};
}

void FreeStatement(void* stmt)
{
    if (stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

} // namespace pf::odbc
