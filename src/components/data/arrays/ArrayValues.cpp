/*
 * Keeps array elements and selected values as member state that triggers change and pulls read
 * back without pulling an input. In the growable arrays a trigger leads to Set or Clear, which
 * alter the elements first and then announce them with fresh stamps; the get-at components
 * recompute on their Get pin and pass the arriving stamp on. The fixed-size container shares
 * m_index between its handlers, so an index trigger decides where a later value trigger writes.
 */
#include "components/data/arrays/ArrayValues.h"

#include <cstdint>
#include <type_traits>

#include "core/graph/OutConnector.h"
#include "platform/mfc/Archive.h"

namespace {

// The count of a stored array and its elements, each read by `read`; a
// count of 0 or less reads nothing more.
template <class T, class Read>
void ReadCounted(CArchive& archive, std::vector<T>& values, size_t smallestElement, Read read)
{
    int32_t count = 0;
    archive >> count;
    // The old elements are dropped and the new ones exist as T() before the loop reads into them
    // in place.
    values.assign(count > 0 ? archive.CheckCount(ULONGLONG(count), smallestElement) : 0, T());
    for (T& value : values)
        read(value);
}

} // namespace

CString CFloatArrayTraits::Text(const std::vector<float>& values)
{
    CString text;
    // Each element ends with its own line break, the last one too: 0.5 gives "0.500000" and CR LF.
    for (float value : values)
        text.AppendFormat("%f\r\n", double(value));
    return text;
}

CString CIntArrayTraits::Text(const std::vector<int>& values)
{
    CString text;
    for (int value : values)
        text.AppendFormat("%d\r\n", value);
    return text;
}

CString CStringArrayTraits::Text(const std::vector<CString>& values)
{
    // Strings are joined with nothing between them, so "ab" and "c" give "abc"; line breaks appear
    // only where the elements hold them.
    CString text;
    for (const CString& value : values)
        text += value;
    return text;
}

// ===========================================================================
// CInstValueArray
// ===========================================================================

template <class Traits> void CInstValueArray<Traits>::LoadData(CArchive& archive, WORD fileVersion)
{
    // An older record holds no elements, so nothing may be read here: a read would take bytes that
    // belong to whatever follows.
    if (fileVersion < Traits::kFirstVersionStored)
        return;
    // A stored string takes at least its one-byte length.
    const size_t smallest = std::is_same<Type, CString>::value ? 1 : sizeof(Type);
    ReadCounted(archive, m_values, smallest, [&archive](Type& value) { archive >> value; });
}

template <class Traits> void CInstValueArray<Traits>::SaveData(CArchive& archive)
{
    // Count and element order must match what ReadCounted reads, or stored schematics no longer
    // load.
    archive << int32_t(m_values.size());
    for (const Type& value : m_values)
        archive << value;
}

template <class Traits> int CInstValueArray<Traits>::R2L_GetInt(int /*stamp*/, short index)
{
    return index == 2 ? int(m_values.size()) : 0;
}

template <class Traits>
CString CInstValueArray<Traits>::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return Traits::Text(m_values);
}

template <class Traits> void CInstValueArray<Traits>::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == 2)
        Set();
    else if (index == 3)
        Clear();
}

template <class Traits> void CInstValueArray<Traits>::Set()
{
    // Both inputs are pulled before the index is checked, each under its own new stamp, so a
    // refused index has still caused two pulls.
    const Type value = Traits::Pull(*this, NextCallId());
    const int at = PullInt(1, NextCallId());
    if (at < 0 || at >= pf::data::kMaxArrayElements)
        return;
    // Grows just far enough to hold the index: with 2 elements and index 5 the size becomes 6, and
    // elements 2 to 4 are Type().
    if (size_t(at) >= m_values.size())
        m_values.resize(size_t(at) + 1, Type());
    m_values[size_t(at)] = value;
    // Sent after the element is stored, so a component that pulls in answer to the trigger finds
    // the new value.
    SendFresh(0);
    SendFresh(1);
    if (SetAnnouncesSize())
        SendFresh(2);
}

template <class Traits> void CInstValueArray<Traits>::Clear()
{
    // Swapping with an empty temporary gives the storage back, whereas clear() would keep the
    // capacity.
    std::vector<Type>().swap(m_values);
    SendFresh(0);
    SendFresh(2);
}

// The member bodies are visible only in this file, so each element type in use has to be
// instantiated here.
template class CInstValueArray<CFloatArrayTraits>;
template class CInstValueArray<CIntArrayTraits>;
template class CInstValueArray<CStringArrayTraits>;

