// The ODBC driver manager's and SQLite's entry points that the database
// classes call, opened at the first call (LateLibrary.h): only a schematic
// with a database component loads unixODBC and SQLite. Each forwards to the
// library's own; without the library an ODBC call fails as a call the driver
// manager refuses, a SQLite call as one SQLite refuses.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include "platform/win32/LateLibrary.h"

namespace {

// The library object is made on the first ODBC call and shared by all ODBC entries below. The
// language makes the first use of a local static safe across threads.
pf::LateLibrary& Odbc()
{
    static pf::LateLibrary library("libodbc.so.2");
    return library;
}

// Kept apart from the ODBC library, so that either can be absent without affecting calls into the
// other.
pf::LateLibrary& Sqlite()
{
    static pf::LateLibrary library("libsqlite3.so.0");
    return library;
}

// The library's own function for the declaration `declared`, looked up once.
#define PF_LATE_CALL(library, declared, failure, ...)                                                        \
    static auto* const entry = library().Entry(#declared, &declared);                                        \
    return entry ? entry(__VA_ARGS__) : (failure)

} // namespace

extern "C" {

// The first ODBC call when a connection is opened, so an absent library shows up here:
// NewEnvironment gets SQL_ERROR and reports that the driver manager could not be started.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output)
{
    PF_LATE_CALL(Odbc, SQLAllocHandle, SQL_ERROR, type, input, output);
}

// Null output pointers are passed on as they are; DescribeColumns uses them for the details it
// does not need.
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT statement, SQLUSMALLINT column, SQLCHAR* name,
    SQLSMALLINT bufferLength, SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
    SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable)
{
    PF_LATE_CALL(Odbc, SQLDescribeCol, SQL_ERROR, statement, column, name, bufferLength, nameLength, dataType,
        columnSize, decimalDigits, nullable);
}

// Disconnect ignores the result and goes on to free the handle.
SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection)
{
    PF_LATE_CALL(Odbc, SQLDisconnect, SQL_ERROR, connection);
}

// The output buffer may be null with size 0, which is how Connect declines the completed
// connection string.
SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND window, SQLCHAR* in, SQLSMALLINT inLength,
    SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion)
{
    PF_LATE_CALL(Odbc, SQLDriverConnect, SQL_ERROR, connection, window, in, inLength, out, outMax, outLength,
        completion);
}

// On SQL_ERROR the loop in RegisteredDrivers ends at once, and the list of drivers stays empty.
SQLRETURN SQL_API SQLDrivers(SQLHENV environment, SQLUSMALLINT direction, SQLCHAR* description,
    SQLSMALLINT descriptionMax, SQLSMALLINT* descriptionLength, SQLCHAR* attributes,
    SQLSMALLINT attributesMax, SQLSMALLINT* attributesLength)
{
    PF_LATE_CALL(Odbc, SQLDrivers, SQL_ERROR, environment, direction, description, descriptionMax,
        descriptionLength, attributes, attributesMax, attributesLength);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length)
{
    PF_LATE_CALL(Odbc, SQLExecDirect, SQL_ERROR, statement, text, length);
}

// The substitute result is SQL_ERROR and not SQL_NO_DATA, which FetchRow would take for the
// regular end of the rows.
SQLRETURN SQL_API SQLFetch(SQLHSTMT statement)
{
    PF_LATE_CALL(Odbc, SQLFetch, SQL_ERROR, statement);
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    PF_LATE_CALL(Odbc, SQLFreeHandle, SQL_ERROR, type, handle);
}

// Here too SQL_NO_DATA would mislead: ReadField would take it for a field that was read to its
// end.
SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT targetType,
    SQLPOINTER target, SQLLEN bufferLength, SQLLEN* lengthOrIndicator)
{
    PF_LATE_CALL(
        Odbc, SQLGetData, SQL_ERROR, statement, column, targetType, target, bufferLength, lengthOrIndicator);
}

// SQL_ERROR reads as "no more records" in Failure, which then falls back on its caller's text.
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
    SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength)
{
    PF_LATE_CALL(Odbc, SQLGetDiagRec, SQL_ERROR, type, handle, record, state, nativeError, message,
        bufferLength, textLength);
}

// On failure `count` is left untouched, so the caller has to look at the result first.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT statement, SQLSMALLINT* count)
{
    PF_LATE_CALL(Odbc, SQLNumResultCols, SQL_ERROR, statement, count);
}

// The attribute set by NewEnvironment is an integer carried in the pointer argument, so its length
// is passed as 0.
SQLRETURN SQL_API SQLSetEnvAttr(
    SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    PF_LATE_CALL(Odbc, SQLSetEnvAttr, SQL_ERROR, environment, attribute, value, length);
}

// Integer attributes travel in the pointer argument here as well, as Execute does for the cursor
// settings.
SQLRETURN SQL_API SQLSetStmtAttr(
    SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    PF_LATE_CALL(Odbc, SQLSetStmtAttr, SQL_ERROR, statement, attribute, value, length);
}

// The registration is process-wide within the loaded libsqlite3, so it reaches the driver's
// connections only when the driver uses that same library.
int sqlite3_auto_extension(void (*entryPoint)(void))
{
    PF_LATE_CALL(Sqlite, sqlite3_auto_extension, SQLITE_ERROR, entryPoint);
}

// Called from GuardConnection with the handle SQLite passes in, which has to belong to the library
// opened here.
int sqlite3_enable_load_extension(sqlite3* db, int onoff)
{
    PF_LATE_CALL(Sqlite, sqlite3_enable_load_extension, SQLITE_ERROR, db, onoff);
}

// SQLite keeps one authorizer per connection, so a later call on the same handle replaces the
// guard's.
int sqlite3_set_authorizer(sqlite3* db,
    int (*authorize)(void*, int, const char*, const char*, const char*, const char*), void* context)
{
    PF_LATE_CALL(Sqlite, sqlite3_set_authorizer, SQLITE_ERROR, db, authorize, context);
}

} // extern "C"
