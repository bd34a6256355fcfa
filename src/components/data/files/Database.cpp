/*
 * Runs an ODBC query through a chain of components. One opens the connection and lends out its
 * CDatabase, the next opens a forward-only record set on it and pushes that set through its
 * output, and the others read a field from the current row or step through the rows. The record
 * set lives on the query's stack, so the whole chain works inside the query's send call, and
 * receivers may use the pointer only until that call returns. A database error is shown in a
 * message box, and the row components then close the set, which is how a loop upstream learns to
 * stop.
 */
#include "components/data/files/Database.h"

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/MessageBox.h"
#include "platform/odbc/DBException.h"
#include "platform/odbc/Recordset.h"

namespace {

void ShowDatabaseError(const CDBException& error)
{
    AfxMessageBox(CString("Database error: ") + error.m_strError, MB_OK);
}

} // namespace

// ===========================================================================
// CInstDataBase
// ===========================================================================

void CInstDataBase::OnAfterLoad()
{
    if (COutConnector* opened = GetOutput(1))
        opened->SendTrigger(NextCallId());
}

bool CInstDataBase::R2L_GetBoolean(int /*stamp*/, short index)
{
    return index == 1 && m_open;
}

void CInstDataBase::L2R_TriggerId(int /*stamp*/, short index)
{
    if (IsHeldBack())
        return;
    if (index != 1)
        return;
    CInConnector* in = GetInput(0);
    const CString connect = in ? in->GetString(NextCallId(), 0) : CString();
    try {
        // With noOdbcDialog the driver never asks the user for missing connection details, so an
        // incomplete string fails with an error.
        m_database.OpenEx(connect, CDatabase::useCursorLib | CDatabase::noOdbcDialog);
    } catch (const CDBException& error) {
        ShowDatabaseError(error);
        return;
    }
    // Reached only when OpenEx did not throw, so the flag is already true when the trigger below
    // makes receivers pull it.
    m_open = true;
    if (COutConnector* opened = GetOutput(1))
        opened->SendTrigger(NextCallId());
}

CDatabase* CInstDataBase::R2L_GetDataBase(int /*stamp*/, short /*index*/)
{
    return &m_database;
}

// ===========================================================================
// CInstQuery
// ===========================================================================

void CInstQuery::L2R_TriggerId(int /*stamp*/, short index)
{
    if (IsHeldBack())
        return;
    if (index != 2)
        return;
    CInConnector* connection = GetInput(0);
    CDatabase* database = connection ? connection->GetDataBase(NextCallId()) : nullptr;
    CInConnector* text = GetInput(1);
    const CString sql = text ? text->GetString(NextCallId(), 0) : CString();
    if (!database)
        return;
    {
        // The inner block ends the record set's life before the done trigger goes out, so whatever
        // that trigger starts finds this query's set closed. A failed open returns early and sends
        // no done trigger.
        CRecordset recordSet(database);
        try {
            recordSet.Open(CRecordset::forwardOnly, sql, CRecordset::readOnly);
        } catch (const CDBException& error) {
            ShowDatabaseError(error);
            return;
        }
        if (COutConnector* out = GetOutput(0))
            out->SendRecordSet(NextCallId(), &recordSet);
    }
    if (COutConnector* done = GetOutput(1))
        done->SendTrigger(NextCallId());
}

// ===========================================================================
// CInstGetFields
// ===========================================================================

CString CInstGetFields::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_fieldText;
}

void CInstGetFields::L2R_RecordSet(int stamp, CRecordset* recordSet, short index)
{
    // A stamp equal to the last one means this send has already been handled, for example when it
    // arrives by a second path, so it is dropped.
    if (index != 0 || !recordSet || stamp == m_lastPropagationStamp)
        return;
    m_lastPropagationStamp = stamp;
    CInConnector* nameInput = GetInput(1);
    const CString name = nameInput ? nameInput->GetString(NextCallId(), 0) : CString();
    // A set without columns skips the read; the former text stays, yet both outputs are still
    // sent.
    if (recordSet->GetODBCFieldCount() > 0) {
        try {
            recordSet->GetFieldValue(name, m_fieldText);
        } catch (const CDBException& error) {
            ShowDatabaseError(error);
            // Closing the set is the signal to a loop further up, which tests IsOpen after each
            // send; the row is not passed on.
            recordSet->Close();
            return;
        }
    }
    if (COutConnector* text = GetOutput(1))
        text->SendTrigger(NextCallId());
    // The set goes on under the incoming stamp and after the text trigger, so this field is
    // handled before the next component reads the same row.
    if (COutConnector* out = GetOutput(0))
        out->SendRecordSet(stamp, recordSet);
}

// ===========================================================================
// CInstRecordLoop
// ===========================================================================

void CInstRecordLoop::L2R_RecordSet(int stamp, CRecordset* recordSet, short index)
{
    if (index != 0 || !recordSet || stamp == m_lastPropagationStamp)
        return;
    m_lastPropagationStamp = stamp;
    COutConnector* out = GetOutput(0);
    try {
        while (!recordSet->IsEOF()) {
            // Every row needs its own id, since receivers ignore a stamp they have just seen and
            // would otherwise take only the first row.
            if (out)
                out->SendRecordSet(NextCallId(), recordSet);
            // A receiver may have closed the set after an error, and moving on in a closed set
            // would fail in turn.
            if (!recordSet->IsOpen())
                return;
            recordSet->MoveNext();
        }
    } catch (const CDBException& error) {
        ShowDatabaseError(error);
        recordSet->Close();
    }
}
