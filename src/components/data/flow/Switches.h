// The two-input routing components: the switches (the output follows the
// input that changed last), the selects (a boolean input chooses between a
// FALSE and a TRUE value) and the sample and holds (a trigger on input 1
// copies input 0 into a held value).
//
// A change upstream arrives as a trigger on the pin of the input it feeds;
// the components announce their own changes with a trigger on output 0,
// passed on with the received stamp (the Int Switch alone sends a new one,
// so that its own output fed back to an input does not switch it again).
// Everything runs on the thread that pulls or pushes, under the graph mutex.
#pragma once

#include <vector>

#include "components/data/DataComponents.h"
#include "core/graph/InstBase.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"

namespace pf::data {

// The format versions from which the stored state is read.
inline constexpr WORD kSwitchSelectionVersion = 40; // the switches' selected input
inline constexpr WORD kSelectorStateVersion = 75;   // the selects' last selector
inline constexpr WORD kHeldValueVersion = 40;       // the held sample

} // namespace pf::data

// ===========================================================================
// CInstSwitchBase: the selected input (0 or 1 for two-input switches) and
// the stamp of the last change, and the stored selection.
// ===========================================================================
class CInstSwitchBase : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // The selected input, 1 byte, from the selection version on. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23
    void SaveData(CArchive& archive) override;                   // slot 24

    BYTE m_selected = 0;
    int m_lastStamp = -1;

protected:
    // The format version from which the selection is stored.
    virtual WORD SelectionVersion() const { return pf::data::kSwitchSelectionVersion; }
    // One change delivered over several links counts once: the same stamp
    // on the selected pin again. [any]
    bool IsRepeat(int stamp, short pin) const { return stamp == m_lastStamp && pin == m_selected; }
    // Input 1 for pin 1, else input 0. [any]
    CInConnector* InputFor(int pin) const { return GetInput(pin == 1 ? 1 : 0); }
    void PassOn(int stamp) { m_outputs[0]->SendTrigger(stamp); }
};

// ===========================================================================
// CInstFloatSwitch: keeps the value the selected input had when it changed.
// ===========================================================================
class CInstFloatSwitch : public CInstSwitchBase {
public:
    using CInstSwitchBase::CInstSwitchBase;

    void OnAfterLoad() override;                         // slot 47 [gui]
    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

    float m_value = 0.0f;
};

// ===========================================================================
// CInstIntSwitch: as the Float Switch, but sends with a new stamp and
// ignores a trigger carrying the stamp it sent last.
// ===========================================================================
class CInstIntSwitch : public CInstSwitchBase {
public:
    using CInstSwitchBase::CInstSwitchBase;

    void OnAfterLoad() override;                         // slot 47 [gui]
    int R2L_GetInt(int stamp, short index) override;     // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

    int m_lastSentStamp = -1;
    int m_value = 0;
};

// ===========================================================================
// CInstStringSwitch: keeps no value; every pull reads the selected input.
// ===========================================================================
class CInstStringSwitch : public CInstSwitchBase {
public:
    using CInstSwitchBase::CInstSwitchBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65 [any]
    void L2R_TriggerId(int stamp, short index) override;              // slot 91 [any]
};

// ===========================================================================
// CInstColourSwitch: a change on an input that gives no colour (unlinked)
// is dropped; the selection is stored at every format version.
// ===========================================================================
class CInstColourSwitch : public CInstSwitchBase {
public:
    using CInstSwitchBase::CInstSwitchBase;

    void OnAfterLoad() override;                                  // slot 47 [gui]
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override; // slot 67 [any]
    void L2R_TriggerId(int stamp, short index) override;          // slot 91 [any]

    Gdiplus::ARGB m_colour = 0xFF000000;

protected:
    WORD SelectionVersion() const override { return 0; }

private:
    // Takes the input's colour when it gives one. [any]
    bool ReadColour(int pin, int stamp);
};

// ===========================================================================
// CInstFloatArraySwitch: selects any pin, reads arrays from pins 0 and 1,
// keeps the previous array when the input gives none.
// ===========================================================================
class CInstFloatArraySwitch : public CInstSwitchBase {
public:
    using CInstSwitchBase::CInstSwitchBase;

    void OnAfterLoad() override;                                     // slot 47 [gui]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_array;

private:
    void ReadArray(int pin, int stamp);
};

