/*
 * Keeps values per program that a plug-in host can read, set and display, either one float or an
 * array of floats, and reads and writes them in archives. Both components work on a current value
 * beside the stored programs: a change from an input or the host lands in the current value and,
 * unless locked, in the current program, while a program switch copies the other way. Around an
 * input or host change, the "before change" output fires ahead of the new value, then the value
 * outputs, then "after change". Call stamps drop a trigger that comes back within the same walk,
 * and the busy flag stops the component's own outputs from starting another round.
 */
#include "components/io/plugins/VstParameters.h"

#include <algorithm>
#include <cstdint>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

// Format versions from which the stored form holds each field.
constexpr WORD kLockedFrom = 23;
constexpr WORD kCurrentValueFrom = 72;
constexpr WORD kOrderFrom = 83;

// The host automation flag for the scope: set while a value the host sent
// fires outputs.
class HostAutomationScope {
public:
    HostAutomationScope() { CSynth::SetHostAutomation(true); }
    ~HostAutomationScope() { CSynth::SetHostAutomation(false); }
    HostAutomationScope(const HostAutomationScope&) = delete;
    HostAutomationScope& operator=(const HostAutomationScope&) = delete;
};

// The busy flag for the scope.
class BusyScope {
public:
    // The destructor clears the flag instead of restoring it, so a scope may be opened only once
    // m_busy has been found 0, as the users below do. A nested scope would end the outer one's
    // protection early.
    explicit BusyScope(BYTE& busy) : m_busy(busy) { m_busy = 1; }
    ~BusyScope() { m_busy = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BYTE& m_busy;
};

// Does not return, so the code after a failed check can rely on the counts it tested. The
// exception ends the load after the user has seen the message.
[[noreturn]] void RefuseDamaged(const char* name)
{
    ReportMessage("The data stored in a %s is damaged", name);
    throw CArchiveException(CArchiveException::endOfFile, CString());
}

} // namespace

// ===========================================================================
// CInstVstParamBase
// ===========================================================================

CInstVstParamBase::CInstVstParamBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                     BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

// Reduced to 0 or 1 because m_locked is a single byte: a lock value of 256 assigned directly would
// become 0, which means unlocked.
void CInstVstParamBase::L2R_SetLock(int lock, short /*index*/)
{
    m_locked = lock != 0 ? 1 : 0;
}

// The base versions from here to Reapply describe a component without host parameters: values are
// ignored or 0.0, texts are empty, and the index is -1.
void CInstVstParamBase::SetParamFromHost(int /*hostIndex*/, float /*value*/) {}

float CInstVstParamBase::GetParamValue(int /*hostIndex*/)
{
    return 0.0f;
}

CString CInstVstParamBase::GetParamName(int /*hostIndex*/)
{
    return CString();
}

// Built from pointer and length, so a zero byte inside the name does not cut it short.
std::string CInstVstParamBase::PresetName()
{
    const CString name = GetParamName(-1);
    return std::string(name.GetString(), size_t(name.GetLength()));
}

CString CInstVstParamBase::GetParamDisplay(int /*hostIndex*/)
{
    return CString();
}

CString CInstVstParamBase::GetParamLabel(int /*hostIndex*/)
{
    return CString();
}

bool CInstVstParamBase::StoresInPresets()
{
    return false;
}

bool CInstVstParamBase::IsAutomatable()
{
    return false;
}

int CInstVstParamBase::GetParamIndex()
{
    return -1;
}

void CInstVstParamBase::Reapply() {}

// The cast gives null for a missing root and for a root that is not a CSynth, and both count as
// "do not announce".
bool CInstVstParamBase::MayAnnounce()
{
    const auto* engine = dynamic_cast<CSynth*>(GetRoot());
    return engine && engine->m_programSwitchDepth == 0;
}

// The link count is tested first, so an unlinked input gives true whatever value its connector
// would return. A linked one is asked with a new call id, not with the stamp of the walk under
// way.
bool CInstVstParamBase::InputOrTrue(int input)
{
    CInConnector* connector = GetInput(input);
    if (!connector || connector->GetLinkCount() == 0)
        return true;
    return connector->GetBoolean(NextCallId());
}

