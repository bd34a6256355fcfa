/*
 * Each module pulls its inputs, rewrites a result it owns and answers later pulls from that
 * result. Triggers arrive through L2R_TriggerId, which recomputes and normally passes the stamp
 * on; pulls arrive through the R2L_ methods. The modules differ in when they compute: the
 * cached-arithmetic ones and the shift can also compute during a pull, while the others answer
 * whatever the last trigger, load or link change left behind. Results are complete before a
 * trigger is passed on, because a module further along may pull them back during that call.
 */
#include "components/data/arrays/FloatArrayOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "components/data/arithmetic/DataMath.h"
#include "components/shared/FftRoutines.h"
#include "platform/mfc/Archive.h"

namespace {

// The last trigger stamp of a cached computation before the first one.
constexpr int kArrayNeverComputed = -2;

// NaNs after every number, so that the order is strict and weak.
bool SortsBefore(float a, float b)
{
    // A NaN on the left never sorts first, not even against another NaN, so two NaNs count as
    // equivalent and a stable sort leaves them in their order.
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

} // namespace

// ===========================================================================
// CInstCachedArrayBase
// ===========================================================================

CInstCachedArrayBase::CInstCachedArrayBase(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstArrayBase(root, parent, symbol, gridX, gridY)
{
    m_lastTriggerStamp = kArrayNeverComputed;
}

// A stamp that TakeNewStamp refuses ends here, so nothing is computed or passed on twice for it.
// The result is rewritten before PassOn, since receivers may pull it at once.
void CInstCachedArrayBase::L2R_TriggerId(int stamp, short /*index*/)
{
    if (!TakeNewStamp(stamp))
        return;
    Compute(stamp);
    PassOn(stamp);
}

// Example: a first pull with stamp 7 computes and records 7 as both stamps. Another pull with 7
// answers the cached result. A pull with 8 computes only during a trigger fan-out, and only if 8
// is not the trigger's own stamp; otherwise it is just recorded.
CFloatArray* CInstCachedArrayBase::R2L_GetFloatArray(int stamp, short /*index*/)
{
    if (m_lastTriggerStamp == kArrayNeverComputed) {
        // Both stamps are recorded before Compute, so a pull that comes back here through a loop
        // with the same stamp finds the result instead of recursing.
        m_lastTriggerStamp = stamp;
        m_lastPullStamp = stamp;
        Compute(stamp);
    } else if (stamp != m_lastPullStamp) {
        // Recorded even when nothing is computed, so that repeated pulls with one stamp compute at
        // most once.
        m_lastPullStamp = stamp;
        if (stamp != m_lastTriggerStamp && InTriggerFanOut())
            Compute(stamp);
    }
    return &m_result;
}

void CInstFloatArrayAdd::Compute(int stamp)
{
    // Summed apart from the result, which one of the inputs may answer.
    CFloatArray sum = PullFloatArrayCopy(0, stamp).value_or(CFloatArray());
    if (const CFloatArray* b = PullFloatArray(1, stamp)) {
        // Grown with zeros first, so the loop can index sum for each element of b: {1, 2} and {10,
        // 20, 30} give {11, 22, 30}. A longer first array keeps its tail unchanged.
        if (sum.size() < b->size())
            sum.resize(b->size(), 0.0f);
        for (size_t i = 0; i < b->size(); ++i)
            sum[i] += (*b)[i];
    }
    m_result = std::move(sum);
}

void CInstAddToFloatArray::Compute(int stamp)
{
    const CFloatArray* array = PullFloatArray(0, stamp);
    const float f = PullFloat(1, stamp);
    // Cleared before the null test, so a missing array gives an empty result rather than the
    // previous one.
    m_result.clear();
    if (array)
        for (float value : *array)
            m_result.push_back(value + f);
}

void CInstMultiplyFloatArray::Compute(int stamp)
{
    const CFloatArray* array = PullFloatArray(0, stamp);
    const float f = PullFloat(1, stamp);
    m_result.clear();
    if (array)
        for (float value : *array)
            m_result.push_back(value * f);
}

// ===========================================================================
// CInstShiftFloatArray
// ===========================================================================

void CInstShiftFloatArray::L2R_TriggerId(int stamp, short index)
{
    // Only DoIt acts; a new array or shift amount waits for the next DoIt.
    if (index != 2)
        return;
    Compute(stamp);
    PassOn(stamp);
}

CFloatArray* CInstShiftFloatArray::R2L_GetFloatArray(int stamp, short /*index*/)
{
    if (!m_computed)
        Compute(stamp);
    return &m_result;
}

// Rotates by appending the last s elements and then the ones before them. An empty or missing
// array leaves an empty result.
void CInstShiftFloatArray::Compute(int stamp)
{
    // Set before the pulls, so that a pull looping back here answers the current result instead of
    // starting Compute again.
    m_computed = true;
    const CFloatArray* array = PullFloatArray(0, stamp);
    const int shift = PullInt(1, stamp);
    m_result.clear();
    if (!array || array->empty())
        return;
    const long long n = static_cast<long long>(array->size());
    // Brought into 0..n-1 at once: adding n until it is positive would take
    // up to 2^31 steps.
    const size_t s = size_t(((shift % n) + n) % n);
    // With five elements a to e and a shift of -1, s is (-1 + 5) % 5 = 4: b, c, d, e are copied
    // first and then a, which is a rotation to the left by one.
    m_result.insert(m_result.end(), array->end() - std::ptrdiff_t(s), array->end());
    m_result.insert(m_result.end(), array->begin(), array->end() - std::ptrdiff_t(s));
}

// ===========================================================================
// CInstFloatHistory
// ===========================================================================

void CInstFloatHistory::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    pf::data::ReadFloats(archive, m_history);
    // Only the newest-first array is stored, so the reversed one has to be derived again after
    // loading.
    Rebuild();
}

void CInstFloatHistory::SaveData(CArchive& archive)
{
    pf::data::WriteFloats(archive, m_history);
}

void CInstFloatHistory::L2R_TriggerId(int stamp, short index)
{
    if (index == 0)
        Resize(stamp);
    else if (index == 2)
        Add(stamp);
}

CFloatArray* CInstFloatHistory::R2L_GetFloatArray(int stamp, short /*index*/)
{
    // Rev is read at each pull, so switching it changes the answer without a recomputation; both
    // orders are kept ready.
    return PullBoolean(3, stamp) ? &m_reversed : &m_history;
}

// Growing adds zeros at the old end and shrinking drops the oldest values. A negative size counts
// as 0, and one above the limit is ignored, leaving the history as it was.
void CInstFloatHistory::Resize(int stamp)
{
    const int size = PullInt(0, stamp);
    if (size > pf::data::kMaxArrayElements)
        return;
    const size_t wanted = size < 0 ? 0 : size_t(size);
    const bool changed = wanted != m_history.size();
    m_history.resize(wanted, 0.0f);
    Rebuild();
    if (changed)
        PassOn(stamp);
}

void CInstFloatHistory::Add(int stamp)
{
    const float value = PullFloat(1, stamp);
    // Inserting at the front and dropping the last keeps the length fixed: {3, 2, 1} with 4 added
    // becomes {4, 3, 2}. A history of size 0 stays empty, though the trigger is still passed on.
    if (!m_history.empty()) {
        m_history.insert(m_history.begin(), value);
        m_history.pop_back();
    }
    Rebuild();
    PassOn(stamp);
}

// Must follow every change of m_history, or the two orders would disagree.
void CInstFloatHistory::Rebuild()
{
    m_reversed.assign(m_history.rbegin(), m_history.rend());
}

// ===========================================================================
// CInstFloatArraySection
// ===========================================================================

void CInstFloatArraySection::OnAfterLoad()
{
    // Count and first index are not stored, so they are read from their pins here. A negative
    // first index leaves m_first alone and computes nothing.
    const int stamp = NextCallId();
    m_count = std::max(PullInt(1, stamp), 1);
    const int first = PullInt(2, stamp);
    if (first < 0)
        return;
    m_first = first;
    Compute(stamp);
}

void CInstFloatArraySection::L2R_TriggerId(int stamp, short index)
{
    if (!GetRoot())
        return;
    if (index == 0) {
        Compute(stamp);
    } else if (index == 1) {
        const int count = PullInt(1, stamp);
        if (count == m_count)
            return;
        m_count = std::max(count, 1);
        Compute(stamp);
    } else if (index == 2) {
        const int first = PullInt(2, stamp);
        if (first == m_first || first < 0)
            return;
        m_first = first;
        Compute(stamp);
    }
}

CFloatArray* CInstFloatArraySection::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    return &m_result;
}

