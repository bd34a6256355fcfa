/*
 * Opens and closes a connection by driving the backend calls and turning their failed Status into
 * CDBException. The new environment and connection are built in local variables and replace the
 * members only once connected. Closing goes from the inside out: record sets, connection,
 * environment.
 */
#include "platform/odbc/Database.h"

#include <string>
#include <strings.h>
#include <vector>

#include "platform/odbc/ConnectString.h"
#include "platform/odbc/DBException.h"
#include "platform/odbc/OdbcBackend_p.h"
#include "platform/odbc/Recordset.h"
#include "platform/odbc/SqliteGuard.h"

namespace {

bool IsRegistered(const std::vector<std::string>& drivers, const std::string& name)
{
    for (const std::string& driver : drivers)
        if (::strcasecmp(driver.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

void ThrowIfFailed(const pf::odbc::Status& status)
{
    if (!status.ok)
        throw CDBException(status.error.c_str(), status.ret);
}

} // namespace

CDatabase::~CDatabase()
{
    Close();
}

BOOL CDatabase::OpenEx(const char* lpszConnectString, DWORD /*dwOptions*/)
{
    // The guard has to be registered before Connect, since it acts on SQLite connections as they
    // are opened.
    pf::odbc::InstallSqliteGuard();
    void* env = nullptr;
    ThrowIfFailed(pf::odbc::NewEnvironment(env));
    const std::string connect = lpszConnectString ? lpszConnectString : "";
    const std::vector<std::string> drivers = pf::odbc::RegisteredDrivers(env);
    const std::string refusal = pf::odbc::ConnectStringRefusal(
        connect, [&](const std::string& name) { return IsRegistered(drivers, name); });
    void* dbc = nullptr;
    pf::odbc::Status status;
    if (refusal.empty())
        status = pf::odbc::Connect(env, connect, dbc);
    else
        status = {false, -1, "connect string refused (" + refusal + ")"};
    if (!status.ok) {
        // ThrowIfFailed leaves the function, so the environment must be freed first; a failed
        // Connect leaves no connection handle behind.
        pf::odbc::FreeEnvironment(env);
        ThrowIfFailed(status);
    }
    Close();
    m_henv = env;
    m_hdbc = dbc;
    return TRUE;
}

void CDatabase::Close()
{
    // Each Close unregisters its record set, so the set shrinks until it is empty; taking begin()
    // afresh avoids using an erased iterator.
    while (!m_recordsets.empty())
        (*m_recordsets.begin())->Close();
    pf::odbc::Disconnect(m_hdbc);
    pf::odbc::FreeEnvironment(m_henv);
    m_hdbc = nullptr;
    m_henv = nullptr;
}
