#include "platform/odbc/SqliteGuard.h"

#include <mutex>
#include <sqlite3.h>
#include <strings.h>

namespace {

int Authorize(void* /*context*/, int action, const char* /*first*/, const char* second,
    const char* /*database*/, const char* /*trigger*/)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        // For a function the second text names it.
        return second && ::strcasecmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

int GuardConnection(sqlite3* db, char** /*error*/, const sqlite3_api_routines* /*api*/)
{
    sqlite3_enable_load_extension(db, 0);
    sqlite3_set_authorizer(db, &Authorize, nullptr);
    return SQLITE_OK;
}

} // namespace

namespace pf::odbc {

void InstallSqliteGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The entry point's type is fixed by the registry of automatic
        // extensions, which stores it as a function without arguments.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&GuardConnection));
    });
}

} // namespace pf::odbc
