/*
 * Runs a statement through the backend and keeps the current row as two parallel lists, column
 * names and values. Open and MoveNext both load a row through Fetch, which also sets the end mark.
 * While a statement is held, the record set is registered with its database, so that closing the
 * connection closes it too.
 */
#include "platform/odbc/Recordset.h"

#include <strings.h>

#include "platform/odbc/DBException.h"
#include "platform/odbc/Database.h"
#include "platform/odbc/OdbcBackend_p.h"

namespace {

[[noreturn]] void Throw(const std::string& text, int ret = -1)
{
    throw CDBException(text.c_str(), ret);
}

} // namespace

CRecordset::~CRecordset()
{
    Close();
}

BOOL CRecordset::Open(UINT nOpenType, const char* lpszSQL, DWORD dwOptions)
{
    // These checks come before Close, so a refused call leaves an earlier result as it was.
    if (nOpenType != forwardOnly || dwOptions != readOnly)
        Throw("only forward-only read-only record sets are offered");
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        Throw("the database is not open");
    Close();
    void* stmt = nullptr;
    const pf::odbc::Status status
        = pf::odbc::Execute(m_pDatabase->GetConnectionHandle(), lpszSQL ? lpszSQL : "", stmt, m_names);
    if (!status.ok)
        Throw(status.error, status.ret);
    m_hstmt = stmt;
    // Registered before the first Fetch, because a failing Fetch closes the record set and takes
    // it out again.
    m_pDatabase->AddRecordset(this);
    m_eof = false;
    Fetch();
    return TRUE;
}

void CRecordset::Close()
{
    // The database pointer is used only while a statement is held, so closing twice does nothing
    // more.
    if (m_hstmt) {
        pf::odbc::FreeStatement(m_hstmt);
        m_hstmt = nullptr;
        m_pDatabase->RemoveRecordset(this);
    }
    m_eof = true;
    m_names.clear();
    m_values.clear();
}

void CRecordset::MoveNext()
{
    if (IsEOF())
        Throw("no record after the end of the record set");
    Fetch();
}

void CRecordset::GetFieldValue(const char* lpszName, CString& strValue) const
{
    if (IsEOF())
        Throw("the record set has no current record");
    const std::string name = lpszName ? lpszName : "";
    for (size_t column = 0; column < m_names.size(); ++column) {
        // With repeated column names the leftmost one answers.
        if (::strcasecmp(m_names[column].c_str(), name.c_str()) == 0) {
            strValue = m_values[column];
            return;
        }
    }
    Throw("the record set has no field named " + name);
}

void CRecordset::Fetch()
{
    // Fetching from a statement without result columns is an error in ODBC, so the end is set
    // directly.
    if (m_names.empty()) { // a statement without a result
        m_eof = true;
        return;
    }
    bool end = false;
    const pf::odbc::Status status = pf::odbc::FetchRow(m_hstmt, m_names.size(), end, m_values);
    if (!status.ok) {
        Close();
        Throw(status.error, status.ret);
    }
    m_eof = end;
}