void CInstVstParamBase::ReportChange(int stamp)
{
    if (CInConnector* preset = GetInput(0))
        preset->PresetChange(stamp, this);
}

void CInstVstParamBase::Fire(int output, int stamp)
{
    if (COutConnector* connector = GetOutput(output))
        connector->SendTrigger(stamp);
}

// ===========================================================================
// CInstVstParameter
// ===========================================================================

CInstVstParameter::CInstVstParameter(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                     BYTE gridY)
    : CInstVstParamBase(root, parent, symbol, gridX, gridY)
{
}

// Fields are read in the order SaveData writes them. A field that the version does not hold keeps
// its present value, apart from the current value: version 80, for example, sets the lock and the
// current value but leaves m_order alone.
void CInstVstParameter::LoadData(CArchive& archive, WORD fileVersion)
{
    uint32_t count = 0;
    archive >> count;
    // The product is formed in 64 bits: a count of 1073741824 times 4 bytes would wrap to 0 in 32
    // bits and pass the test. The second limit is there because m_programCount is an int.
    if (uint64_t(count) * sizeof(float) > archive.BytesLeft() || count > uint32_t(INT32_MAX))
        RefuseDamaged("VST Parameter");
    std::vector<float> stored(count);
    for (float& value : stored)
        archive >> value;
    // The member is replaced only after every value has been read, so an exception in the loop
    // leaves the old entries and the old count matching each other.
    m_stored = std::move(stored);
    m_programCount = int(count);
    if (fileVersion >= kLockedFrom)
        archive >> m_locked;
    if (fileVersion >= kCurrentValueFrom)
        archive >> m_currentValue;
    else
        m_currentValue = GetStoredValue(m_currentProgram);
    if (fileVersion >= kOrderFrom) {
        int32_t order = 0;
        archive >> order;
        m_order = order;
    }
}

// Writes only the counted programs, not the entries kept beyond a smaller count: after a change
// from 8 programs to 4, four values go out. Indexing relies on m_stored holding at least
// m_programCount entries, which loading and L2R_SetNProgs maintain. No field is conditional here,
// so reading it back needs a version of at least 83.
void CInstVstParameter::SaveData(CArchive& archive)
{
    archive << uint32_t(m_programCount);
    for (int program = 0; program < m_programCount; ++program)
        archive << m_stored[size_t(program)];
    archive << m_locked << m_currentValue << int32_t(m_order);
}

// L2R_TriggerId refreshes this flag only when input 8 fires, so its starting state has to be
// pulled once after loading.
void CInstVstParameter::OnAfterLoad()
{
    if (CInConnector* input = GetInput(8))
        m_sendAutomation = input->GetBoolean(NextCallId()) ? 1 : 0;
}

float CInstVstParameter::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return HasCurrentProgram() ? m_currentValue : 0.0f;
}

void CInstVstParameter::L2R_TriggerId(int stamp, short index)
{
    // Handled ahead of the stamp test and without recording the stamp, so a walk that reaches
    // input 8 can still deliver a value to input 1.
    if (index == 8) {
        m_sendAutomation = GetInput(8)->GetBoolean(stamp) ? 1 : 0;
        return;
    }
    if (index != 1 || stamp == m_lastStamp)
        return;
    // Recorded before any output fires. SetParamFromHost and Reapply record their stamps too, so
    // their outputs leading back to input 1 within the same walk change nothing.
    m_lastStamp = stamp;
    if (!HasCurrentProgram())
        return;
    // Has to come before the pull: whatever hangs on output 1 can still read the old value, and
    // changes it makes upstream count in the value pulled next.
    Fire(1, stamp);
    m_currentValue = GetInput(1)->GetFloat(stamp);
    if (!m_locked)
        m_stored[size_t(m_currentProgram)] = m_currentValue;
    // A trigger with a new stamp that arrives while busy still changes the value and fires outputs
    // 1 and 2. Output 0 and the report are left out, which breaks a feedback loop through them.
    if (!m_busy) {
        BusyScope busy(m_busy);
        Fire(0, stamp);
    }
    Fire(2, stamp);
    // Reported last, when the value is stored and all outputs have fired. The flag is tested again
    // because the scope around output 0 has already ended.
    if (!m_busy && IsAutomatable()) {
        BusyScope busy(m_busy);
        ReportChange(stamp);
    }
}

