// CException: the base of the exceptions the class library raises (file,
// archive, database). They are thrown by value and caught by reference near
// the operation that started the work.
#pragma once

#include <exception>

#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"

class CException : public CObject, public std::exception {
public:
    explicit CException(const CString& message) : m_message(message) {}

    const char* what() const noexcept override { return m_message.GetString(); }
    CString GetErrorMessage() const { return m_message; }
    // Shows the message in a box of the given kind and gives the answer.
    int ReportError(UINT type = MB_OK) const;

private:
    CString m_message;
};
