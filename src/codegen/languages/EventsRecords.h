// The records an Events script leaves in its code block: one handler per
// "trigger" or "midievent" handler of the script, and the script's named
// float values. The code block owns both lists.
#pragma once

#include <memory>

#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"

// ---------------------------------------------------------------------------
// CEventsHandler: one handler of a script.
// ---------------------------------------------------------------------------
class CEventsHandler : public CObject {
public:
    CEventsHandler(const CString& name, const CString& event, const CString& body);
    ~CEventsHandler() override = default;

    // "\r\n***** name.event *****\r\n" followed by the body.
    CString Dump() const;

    CString m_name;  // the input the handler serves
    CString m_event; // "trigger" or "midievent"
    CString m_body;  // the statements as written, first character to the last ";"
};

// ---------------------------------------------------------------------------
// CEventsVarBase / CEventsVar: a named float value of a script.
// ---------------------------------------------------------------------------
class CEventsVarBase : public CObject {
public:
    // Kinds of value; a float is the only one.
    enum : int { kFloat = 0 };

    ~CEventsVarBase() override = default;

    // Sets the value when the record is a float with storage.
    void SetValue(float value);
    // The stored float, or 0 when the record is not a float with storage.
    float GetValue() const;

    int32_t m_kind = kFloat;
    CString m_name;
    std::unique_ptr<float> m_pValue;

protected:
    CEventsVarBase() = default;
};

class CEventsVar : public CEventsVarBase {
public:
    CEventsVar(const CString& name, float value);
    ~CEventsVar() override = default;
};