// ===========================================================================
// CInstSelectBase: the trigger rule of the selects. Input 2 is the
// selector; a change of the value the selector does not choose, or a
// selector that did not change, sends nothing.
// ===========================================================================
class CInstSelectBase : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // The last selector, 1 byte, from the selector-state version on. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23
    void SaveData(CArchive& archive) override;                   // slot 24
    void L2R_TriggerId(int stamp, short index) override;         // slot 91 [any]

    bool m_lastSelector = false;

protected:
    // A cached value computed for this very stamp is out of date. [any]
    virtual void DropValueOf(int /*stamp*/) { }
    bool ReadSelector(int stamp) { return m_inputs[2]->GetBoolean(stamp); }
    // Input 1 when the selector is true, else input 0.
    CInConnector* Chosen(bool selector) const { return m_inputs[selector ? 1 : 0]; }
};

// ===========================================================================
// CInstCachedSelect: a value pulled once per stamp; the Float Select reads
// the selector input at the pulled stamp, the Int Select goes by the last
// selector.
// ===========================================================================
template <class T> class CInstCachedSelect : public CInstSelectBase {
public:
    using CInstSelectBase::CInstSelectBase;

    T m_value = T();
    int m_valueStamp = -1;

protected:
    void DropValueOf(int stamp) override
    {
        if (m_valueStamp == stamp)
            m_valueStamp = -1;
    }
    // The cached value, or the pull through `read` at a new stamp. [any]
    template <class Read> T Cached(int stamp, Read read)
    {
        if (stamp == m_valueStamp)
            return m_value;
        m_valueStamp = stamp;
        m_value = read();
        return m_value;
    }
};

class CInstFloatSelect : public CInstCachedSelect<float> {
public:
    using CInstCachedSelect::CInstCachedSelect;

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
};

class CInstIntSelect : public CInstCachedSelect<int> {
public:
    using CInstCachedSelect::CInstCachedSelect;

    int R2L_GetInt(int stamp, short index) override; // slot 64 [any]
};

// ===========================================================================
// CInstStringSelect: no cache; it answers colour pulls the same way, so a
// colour keyword chosen by the select reaches a colour user.
// ===========================================================================
class CInstStringSelect : public CInstSelectBase {
public:
    using CInstSelectBase::CInstSelectBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65 [any]
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;     // slot 67 [any]
};

// ===========================================================================
// CInstSampleAndHoldBase: only pin 1 acts: it samples input 0 and passes
// the trigger on with its stamp.
// ===========================================================================
class CInstSampleAndHoldBase : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

protected:
    // Whether a pin-1 trigger of this stamp samples. [any]
    virtual bool Accepts(int /*stamp*/) { return true; }
    // Reads input 0 at the stamp into the held value. [any]
    virtual void Sample(int stamp) = 0;
};

class CInstFloatSampleAndHold : public CInstSampleAndHoldBase {
public:
    using CInstSampleAndHoldBase::CInstSampleAndHoldBase;

    // The held value as a 4-byte float, from the held-value version on. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23
    void SaveData(CArchive& archive) override;                   // slot 24
    float R2L_GetFloat(int stamp, short index) override;         // slot 63 [any]

    float m_held = 0.0f;

protected:
    void Sample(int stamp) override;
};

// Samples once per stamp.
class CInstIntSampleAndHold : public CInstSampleAndHoldBase {
public:
    using CInstSampleAndHoldBase::CInstSampleAndHoldBase;

    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    int R2L_GetInt(int stamp, short index) override;             // slot 64 [any]

    int m_held = 0;
    int m_lastStamp = -1;

protected:
    bool Accepts(int stamp) override;
    void Sample(int stamp) override;
};

class CInstStringSampleAndHold : public CInstSampleAndHoldBase {
public:
    using CInstSampleAndHoldBase::CInstSampleAndHoldBase;

    void LoadData(CArchive& archive, WORD fileVersion) override;      // slot 23 [gui]
    void SaveData(CArchive& archive) override;                        // slot 24 [gui]
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65 [any]

    CString m_held;

protected:
    void Sample(int stamp) override;
};

// Keeps the held area when input 0 gives none; stores nothing.
class CInstAreaSampleAndHold : public CInstSampleAndHoldBase {
public:
    using CInstSampleAndHoldBase::CInstSampleAndHoldBase;

    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override; // slot 66 [any]

    Gdiplus::RectF m_held{0.0f, 0.0f, 0.0f, 0.0f};

protected:
    void Sample(int stamp) override;
};