void CInstVstParameter::L2R_GetPresetInsts(CInstPtrArray* list, short /*index*/)
{
    if (list)
        list->push_back(this);
}

// The current program number is not adjusted. With program 5 current and a new count of 4,
// HasCurrentProgram is false and the outputs read 0.0 until a switch or a larger count. A
// component that does not store in presets keeps its count.
void CInstVstParameter::L2R_SetNProgs(int count, short /*index*/)
{
    if (count < 0 || !StoresInPresets())
        return;
    const float fallback = GetInput(7) ? GetInput(7)->GetFloat(NextCallId()) : 0.0f;
    // Entries beyond a smaller count are kept, to come back if it grows.
    if (size_t(count) > m_stored.size())
        m_stored.resize(size_t(count), fallback);
    m_programCount = count;
}

void CInstVstParameter::L2R_SetCurrentProg(int program, int force, short /*index*/)
{
    if (!StoresInPresets() || program < 0 || program >= m_programCount)
        return;
    // With force set, the same program is loaded again, which discards a current value that was
    // changed while locked and not saved.
    if (!force && program == m_currentProgram)
        return;
    m_currentProgram = program;
    m_currentValue = m_stored[size_t(program)];
    // During a silent program switch the value changes without a trigger. Outputs 1 and 2 do not
    // fire for a program switch in either case.
    if (MayAnnounce())
        Fire(0, NextCallId());
}

// The lock is not consulted: this is how a value changed while locked can still reach its program.
void CInstVstParameter::L2R_SaveCurrentProg(short /*index*/)
{
    if (StoresInPresets() && HasCurrentProgram())
        m_stored[size_t(m_currentProgram)] = m_currentValue;
}

void CInstVstParameter::SetParamFromHost(int /*hostIndex*/, float value)
{
    pf::CheckGraphWalk();
    // An equal value is dropped before any output fires, so a host repeating the present value
    // causes no walk. While send automation is on, values from the host are ignored.
    if (m_busy || m_sendAutomation || value == m_currentValue)
        return;
    BusyScope busy(m_busy);
    HostAutomationScope automation;
    const int stamp = NextCallId();
    m_lastStamp = stamp;
    Fire(1, stamp);
    m_currentValue = value;
    if (!m_locked && HasCurrentProgram())
        m_stored[size_t(m_currentProgram)] = value;
    // There is no ReportChange afterwards, unlike in L2R_TriggerId, since the change came from the
    // host.
    Fire(0, stamp);
    Fire(2, stamp);
}

// Returns the current value even when the current program lies outside the count, where
// R2L_GetFloat gives 0.0.
float CInstVstParameter::GetParamValue(int /*hostIndex*/)
{
    pf::CheckGraphWalk();
    return m_currentValue;
}

CString CInstVstParameter::InputText(int input)
{
    pf::CheckGraphWalk();
    CInConnector* connector = GetInput(input);
    return connector ? connector->GetString(NextCallId(), 0) : CString();
}

// The index is ignored, so -1 and the parameter's own number give the same text.
CString CInstVstParameter::GetParamName(int /*hostIndex*/)
{
    return InputText(2);
}

CString CInstVstParameter::GetParamDisplay(int /*hostIndex*/)
{
    return InputText(3);
}

CString CInstVstParameter::GetParamLabel(int /*hostIndex*/)
{
    return InputText(4);
}

bool CInstVstParameter::StoresInPresets()
{
    return InputOrTrue(6);
}

bool CInstVstParameter::IsAutomatable()
{
    return InputOrTrue(5);
}

int CInstVstParameter::GetParamIndex()
{
    return m_hostIndex;
}

// Does not compare the values, so the outputs fire even if the stored value equals the current
// one. It neither asks MayAnnounce nor reports the change upwards.
void CInstVstParameter::Reapply()
{
    if (m_busy)
        return;
    BusyScope busy(m_busy);
    const int stamp = NextCallId();
    m_lastStamp = stamp;
    Fire(1, stamp);
    m_currentValue = GetStoredValue(m_currentProgram);
    Fire(0, stamp);
    Fire(2, stamp);
}