void CInstFloatArraySection::Compute(int stamp)
{
    const CFloatArray* array = PullFloatArray(0, stamp);
    m_result.clear();
    if (!array || m_count <= 0 || m_first < 0 || size_t(m_first) >= array->size())
        return;
    // Added in 64 bits because m_first plus a very large count would overflow an int. With 5
    // elements, first 3 and count 4, end is min(7, 5) = 5 and elements 3 and 4 are copied.
    const long long end = std::min<long long>(
        static_cast<long long>(m_first) + m_count, static_cast<long long>(array->size()));
    m_result.assign(array->begin() + m_first, array->begin() + std::ptrdiff_t(end));
    PassOn(stamp);
}

// ===========================================================================
// CInstSortFloatArray
// ===========================================================================

void CInstSortFloatArray::OnInLinkChanged(short inIndex)
{
    // Linking or unlinking sorts at once; the trigger ignores the pin index.
    L2R_TriggerId(NextCallId(), inIndex);
}

void CInstSortFloatArray::L2R_TriggerId(int stamp, short /*index*/)
{
    const CFloatArray* array = PullFloatArray(0, stamp);
    // Sorted as a copy, so the array owned by the sending module keeps its order.
    m_result = array ? *array : CFloatArray();
    std::stable_sort(m_result.begin(), m_result.end(), &SortsBefore);
    PassOn(stamp);
}

