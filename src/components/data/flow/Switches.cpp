/*
 * Moves values by push and pull: a trigger on an input pin updates the component's state and is
 * announced on output 0, and the R2L getters then answer from that state or read the chosen input.
 * Where a trigger changes state, the change is stored before the send, because a receiver may pull
 * the new value while the send is still running. Stamps tie together the calls of one change and
 * serve to drop repeats and to reuse values already pulled. The switches choose by m_selected and
 * the selects by the selector, while the sample and holds answer only from their stored copy.
 */
#include "components/data/flow/Switches.h"

#include "platform/mfc/Archive.h"

using pf::data::kHeldValueVersion;
using pf::data::kSelectorStateVersion;

// ===========================================================================
// CInstSwitchBase
// ===========================================================================

void CInstSwitchBase::LoadData(CArchive& archive, WORD fileVersion)
{
    // A file older than the selection version holds no such byte; reading it anyway would shift
    // everything read after it. m_selected then keeps its default of 0. The Colour Switch gives
    // version 0, so it reads the byte from every file.
    if (fileVersion >= SelectionVersion())
        archive >> m_selected;
}

void CInstSwitchBase::SaveData(CArchive& archive)
{
    archive << m_selected;
}

// ===========================================================================
// CInstFloatSwitch
// ===========================================================================

void CInstFloatSwitch::OnAfterLoad()
{
    // Leaves m_lastStamp at -1, so the first pull after loading still reads the input again.
    m_value = InputFor(m_selected)->GetFloat(NextCallId());
}

float CInstFloatSwitch::R2L_GetFloat(int stamp, short /*index*/)
{
    // Before the first change the output shows the selected input as it is.
    if (m_lastStamp == -1) {
        m_lastStamp = stamp;
        m_value = InputFor(m_selected)->GetFloat(stamp);
    }
    // From here on a pull does not touch the input: a new input value shows only once its trigger
    // has gone through L2R_TriggerId.
    return m_value;
}

void CInstFloatSwitch::L2R_TriggerId(int stamp, short index)
{
    // Both stamp and pin must match. After stamp 7 on pin 1, another 7 on pin 1 is dropped, but 7
    // on pin 0 still switches back to input 0.
    if (IsRepeat(stamp, index))
        return;
    m_lastStamp = stamp;
    m_selected = BYTE(index);
    m_value = InputFor(index)->GetFloat(stamp);
    PassOn(stamp);
}

// ===========================================================================
// CInstIntSwitch
// ===========================================================================

void CInstIntSwitch::OnAfterLoad()
{
    m_value = InputFor(m_selected)->GetInt(NextCallId());
}

int CInstIntSwitch::R2L_GetInt(int stamp, short /*index*/)
{
    if (m_lastStamp == -1) {
        m_lastStamp = stamp;
        m_value = InputFor(m_selected)->GetInt(stamp);
    }
    return m_value;
}

void CInstIntSwitch::L2R_TriggerId(int stamp, short index)
{
    // The first test breaks feedback loops. If stamp 7 arrives on pin 1 and goes out as 8, an 8
    // coming back on pin 0 is ignored and input 1 stays selected.
    if (stamp == m_lastSentStamp || IsRepeat(stamp, index))
        return;
    m_lastStamp = stamp;
    m_selected = BYTE(index);
    m_value = InputFor(index)->GetInt(stamp);
    // The new stamp must be stored before PassOn, since the trigger can come back to this
    // component while it is still being sent.
    m_lastSentStamp = NextCallId();
    PassOn(m_lastSentStamp);
}

// ===========================================================================
// CInstStringSwitch
// ===========================================================================

CString CInstStringSwitch::R2L_GetString(int stamp, short /*index*/, int mode)
{
    // With no stored value there is nothing to fill after loading and no first-pull case;
    // m_lastStamp serves the repeat test alone.
    return InputFor(m_selected)->GetString(stamp, mode);
}