// Bounded by the entries, not by the program count: after a change from 8 programs to 4, program 6
// still returns its old value.
float CInstVstParameter::GetStoredValue(int program) const
{
    return program >= 0 && size_t(program) < m_stored.size() ? m_stored[size_t(program)] : 0.0f;
}

int CInstVstParameter::PresetProgramCount()
{
    return m_programCount;
}

float CInstVstParameter::StoredPresetValue(int program, int element)
{
    return element == 0 ? GetStoredValue(program) : 0.0f;
}

// Stricter than GetStoredValue: entries beyond the program count cannot be written. The current
// value stays as it is, even for the current program, until Reapply or a program switch copies the
// entry.
bool CInstVstParameter::SetStoredPresetValue(int program, int element, float value)
{
    if (element != 0 || program < 0 || program >= m_programCount || size_t(program) >= m_stored.size())
        return false;
    m_stored[size_t(program)] = value;
    return true;
}

float CInstVstParameter::CurrentPresetValue(int element)
{
    return element == 0 ? m_currentValue : 0.0f;
}

CString CInstVstParameter::GetTypeName()
{
    return "VST Parameter";
}

CString CInstVstParameter::GetHelpText()
{
    return "Defines a parameter that can be automated and/or used as part of a preset";
}

// ===========================================================================
// CInstVstParameterArray
// ===========================================================================

CInstVstParameterArray::CInstVstParameterArray(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                               BYTE gridX, BYTE gridY)
    : CInstVstParamBase(root, parent, symbol, gridX, gridY)
{
    // Program 0 exists from the start with no elements, so the default current program is valid
    // and GetElementCount has an array to measure.
    Shape(1, 0);
}

void CInstVstParameterArray::LoadData(CArchive& archive, WORD fileVersion)
{
    uint32_t arrays = 0;
    uint32_t elements = 0;
    archive >> arrays >> elements;
    // Both limits are needed beside the size test, because with 0 arrays the product is 0 whatever
    // the element count says. At the limits the product is 65536 x 65536 x 4 = 17179869184, which
    // fits in 64 bits but would be 0 in 32.
    if (arrays > uint32_t(kMaxStoredPrograms) || elements > uint32_t(kMaxElements)
        || uint64_t(arrays) * elements * sizeof(float) > archive.BytesLeft())
        RefuseDamaged("VST Parameter Array");
    // Must precede the reading: it makes the arrays exist with exactly the stored element count,
    // and the loops take their number of reads from those sizes.
    Shape(int(arrays), int(elements));
    for (uint32_t program = 0; program < arrays; ++program)
        for (float& value : m_programs[program])
            archive >> value;
    archive >> m_locked;
    // Serves older versions as their result and newer ones as the right size, since the loop below
    // reads as many values as m_current has entries.
    m_current = m_programs.empty() ? CFloatArray(elements, 0.0f) : m_programs[0];
    if (fileVersion >= kCurrentValueFrom)
        for (float& value : m_current)
            archive >> value;
    if (fileVersion >= kOrderFrom) {
        int32_t order = 0;
        archive >> order;
        m_order = order;
    }
}

// Writes every array held, including those beyond a smaller program count, whereas the single
// parameter writes only the counted ones.
void CInstVstParameterArray::SaveData(CArchive& archive)
{
    const int elements = GetElementCount();
    archive << uint32_t(m_programs.size()) << uint32_t(elements);
    for (const CFloatArray& program : m_programs)
        for (float value : program)
            archive << value;
    archive << m_locked;
    // LoadData expects exactly one current value per element, so a short m_current is filled up
    // with 0.0.
    for (int i = 0; i < elements; ++i)
        archive << (size_t(i) < m_current.size() ? m_current[size_t(i)] : 0.0f);
    archive << int32_t(m_order);
}

void CInstVstParameterArray::OnAfterLoad()
{
    if (!GetRoot())
        return;
    m_sendAutomation = GetInput(12)->GetBoolean(NextCallId()) ? 1 : 0;
    // The index has to be fitted before the values are sent, because output 1 is read at
    // m_currentIndex.
    UpdateCurrentIndex(NextCallId());
    m_lastStamp = NextCallId();
    SendValues(m_lastStamp);
}

float CInstVstParameterArray::R2L_GetFloat(int /*stamp*/, short index)
{
    if (index != 1 || m_currentIndex < 0 || size_t(m_currentIndex) >= m_current.size())
        return 0.0f;
    return m_current[size_t(m_currentIndex)];
}