CFloatArray* CInstSortFloatArray::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    return &m_result;
}

// ===========================================================================
// CInstSumFloatArray
// ===========================================================================

float CInstSumFloatArray::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_sum;
}

void CInstSumFloatArray::L2R_TriggerId(int stamp, short /*index*/)
{
    m_sum = 0.0f;
    if (const CFloatArray* array = PullFloatArray(0, stamp))
        for (float value : *array)
            m_sum += value;
    PassOn(stamp);
}

// ===========================================================================
// CInstMaxFloatArray
// ===========================================================================

float CInstMaxFloatArray::R2L_GetFloat(int /*stamp*/, short index)
{
    if (index == 0)
        return float(m_index);
    return index == 1 ? m_value : 0.0f;
}

int CInstMaxFloatArray::R2L_GetInt(int /*stamp*/, short index)
{
    if (index == 0)
        return m_index;
    return index == 1 ? pf::data::TruncateToInt(m_value) : 0;
}

void CInstMaxFloatArray::L2R_TriggerId(int stamp, short /*index*/)
{
    // Reset first, so a missing or empty array reports index 0 and value 0.
    m_index = 0;
    m_value = 0.0f;
    const CFloatArray* array = PullFloatArray(0, stamp);
    if (array && !array->empty()) {
        m_index = pf::FloatArrayMaxIndex(array->data(), int(array->size()));
        m_value = (*array)[size_t(m_index)];
    }
    // Index and value are both set by now, so a receiver of the first output that pulls both gets
    // a matching pair.
    PassOn(stamp, 0);
    PassOn(stamp, 1);
}

// ===========================================================================
// CInstNorm
// ===========================================================================

void CInstNorm::OnAfterLoad()
{
    // Fills the result after loading without passing it on and without taking the stamp.
    Compute(NextCallId());
}

void CInstNorm::L2R_TriggerId(int stamp, short /*index*/)
{
    if (!TakeNewStamp(stamp))
        return;
    Compute(stamp);
    PassOn(stamp);
}

CFloatArray* CInstNorm::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    return &m_result;
}

void CInstNorm::Compute(int stamp)
{
    const CFloatArray* array = PullFloatArray(0, stamp);
    m_result.clear();
    if (!array || array->empty())
        return;
    const int n = int(array->size());
    m_result.assign(size_t(n), 0.0f);
    // The largest magnitude may belong to a negative element: for {-4, 2, 1} the maximum is 2 and
    // the minimum -4, so the peak is 4 and the result {-1, 0.5, 0.25}.
    const float peak = std::max(
        std::fabs(pf::FloatArrayMax(array->data(), n)), std::fabs(pf::FloatArrayMin(array->data(), n)));
    // The result already holds zeros of the right length; going on would divide by zero.
    if (peak == 0.0f)
        return;
    const float scale = 1.0f / peak;
    for (size_t i = 0; i < m_result.size(); ++i)
        m_result[i] = (*array)[i] * scale;
}

// ===========================================================================
// CInstDecibel
// ===========================================================================

void CInstDecibel::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    const CFloatArray* array = PullFloatArray(0, NextCallId());
    // Copied because the conversion works in place and must not alter the sender's array.
    m_result = array ? *array : CFloatArray();
    pf::AmplitudeToDecibels(m_result.data(), int(m_result.size()));
    SendFresh(0);
}

CFloatArray* CInstDecibel::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    return &m_result;
}

// ===========================================================================
// CInstFloatStack
// ===========================================================================

float CInstFloatStack::R2L_GetFloat(int /*stamp*/, short index)
{
    return index == 0 && !m_stack.empty() ? m_stack.back() : 0.0f;
}

int CInstFloatStack::R2L_GetInt(int /*stamp*/, short index)
{
    return index == 1 ? int(m_stack.size()) : 0;
}

// Pushing reads the value from pin 0 at that moment. A pop on an empty stack removes nothing but
// still passes on both outputs; other pins are ignored.
void CInstFloatStack::L2R_TriggerId(int stamp, short index)
{
    if (index == 1)
        m_stack.push_back(PullFloat(0, NextCallId()));
    else if (index == 2 && !m_stack.empty())
        m_stack.pop_back();
    else if (index != 2)
        return;
    PassOn(stamp, 0);
    PassOn(stamp, 1);
}

bool CInstFloatStack::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}
