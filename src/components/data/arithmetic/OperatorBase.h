// CInstOperatorBase: the base of the components that compute a value from
// their inputs when pulled (arithmetic, functions, comparisons, boolean
// logic, conversions). They originate no trigger: a trigger arriving on an
// input is passed on with the stamp it came with, once per stamp, so that a
// trigger reaching two inputs of one component (one change fanned out to
// both) leaves it once.
//
// The counting components and the trigger gates (Counters.h,
// TriggerGates.h) build on it for its pulls and sends, and handle triggers
// their own way.
//
// Stamps and kept results are read and written without a lock on the thread
// that pulls or pushes; the graph mutex serialises those walks.
#pragma once

#include "components/data/DataComponents.h"
#include "core/graph/InstBase.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"

class CInstOperatorBase : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // slot 91: a stamp equal to the last trigger stamp is ignored; a new one
    // is stored and goes on with a trigger on output 0. [any]
    void L2R_TriggerId(int stamp, short index) override;

    // The last trigger stamp handled; -1 before any.
    int m_lastTriggerStamp = -1;

    // An input's value pulled with the stamp, merged over its links as the
    // input merges them; the unlinked value (0, false, empty, none) when the
    // component has no such input. Public so that the families can name
    // them as template arguments. [any]
    float PullFloat(int input, int stamp);
    int PullInt(int input, int stamp);
    bool PullBoolean(int input, int stamp);
    CString PullString(int input, int stamp);
    Gdiplus::RectF* PullArea(int input, int stamp);

protected:
    // Stores a stamp that differs from the last trigger stamp and answers
    // true; the same stamp again answers false and changes nothing. [any]
    bool TakeNewStamp(int stamp);
    // A trigger with the stamp out of an output; nothing when the component
    // has no such output. [any]
    void PassOn(int stamp, int output = 0);
};
