// The scalar value components: Float (type ids 11 and, as a variable, 118),
// Int (29 and 119) and Boolean (406). Each holds one number or truth value
// that the user types (or, for Boolean, clicks), that is stored with the
// schematic and passed downstream as a pull answer and as a trigger on each
// change; CInstTypedValue (ValueBase.h) carries the protocol.
//
// Float and Int are dragged on their spinner strip (ValueSpinner.h);
// Boolean toggles on a press anywhere on it.
//
// Text forms, always in the C locale: a Float is written with "%g" and read
// like atof, an Int with "%d" and read like atoi (saturating beyond the int
// range), a Boolean is "True" or "False" and reads true only for exactly
// "True".
#pragma once

#include "components/data/values/ValueBase.h"
#include "components/data/values/ValueDrag.h"
#include "components/data/values/ValueSpinner.h"

class CArchive;

// ---------------------------------------------------------------------------
// The traits of the three values (see CInstTypedValue).
struct CFloatValueTraits {
    using Type = float;
    static constexpr int kControlResource = 184;
    static constexpr bool kControlMarksPull = false;
    static float FromText(const CString& text);
    static CString ToText(float value);
    static float Pull(CInConnector& input, int stamp) { return input.GetFloat(stamp); }
    static float PullControl(CPropertiesLink& link, int stamp) { return link.R2L_GetFloat(stamp); }
    static void Read(CArchive& archive, float& value);
    static void Write(CArchive& archive, float value);
    static constexpr Gdiplus::ARGB kDragColour = 0xFF4080E6;
    static float DragStep(float dx, float dy, bool ctrl, bool shift, float lastStep)
    {
        return pf::FloatDragStep(dx, dy, ctrl, shift, lastStep);
    }
    static float DragValue(float start, float dy, float step) { return pf::FloatDragValue(start, dy, step); }
};

struct CIntValueTraits {
    using Type = int;
    static constexpr int kControlResource = 184;
    static constexpr bool kControlMarksPull = false;
    static int FromText(const CString& text);
    static CString ToText(int value);
    static int Pull(CInConnector& input, int stamp) { return input.GetInt(stamp); }
    static int PullControl(CPropertiesLink& link, int stamp) { return link.R2L_GetInt(stamp); }
    static void Read(CArchive& archive, int& value);
    static void Write(CArchive& archive, int value);
    static constexpr Gdiplus::ARGB kDragColour = 0xFF008400;
    static float DragStep(float dx, float dy, bool ctrl, bool shift, float lastStep)
    {
        return pf::IntDragStep(dx, dy, ctrl, shift, lastStep);
    }
    static int DragValue(int start, float dy, float step) { return pf::IntDragValue(start, dy, step); }
};

struct CBooleanValueTraits {
    using Type = bool;
    static constexpr int kControlResource = 187;
    // A check box answers pulls of its own change from the value stored.
    static constexpr bool kControlMarksPull = true;
    static bool FromText(const CString& text);
    static CString ToText(bool value);
    static bool Pull(CInConnector& input, int stamp) { return input.GetBoolean(stamp); }
    static bool PullControl(CPropertiesLink& link, int stamp) { return link.R2L_GetBoolean(stamp); }
    // One byte, 0 or 1 (any other byte reads true).
    static void Read(CArchive& archive, bool& value);
    static void Write(CArchive& archive, bool value);
};

// ===========================================================================
// CInstFloat
// ===========================================================================
class CInstFloat : public CInstSpinnerValue<CFloatValueTraits> {
public:
    using CInstSpinnerValue::CInstSpinnerValue;

    float R2L_GetFloat(int stamp, short index) override; // slot 63: through the cache [any]
};

// ===========================================================================
// CInstInt
// ===========================================================================
class CInstInt : public CInstSpinnerValue<CIntValueTraits> {
public:
    using CInstSpinnerValue::CInstSpinnerValue;

    int R2L_GetInt(int stamp, short index) override; // slot 64: through the cache [any]
};

// ===========================================================================
// CInstBoolean
// ===========================================================================
class CInstBoolean : public CInstTypedValue<CBooleanValueTraits> {
public:
    // A box of 6 squares showing "False". [gui]
    CInstBoolean(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                 BYTE gridY);

    // slot 21: a press (kind 0) anywhere toggles the value: a new stamp
    // goes out on output 0 and into the control of a property, the box is
    // repainted and the schematic window is told of the edit ("False" to
    // "True" or back) with the silent flag set, for its undo. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    bool R2L_GetBoolean(int stamp, short index) override; // slot 70: through the cache [any]
    int GetEditMode(int x, int y) override;               // slot 118: 0, no text cursor [gui]
};