int CInstVstParameterArray::R2L_GetInt(int /*stamp*/, short index)
{
    return index == 2 ? m_currentIndex : 0;
}

// Hands out the component's own array, not a copy: a reader sees later changes, and a resize can
// invalidate pointers into it.
CFloatArray* CInstVstParameterArray::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    return &m_current;
}

void CInstVstParameterArray::L2R_TriggerId(int stamp, short index)
{
    if (index == 2) {
        // Input 2 has a stamp of its own, so one walk can move the index and then set a value
        // through input 3. The other inputs share m_lastStamp, and only the first of them to fire
        // in a walk is handled.
        if (stamp == m_indexStamp)
            return;
        m_indexStamp = stamp;
        UpdateCurrentIndex(stamp);
        Fire(2, stamp);
        return;
    }
    if (stamp == m_lastStamp)
        return;
    m_lastStamp = stamp;
    switch (index) {
    case 1:
        Fire(3, stamp);
        // The count is pulled after output 3 has fired and is clamped: -3 becomes 0, and 70000
        // becomes 65536. Every program gets the new size, not just the current one.
        Resize(std::clamp(GetInput(1)->GetInt(stamp), 0, kMaxElements), DefaultValue());
        SendValues(stamp);
        Fire(4, stamp);
        break;
    case 3:
        OnValueAtIndex(stamp);
        break;
    case 10:
        OnWholeArray(stamp);
        break;
    case 11:
        OnReset(stamp);
        break;
    case 12:
        m_sendAutomation = GetInput(12)->GetBoolean(stamp) ? 1 : 0;
        break;
    default:
        break;
    }
}

void CInstVstParameterArray::OnValueAtIndex(int stamp)
{
    if (!HasCurrentProgram() || GetElementCount() == 0)
        return;
    Fire(3, stamp);
    const float value = GetInput(3)->GetFloat(stamp);
    // The index is not fitted when the size changes: an index beyond the
    // elements writes nothing.
    if (m_currentIndex >= 0 && size_t(m_currentIndex) < m_current.size()) {
        m_current[size_t(m_currentIndex)] = value;
        // While locked, only the current value changes. The element index is valid in the program
        // too, because Resize keeps the programs and m_current at the same length.
        if (!m_locked)
            m_programs[size_t(m_currentProgram)][size_t(m_currentIndex)] = value;
    }
    // While an outer operation is busy, the value is still stored and outputs 3 and 4 still fire,
    // but the value outputs and the report are skipped.
    if (!m_busy) {
        BusyScope busy(m_busy);
        SendValues(stamp);
    }
    Fire(4, stamp);
    if (!m_busy && IsAutomatable()) {
        BusyScope busy(m_busy);
        ReportChange(stamp);
    }
}

void CInstVstParameterArray::OnWholeArray(int stamp)
{
    if (!HasCurrentProgram() || GetElementCount() == 0)
        return;
    Fire(3, stamp);
    const CFloatArray* pulled = GetInput(10)->GetFloatArray(stamp);
    if (!pulled || pulled->empty())
        return;
    // Copied because the pulled array belongs to the sender and may even be m_current, if output 0
    // leads back here. The element count stays fixed: with 5 elements, 3 pulled values are
    // followed by two defaults, and of 8 pulled values the first 5 are used.
    CFloatArray values = *pulled;
    values.resize(m_current.size(), DefaultValue());
    TakeValues(values);
    SendValues(stamp);
    Fire(4, stamp);
    ReportPerElement(stamp);
}

void CInstVstParameterArray::OnReset(int stamp)
{
    if (!HasCurrentProgram() || GetElementCount() == 0)
        return;
    Fire(3, stamp);
    TakeValues(CFloatArray(m_current.size(), DefaultValue()));
    SendValues(stamp);
    Fire(4, stamp);
    ReportPerElement(stamp);
}

// The caller must pass exactly GetElementCount() values. That count is taken from program 0 alone,
// so an array of another length would break the bounds checks for the rest.
void CInstVstParameterArray::TakeValues(const CFloatArray& values)
{
    m_current = values;
    if (!m_locked && HasCurrentProgram())
        m_programs[size_t(m_currentProgram)] = values;
}

