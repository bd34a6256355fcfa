/*
 * Counts and steps integers in answer to triggers, and hands the current value out when it is
 * pulled. Each component changes its own state first and sends afterwards, so whoever pulls during
 * the trigger sees the new value. Settings are pulled from the inputs and cached, either when
 * their pin triggers or after loading; the loop reads its settings afresh at each start. Sends run
 * inside the call, so a trigger can come back into a component before its first call has ended,
 * which the loop handles with a running flag.
 */
#include "components/data/flow/Counters.h"

#include <algorithm>
#include <cstdint>

#include "components/data/arithmetic/DataMath.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/Archive.h"

namespace {

// The version from which the Counter stores its count.
constexpr WORD kCounterCountVersion = 75;

} // namespace

// ===========================================================================
// CInstCounter
// ===========================================================================

void CInstCounter::LoadData(CArchive& archive, WORD fileVersion)
{
    // An older schematic holds no count here; reading one anyway would take bytes that belong to
    // the data after it.
    if (fileVersion >= kCounterCountVersion)
        archive >> m_count;
}

void CInstCounter::SaveData(CArchive& archive)
{
    archive << m_count;
}

int CInstCounter::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_count;
}

void CInstCounter::L2R_TriggerId(int stamp, short index)
{
    if (index == 0) {
        m_count = pf::data::WrappingAdd(m_count, 1);
        // After 2147483647 the addition wraps to a negative number, which is turned into 0 so the
        // count never goes below zero.
        if (m_count < 0)
            m_count = 0;
    } else if (index == 1) {
        m_count = 0;
    }
    PassOn(stamp);
}

bool CInstCounter::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

// ===========================================================================
// CInstCounterAdvanced
// ===========================================================================

void CInstCounterAdvanced::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    archive >> m_value;
    // The direction is stored as one byte after the value, matching SaveData.
    m_bGoingUp = archive.ReadByte() != 0;
}

void CInstCounterAdvanced::SaveData(CArchive& archive)
{
    archive << m_value << BYTE(m_bGoingUp ? 1 : 0);
}

void CInstCounterAdvanced::OnAfterLoad()
{
    m_max = PullInt(2, NextCallId());
    m_min = PullInt(3, NextCallId());
    m_type = PullInt(4, NextCallId());
    // Start comes last because Clamp needs the max and min read just above.
    m_start = Clamp(PullInt(5, NextCallId()));
}

void CInstCounterAdvanced::OnInLinkChanged(short inIndex)
{
    // Pins 0 and 1 are left out, since running them here would step or reset the counter merely
    // because a link was made or removed.
    if (inIndex >= 2)
        L2R_TriggerId(NextCallId(), inIndex);
}

int CInstCounterAdvanced::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_value;
}

void CInstCounterAdvanced::L2R_TriggerId(int stamp, short index)
{
    switch (index) {
    case 0:
        Step();
        PassOn(stamp);
        break;
    case 1:
        Reset();
        PassOn(stamp);
        break;
    case 2: {
        CInConnector* in = GetInput(2);
        m_max = in && in->GetLinkCount() > 0 ? in->GetInt(NextCallId()) : kUnlinkedMax;
        // A new bound can leave both the value and the start outside the range, so both are pulled
        // in before the value is sent. With a value of 8, a max of 5 gives 5.
        m_value = Clamp(m_value);
        m_start = Clamp(m_start);
        PassOn(stamp);
        break;
    }
    case 3:
        m_min = PullInt(3, NextCallId());
        m_value = Clamp(m_value);
        m_start = Clamp(m_start);
        PassOn(stamp);
        break;
    case 4:
        // Neither the type nor the start alters the current value, so pins 4 and 5 send nothing;
        // they take effect at the next step or reset.
        m_type = PullInt(4, NextCallId());
        break;
    case 5:
        m_start = Clamp(PullInt(5, NextCallId()));
        break;
    default:
        break;
    }
}

bool CInstCounterAdvanced::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

int CInstCounterAdvanced::Clamp(int value) const
{
    // Min is applied first and max last: value 5 with min 10 and max 3 becomes 10, then 3.
    const int lo = std::max(value, m_min);
    return lo >= m_max ? m_max : lo;
}

