// The Message Log, which sits in a View line and writes down, as text, the
// triggers passing down through it and the repaint requests coming back up
// to it; and the Sync component, a String input without behaviour.
#pragma once

#include <string>

#include "components/data/DataComponents.h"
#include "core/graph/InstBase.h"
#include "platform/mfc/String.h"

// ===========================================================================
// CInstMessageLog: input 0 View, input 1 Clear; output 0 View, output 1 the
// log as a String. Every change of the log is announced on output 1.
// ===========================================================================
class CInstMessageLog : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // Output 1 answers the log, so that a text display can show it. [any]
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65
    // A repaint request through output 0 is logged and goes no further;
    // through any other output it is ignored. [gui]
    void R2L_Invalidate(int stamp, short index) override; // slot 86
    // Pin 0: logged, passed on down output 0, then announced; pin 1: the
    // log is emptied and that announced. [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91

    CString m_log;

private:
    void Append(const std::string& line);
};

// ===========================================================================
// CInstSync: the base behaviour only.
// ===========================================================================
class CInstSync : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;
};
