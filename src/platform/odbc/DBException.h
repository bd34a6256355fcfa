// CDBException: the database error the class library raises. Its text is
// what the driver manager or the driver said (secrets masked), or our own
// text for what is refused before the driver is asked. It never holds the
// connect string.
#pragma once

#include "platform/mfc/Exception.h"
#include "platform/mfc/String.h"

class CDBException : public CException {
public:
    CDBException(const CString& error, int retCode)
        : CException(error), m_strError(error), m_nRetCode(retCode)
    { }

    CString m_strError; // the diagnostic texts, one per line
    int m_nRetCode;     // the ODBC return code (-1 for our own refusals)
};