void CInstCounterAdvanced::Step()
{
    switch (m_type) {
    case 0:
        StepUp();
        break;
    case 1:
        StepDown();
        break;
    case 2:
        // The direction turns on arrival at an end, so the end value is not repeated: from 0
        // within 0 to 2 the steps give 1, 2, 1, 0, 1.
        if (m_bGoingUp) {
            StepUp();
            if (m_value == m_max)
                m_bGoingUp = false;
        } else {
            StepDown();
            if (m_value == m_min)
                m_bGoingUp = true;
        }
        break;
    default:
        break;
    }
    // With min above max, min wins here (the pins' Clamp lets max win).
    if (m_value > m_max)
        m_value = m_max;
    if (m_value < m_min)
        m_value = m_min;
}

void CInstCounterAdvanced::StepUp()
{
    const int old = m_value;
    m_value = int(std::min<int64_t>(int64_t(old) + 1, m_max));
    // Reports only the arrival, so further steps at the top stay silent. This goes out before the
    // value trigger, which L2R_TriggerId sends once Step returns.
    if (m_value == m_max && old != m_max)
        PassOn(NextCallId(), 1);
}

void CInstCounterAdvanced::StepDown()
{
    const int old = m_value;
    m_value = int(std::max<int64_t>(int64_t(old) - 1, m_min));
    if (m_value == m_min && old != m_min)
        PassOn(NextCallId(), 2);
}

void CInstCounterAdvanced::Reset()
{
    const int old = m_value;
    m_value = m_start;
    // A reset that changes nothing reports no end. When start equals both min and max, only output
    // 2 fires.
    if (old != m_start) {
        if (m_start == m_min)
            PassOn(NextCallId(), 2);
        else if (m_start == m_max)
            PassOn(NextCallId(), 1);
    }
    if (m_type == 2)
        m_bGoingUp = true;
}

// ===========================================================================
// CInstIntLoop
// ===========================================================================

int CInstIntLoop::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_current;
}

void CInstIntLoop::L2R_TriggerId(int stamp, short index)
{
    if (index != 2)
        return;
    // The flag is set only while Run is sending, so a Start seen here was caused by the loop's own
    // output. Running again would nest the loop inside itself.
    if (m_bRunning)
        MarkFeedback(stamp);
    else
        Run(stamp);
}

void CInstIntLoop::Run(int stamp)
{
    m_bRunning = true;
    m_bNoLimit = PullBoolean(3, stamp);
    // Count and index are 64-bit, so the index can pass the largest int count without wrapping. A
    // count of zero or less skips the rounds and goes straight to output 2.
    const int64_t count = PullInt(0, NextCallId());
    const int first = PullInt(1, NextCallId());
    for (int64_t i = 0; i < count; ++i) {
        m_current = pf::data::WrappingAdd(first, int(i));
        PassOn(NextCallId());
        PassOn(NextCallId(), 1);
        // Tested after the sends, so round 1000 (i = 999) is still delivered: a count of 5000
        // stops there unless NoLim was on at the start.
        if (i == kRoundLimit - 1 && !m_bNoLimit)
            break;
    }
    PassOn(NextCallId(), 2);
    // Cleared only after output 2 has been sent, so a Start set off by that last trigger is marked
    // as feedback too.
    m_bRunning = false;
}

void CInstIntLoop::MarkFeedback(int stamp)
{
    CInConnector* start = GetInput(2);
    if (!start)
        return;
    // The stamp identifies the links this trigger came through; other links into Start keep their
    // flags.
    for (CLink* link : start->GetLinks())
        if (link->GetTriggerStamp() == stamp)
            link->SetFeedbackFlag(true);
}

// ===========================================================================
// CInstTriggerDiv
// ===========================================================================

void CInstTriggerDiv::OnAfterLoad()
{
    ReadDivisor();
}

void CInstTriggerDiv::L2R_TriggerId(int stamp, short index)
{
    if (index == 1) {
        ReadDivisor();
        return;
    }
    if (index != 0)
        return;
    m_count = pf::data::WrappingAdd(m_count, 1);
    // With a divisor of 3 the count goes 1, 2, then 3 passes the trigger and returns to 0. It is
    // cleared before the send, so a trigger coming back in starts a new group.
    if (m_count >= m_divisor) {
        m_count = 0;
        PassOn(stamp);
    }
}

bool CInstTriggerDiv::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

void CInstTriggerDiv::ReadDivisor()
{
    m_divisor = PullInt(1, NextCallId());
    // A re-read divisor starts a full new group, even when its value is the same.
    m_count = 0;
}
