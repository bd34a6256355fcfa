/*
 * Passes an exception's stored message to AfxMessageBox and returns its answer.
 */
#include "platform/mfc/Exception.h"

int CException::ReportError(UINT type) const
{
    return AfxMessageBox(m_message.GetString(), type);
}