void CInstStringSwitch::L2R_TriggerId(int stamp, short index)
{
    if (IsRepeat(stamp, index))
        return;
    m_lastStamp = stamp;
    m_selected = BYTE(index);
    PassOn(stamp);
}

// ===========================================================================
// CInstColourSwitch
// ===========================================================================

bool CInstColourSwitch::ReadColour(int pin, int stamp)
{
    // A null result leaves m_colour as it was, so the getter always has a colour to point to,
    // opaque black at the start.
    const Gdiplus::ARGB* colour = InputFor(pin)->GetColor(stamp);
    if (!colour)
        return false;
    m_colour = *colour;
    return true;
}

void CInstColourSwitch::OnAfterLoad()
{
    ReadColour(m_selected, NextCallId());
}

Gdiplus::ARGB* CInstColourSwitch::R2L_GetColor(int stamp, short /*index*/)
{
    if (m_lastStamp == -1) {
        m_lastStamp = stamp;
        ReadColour(m_selected, stamp);
    }
    return &m_colour;
}

void CInstColourSwitch::L2R_TriggerId(int stamp, short index)
{
    if (IsRepeat(stamp, index))
        return;
    m_lastStamp = stamp;
    // The selection moves only after a successful read, so m_selected and m_colour keep describing
    // the same input when the change is dropped.
    if (!ReadColour(index, stamp))
        return;
    m_selected = BYTE(index);
    PassOn(stamp);
}

// ===========================================================================
// CInstFloatArraySwitch
// ===========================================================================

void CInstFloatArraySwitch::ReadArray(int pin, int stamp)
{
    // InputFor would turn any pin other than 1 into input 0, so without this test a trigger on pin
    // 2 would load the array of input 0.
    if (pin != 0 && pin != 1)
        return;
    if (const CFloatArray* array = InputFor(pin)->GetFloatArray(stamp))
        m_array = *array;
}

void CInstFloatArraySwitch::OnAfterLoad()
{
    ReadArray(m_selected, NextCallId());
}

void CInstFloatArraySwitch::L2R_TriggerId(int stamp, short index)
{
    if (IsRepeat(stamp, index))
        return;
    m_lastStamp = stamp;
    m_selected = BYTE(index);
    // Unlike the Colour Switch, the selection has already moved and the trigger goes on even if no
    // array was read; receivers then get the previous array.
    ReadArray(index, stamp);
    PassOn(stamp);
}

CFloatArray* CInstFloatArraySwitch::R2L_GetFloatArray(int stamp, short /*index*/)
{
    if (m_lastStamp == -1) {
        m_lastStamp = stamp;
        ReadArray(m_selected, stamp);
    }
    // Points to the component's own copy, whose contents change with the next array read.
    return &m_array;
}

// ===========================================================================
// CInstSelectBase
// ===========================================================================

void CInstSelectBase::LoadData(CArchive& archive, WORD fileVersion)
{
    if (fileVersion >= kSelectorStateVersion)
        archive >> m_lastSelector;
}

void CInstSelectBase::SaveData(CArchive& archive)
{
    archive << m_lastSelector;
}

void CInstSelectBase::L2R_TriggerId(int stamp, short index)
{
    // Read at the trigger's stamp for every pin, but m_lastSelector follows it only in the pin 2
    // case below.
    const bool selector = ReadSelector(stamp);
    switch (index) {
    case 0:
    case 1:
        // A change of the value that the selector chooses.
        if (selector == (index == 1))
            m_outputs[0]->SendTrigger(stamp);
        return;
    case 2:
        // Compares with the stored state, so a selector sent again as TRUE after TRUE causes no
        // trigger downstream.
        if (selector == m_lastSelector)
            return;
        // Something may have pulled at this stamp before the selector's trigger arrived. Without
        // the drop, a cached select would answer the coming pull with the value of the old choice.
        // m_lastSelector must also be set before the send, as the Int Select chooses by it.
        DropValueOf(stamp);
        m_lastSelector = selector;
        m_outputs[0]->SendTrigger(stamp);
        return;
    default:
        return;
    }
}

