// CRecordset: the result of one SQL statement on an open CDatabase, read
// forward-only and read-only, one record at a time. Open runs the statement
// and moves to the first record; MoveNext goes on; IsEOF tells when no
// record is left (and always once the record set is closed). Each record's
// fields are read whole when the record is reached: texts of any length,
// NULL as "". The destructor closes the record set.
//
// Failures raise CDBException with the driver's text.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CDatabase;

class CRecordset {
public:
    enum : UINT { forwardOnly = 3 };
    enum : DWORD { readOnly = 0x0004 };

    explicit CRecordset(CDatabase* pDatabase) : m_pDatabase(pDatabase) { }
    ~CRecordset();
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    // Runs the statement and moves to its first record. Only forward-only
    // read-only record sets exist here: any other type or option raises
    // CDBException, as does a connection that is not open. [any]
    BOOL Open(UINT nOpenType, const char* lpszSQL, DWORD dwOptions);
    BOOL IsOpen() const { return m_hstmt != nullptr; }
    // Frees the statement; the record set is at its end from now on. [any]
    void Close();

    BOOL IsEOF() const { return !IsOpen() || m_eof; }
    // The next record; raises CDBException at the end or when closed. [any]
    void MoveNext();
    // The number of result columns (0 for a statement without a result).
    short GetODBCFieldCount() const { return short(m_names.size()); }
    // The current record's field of that column name (ASCII case ignored);
    // raises CDBException without a current record or such a column. [any]
    void GetFieldValue(const char* lpszName, CString& strValue) const;

private:
    // The next record's fields; at the end sets the end mark. A failed
    // read closes the record set and raises CDBException.
    void Fetch();

    CDatabase* m_pDatabase;
    void* m_hstmt = nullptr; // SQLHSTMT
    bool m_eof = true;
    std::vector<std::string> m_names;
    std::vector<std::string> m_values; // the current record's fields
};