void CInstVstParameterArray::ReportPerElement(int stamp)
{
    if (m_busy || !IsAutomatable())
        return;
    BusyScope busy(m_busy);
    for (size_t i = 0; i < m_current.size(); ++i)
        ReportChange(stamp);
}

void CInstVstParameterArray::L2R_GetPresetInsts(CInstPtrArray* list, short /*index*/)
{
    if (list)
        list->push_back(this);
}

void CInstVstParameterArray::L2R_SetNProgs(int count, short /*index*/)
{
    if (count >= 0 && StoresInPresets())
        Shape(count, GetElementCount());
}

// Accepts any program that has an array, even beyond the program count. The array is copied, so
// later changes made while locked stay out of the program.
void CInstVstParameterArray::L2R_SetCurrentProg(int program, int force, short /*index*/)
{
    if (!StoresInPresets() || program < 0 || program >= int(m_programs.size()))
        return;
    if (!force && program == m_currentProgram)
        return;
    m_currentProgram = program;
    m_current = m_programs[size_t(program)];
    SendValues(NextCallId());
}

void CInstVstParameterArray::L2R_SaveCurrentProg(short /*index*/)
{
    if (HasCurrentProgram())
        m_programs[size_t(m_currentProgram)] = m_current;
}

// New arrays are created at the new size before the old ones are resized. Shape(4, 8) on one empty
// program adds three arrays of 8, then finds 0 elements in program 0 and grows it and m_current to
// 8.
void CInstVstParameterArray::Shape(int programs, int elements)
{
    const float fallback = DefaultValue();
    while (int(m_programs.size()) < programs)
        m_programs.emplace_back(size_t(elements), fallback);
    if (elements != GetElementCount())
        Resize(elements, fallback);
    m_programCount = programs;
}

// Unlike a smaller program count, a smaller element count loses data: going from 8 to 5 drops the
// last three values of every program, and growing again brings in the fill value. Resizing
// m_current in step lets a check against GetElementCount stand for both.
void CInstVstParameterArray::Resize(int elements, float fill)
{
    if (m_programs.empty())
        return;
    for (CFloatArray& program : m_programs)
        program.resize(size_t(elements), fill);
    m_current.resize(size_t(elements), fill);
}

float CInstVstParameterArray::DefaultValue()
{
    CInConnector* input = GetInput(9);
    return input ? input->GetFloat(NextCallId()) : 0.0f;
}

void CInstVstParameterArray::UpdateCurrentIndex(int stamp)
{
    const int wanted = GetInput(2)->GetInt(stamp);
    // With 4 elements, 9 becomes 3 and -2 becomes 0. With no elements the upper limit is -1 and
    // the result is still 0, so readers must check the size themselves.
    m_currentIndex = std::max(0, std::min(wanted, GetElementCount() - 1));
}

void CInstVstParameterArray::SendValues(int stamp)
{
    if (!MayAnnounce())
        return;
    Fire(0, stamp);
    Fire(1, stamp);
}

bool CInstVstParameterArray::ElementOf(int hostIndex, int& k) const
{
    // k is written even when the result is false, so use it only on true. With first host index 10
    // and 4 elements, 12 gives element 2, while 14 gives 4 and is refused.
    k = hostIndex - m_hostIndex;
    return k >= 0 && k < GetElementCount();
}

void CInstVstParameterArray::SetParamFromHost(int hostIndex, float value)
{
    pf::CheckGraphWalk();
    int k = 0;
    if (m_busy || m_sendAutomation || !ElementOf(hostIndex, k))
        return;
    BusyScope busy(m_busy);
    HostAutomationScope automation;
    const int stamp = NextCallId();
    // Recorded before the outputs fire, so one leading back to inputs 1, 3, 10, 11 or 12 in this
    // walk is ignored.
    m_lastStamp = stamp;
    Fire(3, stamp);
    m_current[size_t(k)] = value;
    if (!m_locked && HasCurrentProgram())
        m_programs[size_t(m_currentProgram)][size_t(k)] = value;
    SendValues(stamp);
    Fire(4, stamp);
}

float CInstVstParameterArray::GetParamValue(int hostIndex)
{
    pf::CheckGraphWalk();
    int k = 0;
    return ElementOf(hostIndex, k) ? m_current[size_t(k)] : 0.0f;
}

