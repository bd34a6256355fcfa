/*
 * Builds the handler records and named float values of an Events script. Writing and reading a
 * value share one check, so a record without float storage ignores writes and reads as 0.
 */
#include "codegen/languages/EventsRecords.h"

// ---------------------------------------------------------------------------
// CEventsHandler
// ---------------------------------------------------------------------------
CEventsHandler::CEventsHandler(const CString& name, const CString& event, const CString& body)
    : m_name(name), m_event(event), m_body(body)
{ }

CString CEventsHandler::Dump() const
{
    CString text;
    text.Format("\r\n***** %s.%s *****\r\n", m_name.GetString(), m_event.GetString());
    text += m_body;
    return text;
}

// ---------------------------------------------------------------------------
// CEventsVarBase / CEventsVar
// ---------------------------------------------------------------------------
void CEventsVarBase::SetValue(float value)
{
    if (m_kind == kFloat && m_pValue)
        *m_pValue = value;
}

float CEventsVarBase::GetValue() const
{
    return (m_kind == kFloat && m_pValue) ? *m_pValue : 0.0f;
}

CEventsVar::CEventsVar(const CString& name, float value)
{
    m_kind = kFloat;
    m_name = name;
    // The base class leaves m_pValue null; without this allocation SetValue would do nothing and
    // GetValue would return 0.
    m_pValue = std::make_unique<float>(value);
}