// ===========================================================================
// CInstFloatSelect, CInstIntSelect, CInstStringSelect
// ===========================================================================

float CInstFloatSelect::R2L_GetFloat(int stamp, short /*index*/)
{
    // Cached notes the stamp before it runs the read, so a loop that pulls this select again at
    // the same stamp gets the previous value instead of recursing.
    return Cached(stamp, [&] { return Chosen(ReadSelector(stamp))->GetFloat(stamp); });
}

int CInstIntSelect::R2L_GetInt(int stamp, short /*index*/)
{
    // Does not read input 2, so the choice moves only with a pin 2 trigger or with loading.
    return Cached(stamp, [&] { return Chosen(m_lastSelector)->GetInt(stamp); });
}

CString CInstStringSelect::R2L_GetString(int stamp, short /*index*/, int mode)
{
    return Chosen(ReadSelector(stamp))->GetString(stamp, mode);
}

Gdiplus::ARGB* CInstStringSelect::R2L_GetColor(int stamp, short /*index*/)
{
    return Chosen(ReadSelector(stamp))->GetColor(stamp);
}

// ===========================================================================
// CInstSampleAndHoldBase and its members
// ===========================================================================

void CInstSampleAndHoldBase::L2R_TriggerId(int stamp, short index)
{
    // The pin is tested first, so a trigger on another pin never reaches Accepts and cannot use up
    // the stamp of a later pin 1 trigger.
    if (index != 1 || !Accepts(stamp))
        return;
    Sample(stamp);
    m_outputs[0]->SendTrigger(stamp);
}

void CInstFloatSampleAndHold::LoadData(CArchive& archive, WORD fileVersion)
{
    if (fileVersion >= kHeldValueVersion)
        archive >> m_held;
}

void CInstFloatSampleAndHold::SaveData(CArchive& archive)
{
    archive << m_held;
}

float CInstFloatSampleAndHold::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    // The stamp plays no part: input 0 may change freely and the output stays the same until the
    // next pin 1 trigger.
    return m_held;
}

void CInstFloatSampleAndHold::Sample(int stamp)
{
    m_held = m_inputs[0]->GetFloat(stamp);
}

void CInstIntSampleAndHold::LoadData(CArchive& archive, WORD fileVersion)
{
    if (fileVersion >= kHeldValueVersion)
        archive >> m_held;
}

void CInstIntSampleAndHold::SaveData(CArchive& archive)
{
    // The cast fixes the stored size at 4 bytes, which LoadData relies on.
    archive << int32_t(m_held);
}

int CInstIntSampleAndHold::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_held;
}

bool CInstIntSampleAndHold::Accepts(int stamp)
{
    // A trigger reaching pin 1 over two links with stamp 5 samples and sends once; the second 5 is
    // refused.
    if (stamp == m_lastStamp)
        return false;
    m_lastStamp = stamp;
    return true;
}

void CInstIntSampleAndHold::Sample(int stamp)
{
    m_held = m_inputs[0]->GetInt(stamp);
}

void CInstStringSampleAndHold::LoadData(CArchive& archive, WORD fileVersion)
{
    if (fileVersion >= kHeldValueVersion)
        archive >> m_held;
}

void CInstStringSampleAndHold::SaveData(CArchive& archive)
{
    archive << m_held;
}

CString CInstStringSampleAndHold::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_held;
}

void CInstStringSampleAndHold::Sample(int stamp)
{
    m_held = m_inputs[0]->GetString(stamp, 0);
}

Gdiplus::RectF* CInstAreaSampleAndHold::R2L_GetArea(int /*stamp*/, short /*index*/)
{
    return &m_held;
}

void CInstAreaSampleAndHold::Sample(int stamp)
{
    // Copies the rectangle, so the held area does not change when the input's own one does.
    if (const Gdiplus::RectF* area = m_inputs[0]->GetArea(stamp))
        m_held = *area;
}