// Lets the graph work out a text per element: output 2 announces k, then the text is pulled under
// a second call id while m_currentIndex is still k. Restoring the index any earlier would give the
// text of another element. The restore itself fires nothing.
CString CInstVstParameterArray::TextAtElement(int input, int k)
{
    const int kept = m_currentIndex;
    m_currentIndex = k;
    Fire(2, NextCallId());
    const CString text = GetInput(input)->GetString(NextCallId(), 0);
    m_currentIndex = kept;
    return text;
}

CString CInstVstParameterArray::GetParamName(int hostIndex)
{
    pf::CheckGraphWalk();
    // Has to be tested before ElementOf: while no host index has been assigned, m_hostIndex is -1
    // too, and -1 would count as element 0 and gain a suffix.
    if (hostIndex == -1)
        return GetInput(4)->GetString(NextCallId(), 0);
    int k = 0;
    if (!ElementOf(hostIndex, k))
        return CString();
    CString name = TextAtElement(4, k);
    CString suffix;
    // Elements are numbered from 1 in names: the text "Gain" for k = 2 becomes "Gain-3".
    suffix.Format("-%d", k + 1);
    return name + suffix;
}

CString CInstVstParameterArray::GetParamDisplay(int hostIndex)
{
    pf::CheckGraphWalk();
    int k = 0;
    return ElementOf(hostIndex, k) ? TextAtElement(5, k) : CString();
}

CString CInstVstParameterArray::GetParamLabel(int hostIndex)
{
    pf::CheckGraphWalk();
    int k = 0;
    return ElementOf(hostIndex, k) ? TextAtElement(6, k) : CString();
}

bool CInstVstParameterArray::StoresInPresets()
{
    return InputOrTrue(8);
}

bool CInstVstParameterArray::IsAutomatable()
{
    return InputOrTrue(7);
}

// Follows the current index: with first host index 10 and current index 3 the result is 13.
int CInstVstParameterArray::GetParamIndex()
{
    return m_hostIndex + m_currentIndex;
}

void CInstVstParameterArray::Reapply()
{
    if (m_busy || !HasCurrentProgram())
        return;
    BusyScope busy(m_busy);
    const int stamp = NextCallId();
    m_lastStamp = stamp;
    Fire(3, stamp);
    // Overwrites the whole current array, so values changed while locked and not saved are lost.
    m_current = m_programs[size_t(m_currentProgram)];
    SendValues(stamp);
    Fire(4, stamp);
}

CFloatArray CInstVstParameterArray::GetProgram(int program) const
{
    return program >= 0 && size_t(program) < m_programs.size() ? m_programs[size_t(program)] : CFloatArray();
}

// Arrays kept beyond a smaller program count are hidden from the preset file: 8 arrays with a
// count of 4 give 4.
int CInstVstParameterArray::PresetProgramCount()
{
    return std::min(m_programCount, GetProgramArrayCount());
}

float CInstVstParameterArray::StoredPresetValue(int program, int element)
{
    if (program < 0 || program >= PresetProgramCount())
        return 0.0f;
    const CFloatArray& values = m_programs[size_t(program)];
    return element >= 0 && size_t(element) < values.size() ? values[size_t(element)] : 0.0f;
}

// Changes only the stored program, whether locked or not. For the current program, Reapply is what
// brings the new values into m_current and to the outputs, so a caller can write many elements
// first and apply them once.
bool CInstVstParameterArray::SetStoredPresetValue(int program, int element, float value)
{
    if (program < 0 || program >= PresetProgramCount())
        return false;
    CFloatArray& values = m_programs[size_t(program)];
    if (element < 0 || size_t(element) >= values.size())
        return false;
    values[size_t(element)] = value;
    return true;
}

float CInstVstParameterArray::CurrentPresetValue(int element)
{
    return element >= 0 && size_t(element) < m_current.size() ? m_current[size_t(element)] : 0.0f;
}

CString CInstVstParameterArray::GetTypeName()
{
    return "VST Parameter Array";
}

CString CInstVstParameterArray::GetHelpText()
{
    return "Defines an array of VST parameters that you can then automate and/or use to create presets";
}