CFloatArray* CInstFloatArray::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    // This is the live vector, not a copy: a later Set or Clear shows through the pointer and may
    // move the elements.
    return &m_values;
}

CIntArray* CInstIntArray::R2L_GetIntArray(int /*stamp*/, short /*index*/)
{
    return &m_values;
}

CStringArray* CInstStringArray::R2L_GetStringArray(int /*stamp*/, short /*index*/)
{
    return &m_values;
}

// ===========================================================================
// CInstArrayGetAt
// ===========================================================================

template <class T> void CInstArrayGetAt<T>::LoadData(CArchive& archive, WORD fileVersion)
{
    if (fileVersion >= 94)
        archive >> m_value;
    else
        m_recomputeAfterLoad = true;
}

template <class T> void CInstArrayGetAt<T>::SaveData(CArchive& archive)
{
    archive << m_value;
}

template <class T> void CInstArrayGetAt<T>::OnAfterLoad()
{
    if (!m_recomputeAfterLoad)
        return;
    // Lowered before the pulls, so the computation is done once per load.
    m_recomputeAfterLoad = false;
    Recompute();
}

template <class T> void CInstArrayGetAt<T>::L2R_TriggerId(int stamp, short index)
{
    if (index != 2)
        return;
    Recompute();
    // The value is already recomputed when output 0 fires, and output 1 follows only after that
    // send has returned.
    PassOn(stamp, 0);
    PassOn(stamp, 1);
}

template <class T> void CInstArrayGetAt<T>::Recompute()
{
    const std::vector<T>* array = PullArray(NextCallId());
    const int at = PullInt(1, NextCallId());
    // Without an array the index no longer matters and the value falls back to T(), replacing the
    // earlier one.
    m_value = array ? pf::ElementOr(*array, at, T()) : T();
}

template class CInstArrayGetAt<int>;
template class CInstArrayGetAt<float>;

int CInstIntArrayGetAt::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_value;
}

const std::vector<int>* CInstIntArrayGetAt::PullArray(int stamp)
{
    return PullIntArray(0, stamp);
}

float CInstFloatArrayGetAt::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_value;
}

const std::vector<float>* CInstFloatArrayGetAt::PullArray(int stamp)
{
    return PullFloatArray(0, stamp);
}

// ===========================================================================
// CInstFloatArrayContainer
// ===========================================================================

void CInstFloatArrayContainer::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    pf::data::ReadFloats(archive, m_elements);
}

void CInstFloatArrayContainer::SaveData(CArchive& archive)
{
    pf::data::WriteFloats(archive, m_elements);
}

float CInstFloatArrayContainer::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_value;
}

void CInstFloatArrayContainer::L2R_TriggerId(int stamp, short index)
{
    // The stamp is shared by the three inputs: one change fanned out to several of them acts only
    // through the first to arrive.
    if (!TakeNewStamp(stamp))
        return;
    if (index == 0)
        Resize();
    else if (index == 1)
        SelectIndex(stamp);
    else if (index == 2)
        SetValue(stamp);
}

void CInstFloatArrayContainer::Resize()
{
    const int count = PullInt(0, NextCallId());
    // Neither the current size nor one above the limit touches the elements, and no path through
    // here sends a trigger or changes m_value.
    if (count == int(m_elements.size()) || count > pf::data::kMaxArrayElements)
        return;
    if (count <= 0)
        std::vector<float>().swap(m_elements);
    else
        m_elements.resize(size_t(count), 0.0f);
}

void CInstFloatArrayContainer::SelectIndex(int stamp)
{
    const int at = PullInt(1, NextCallId());
    // The index is kept even when it lies past the end. With 4 elements, index 9 leaves m_value as
    // it was and sends nothing, but after a resize to 10 a value trigger writes element 9.
    m_index = at < 0 ? 0 : at;
    if (size_t(m_index) >= m_elements.size())
        return;
    m_value = m_elements[size_t(m_index)];
    PassOn(stamp, 0);
}

void CInstFloatArrayContainer::SetValue(int stamp)
{
    // Checked before the pull, so with no element at the index the value input is not pulled and
    // m_value stays.
    if (size_t(m_index) >= m_elements.size())
        return;
    m_value = PullFloat(2, NextCallId());
    m_elements[size_t(m_index)] = m_value;
    PassOn(stamp, 0);
}
