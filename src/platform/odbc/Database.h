// CDatabase: one connection to an ODBC data source through unixODBC, opened
// with a connect string. The string is checked first (ConnectString.h) and
// never kept, shown or logged; the driver's completed connection string,
// which echoes the password, is never asked for. unixODBC has no dialog to
// ask the user for missing details, so connections never prompt.
//
// The record sets opened on a connection are closed with it. A connection
// is used by one thread at a time (the graph mutex serialises the
// components that use it).
#pragma once

#include <set>

#include "platform/mfc/Types.h"

class CRecordset;

class CDatabase {
public:
    // OpenEx options. The cursor library is not loaded (record sets are
    // forward-only, which every driver offers itself) and there is never a
    // dialog, so useCursorLib and noOdbcDialog change nothing.
    enum : DWORD {
        useCursorLib = 0x0004,
        noOdbcDialog = 0x0008,
    };

    CDatabase() = default;
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Connects with the connect string. On success an earlier connection
    // (and its record sets) is closed and the new one kept; on failure
    // raises CDBException and the earlier connection stays as it was.
    // [any]
    BOOL OpenEx(const char* lpszConnectString, DWORD dwOptions = 0);
    BOOL IsOpen() const { return m_hdbc != nullptr; }
    // Closes the record sets opened on the connection, then the
    // connection. [any]
    void Close();

    // The record sets' registration, and the handle they open statements
    // on (null while closed). [any]
    void AddRecordset(CRecordset* recordset) { m_recordsets.insert(recordset); }
    void RemoveRecordset(CRecordset* recordset) { m_recordsets.erase(recordset); }
    void* GetConnectionHandle() const { return m_hdbc; }

private:
    void* m_henv = nullptr; // SQLHENV
    void* m_hdbc = nullptr; // SQLHDBC
    std::set<CRecordset*> m_recordsets;
};
