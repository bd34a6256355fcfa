// Small components that change the form of a value: floats into an area
// and back, two areas into their union, a float into a trigger, and a
// number into text through a printf-style format. Areas are records of four
// 32-bit floats x, y, width, height in grid squares, passed by address.
#pragma once

#include "components/data/arithmetic/OperatorBase.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"

// ===========================================================================
// CInstFloatToArea
// ===========================================================================
class CInstFloatToArea : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 66: inputs 0 to 3 pulled as floats in this order and kept as x,
    // y, width, height; the kept area's address. [any]
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;
    // slot 91: every trigger passed on to output 0 with its stamp. [any]
    void L2R_TriggerId(int stamp, short index) override;

    Gdiplus::RectF m_area{0, 0, 0, 0};
};

// ===========================================================================
// CInstAreaToFloat
// ===========================================================================
class CInstAreaToFloat : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 63: input 0's area pulled and kept when there is one; x, y,
    // width or height of the kept area for outputs 0 to 3 (so the last
    // area read when there is none now), 0 for any other output. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // slot 91: the area pulled and kept as for a pull, then the trigger
    // passed on to outputs 0, 1, 2 and 3 in this order. [any]
    void L2R_TriggerId(int stamp, short index) override;

    Gdiplus::RectF m_area{0, 0, 0, 0};

private:
    void ReadArea(int stamp);
};

// ===========================================================================
// CInstAreaUnion: the smallest area enclosing the areas of inputs 0 and 1;
// the other area when one input has none. Triggers pass once per stamp.
// ===========================================================================
class CInstAreaUnion : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 66: with both areas, their union kept and its address answered;
    // with one, that input's own area; none without either. [any]
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;

    Gdiplus::RectF m_area{0, 0, 0, 0};
};

// ===========================================================================
// CInstFloatToTrigger: a float's change becomes a plain trigger.
// ===========================================================================
class CInstFloatToTrigger : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 91: every trigger passed on to output 0 with its stamp. [any]
    void L2R_TriggerId(int stamp, short index) override;
};

// ===========================================================================
// CInstFloatToString: a component without function, kept so that stored
// schematics load: a pull answers the empty string and triggers end here.
// ===========================================================================
class CInstFloatToString : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;
};

// ===========================================================================
// CInstFormatString: the number on input 0 (a Float or an Int source read
// through the String connector) as text through the format on input 1
// (SafeFormat.h). A result, once made, answers every pull until the next
// trigger; an empty result is made again at each pull.
// ===========================================================================
class CInstFormatString : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 65: the result, made first with the pull's stamp when it is
    // empty. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // slot 91: the result emptied and made again with the trigger's stamp,
    // then every trigger passed on to output 0 with it. [any]
    void L2R_TriggerId(int stamp, short index) override;

    CString m_result;

private:
    // With an empty result: the format pulled with the stamp; unless it
    // asks for a text or a count, and when input 0 is linked, input 0
    // pulled as a float with the stamp and formatted, as a float when the
    // output at its first link is a Float, else as an int. [any]
    void MakeResult(int stamp);
};
