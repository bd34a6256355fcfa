/*
 * Keeps a product's program names, count, current number and lock, and passes changes of them to
 * the parameters behind output 0. Triggers enter through L2R_TriggerId, whose handlers pull the
 * input concerned, update that shared state and fire the other outputs. The current number changes
 * only in SwitchProgram, which works under three scope guards. Register and Unregister tie the
 * object to its module and engine as it is built, unlinked and relinked. BuildParameterMap numbers
 * for the host whatever parameters are found behind output 0 when it is called.
 */
#include "components/io/presets/PresetManager.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "components/io/midi/MidiToPoly.h"
#include "components/io/midi/ProgramChange.h"
#include "components/io/plugins/VstParameters.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "components/shared/CommaList.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Numbers.h"
#include "platform/win32/Locks.h"

namespace {

constexpr WORD kPresetLockedFrom = 24;       // the lock byte follows the names
constexpr WORD kProgramCountFrom = 64; // the program count follows it

// The global pause flags of both audio callbacks, raised for the scope, and
// the host told (codes 5 and 6). The audio-switch mutex ranks before the
// engine mutex, so a thread already holding the engine mutex sets the
// atomic flags without it.
class AudioSwitchPause {
public:
    explicit AudioSwitchPause(CSynth* engine) : m_engine(engine) { Set(true); }
    ~AudioSwitchPause() { Set(false); }
    AudioSwitchPause(const AudioSwitchPause&) = delete;
    AudioSwitchPause& operator=(const AudioSwitchPause&) = delete;

private:
    void Set(bool paused)
    {
        if (!m_engine)
            return;
        // Locking the audio-switch mutex while holding the engine mutex would reverse the ranking
        // and could deadlock with a thread that takes them in order.
        const bool takeMutex = !pf::EngineMutex().IsHeldByCurrentThread();
        if (takeMutex)
            LockAudioSwitchMutex();
        SetAsioPaused(paused);
        GetDirectSoundHost().SetDirectSoundPaused(paused);
        m_engine->HostProgramSwitch(paused);
        if (takeMutex)
            UnlockAudioSwitchMutex();
    }

    CSynth* m_engine;
};

// The engine's silent-switch depth raised for the scope: the parameters
// announce no value meanwhile.
class SilentSwitch {
public:
    // A switch that is not silent stores a null engine, so the destructor lowers the depth only if
    // the constructor raised it. Being a counter, the depth lets scopes nest.
    SilentSwitch(CSynth* engine, bool silent) : m_engine(silent ? engine : nullptr)
    {
        if (m_engine)
            ++m_engine->m_programSwitchDepth;
    }
    ~SilentSwitch()
    {
        if (m_engine)
            --m_engine->m_programSwitchDepth;
    }
    SilentSwitch(const SilentSwitch&) = delete;
    SilentSwitch& operator=(const SilentSwitch&) = delete;

private:
    CSynth* m_engine;
};

// The engine's audio-paused flag set for the scope (under the engine mutex)
// and cleared at its end.
class EnginePause {
public:
    explicit EnginePause(CSynth* engine) : m_engine(engine) { Set(true); }
    ~EnginePause() { Set(false); }
    EnginePause(const EnginePause&) = delete;
    EnginePause& operator=(const EnginePause&) = delete;

private:
    void Set(bool paused)
    {
        if (!m_engine)
            return;
        // The mutex is held just while the flag is written and is free again when Set returns; the
        // rest of the scope relies on the flag.
        auto lock = pf::LockEngineOf(m_engine);
        m_engine->SetAudioPaused(paused);
    }

    CSynth* m_engine;
};

// At most `bytes` bytes of `text`, never splitting a UTF-8 sequence.
CString CutName(const CString& text, int bytes)
{
    std::string name = text.std();
    if (int(name.size()) <= bytes)
        return text;
    size_t end = size_t(bytes);
    // Tests the first byte to be dropped: if it continues a sequence, the cut moves back to that
    // sequence's lead byte. With a limit of 24 and a two-byte character at offsets 23 and 24, end
    // goes from 24 to 23 and the whole character is left out. The index is valid because the text
    // is longer than the limit here.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return CString(name.substr(0, end));
}

} // namespace

CInstPresetManager::CInstPresetManager(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
    Register();
}

CInstPresetManager::~CInstPresetManager()
{
    // The destructor hands its own pointer to a static function and does not go through the parent
    // module as Unregister does.
    CInstCustom::ForgetPresetManager(this);
    if (CSynth* engine = Engine()) {
        engine->RemovePresetManager(this);
        engine->UnregisterInst(this);
    }
}

CSynth* CInstPresetManager::Engine()
{
    // Gives null when the root is not a CSynth, so every user of the result has to test it.
    return dynamic_cast<CSynth*>(GetRoot());
}

void CInstPresetManager::Register()
{
    // Takes the module's place without looking at who holds it, so with several managers in one
    // module the last to register is the one set.
    if (auto* module = dynamic_cast<CInstCustom*>(GetParent()))
        module->SetPresetManager(this);
    if (CSynth* engine = Engine()) {
        engine->AddPresetManager(this);
        engine->RegisterInst(this);
    }
}

void CInstPresetManager::Unregister()
{
    auto* module = dynamic_cast<CInstCustom*>(GetParent());
    // Clears the module's entry only if it names this object; otherwise unlinking one manager
    // would drop another that has taken the place since.
    if (module && module->GetOwnPresetManager() == this)
        module->SetPresetManager(nullptr);
    if (CSynth* engine = Engine()) {
        engine->RemovePresetManager(this);
        engine->UnregisterInst(this);
    }
}

// ===========================================================================
// Stored form
// ===========================================================================

void CInstPresetManager::LoadData(CArchive& archive, WORD fileVersion)
{
    // The reads must keep the order in which SaveData writes. The old names go first, so a refused
    // count leaves the list empty.
    m_programNames.clear();
    uint32_t count = 0;
    archive >> count;
    // Every name takes at least its length byte.
    if (count > archive.BytesLeft()) {
        ReportMessage("The data stored in a Preset Manager is damaged");
        throw CArchiveException(CArchiveException::endOfFile, CString());
    }
    for (uint32_t i = 0; i < count; ++i) {
        CString name;
        archive >> name;
        m_programNames.push_back(name);
    }
    // Data older than either version simply lacks the field, and the member keeps the value it
    // had.
    if (fileVersion >= kPresetLockedFrom)
        archive >> m_locked;
    if (fileVersion >= kProgramCountFrom) {
        int32_t programs = 0;
        archive >> programs;
        m_programCount = programs;
    }
}

void CInstPresetManager::SaveData(CArchive& archive)
{
    // Writes no more names than there are programs and no more than exist: 5 programs with 3 names
    // store 3, 2 programs with 3 names store 2, and a negative count stores none. The real program
    // count follows separately, so it survives a shorter name list.
    const uint32_t count = uint32_t(std::max(0, std::min(m_programCount, int(m_programNames.size()))));
    archive << count;
    for (uint32_t i = 0; i < count; ++i)
        archive << m_programNames[i];
    archive << m_locked << int32_t(m_programCount);
}

void CInstPresetManager::OnAfterLoad()
{
    SendProgramState(1);
}

void CInstPresetManager::OnOutLinkChanged(short outIndex)
{
    COutConnector* preset = Preset();
    if (outIndex != 0 || !preset || preset->GetLinkCount() == 0)
        return;
    // A parameter linked just now has not heard the count or the lock yet, so both are sent again
    // whenever output 0 changes and still has a link.
    preset->SetNProgs(m_programCount);
    preset->SetLock(m_locked);
}

// ===========================================================================
// Pulls
// ===========================================================================

int CInstPresetManager::R2L_GetInt(int /*stamp*/, short index)
{
    return index == 0 || index == 1 ? m_currentProgram : 0;
}

CString CInstPresetManager::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    if (index == 0) {
        if (m_programCount <= 0)
            return "PRESET no programs";
        // Shows the highest program number, not the count, after the slash: program 0 of 16 reads
        // "PRESET prog=0/15 total=16".
        return CString(
            pf::FormatC("PRESET prog=%d/%d total=%d", m_currentProgram, m_programCount - 1, m_programCount));
    }
    // Output 2 gives the stored name as it is, empty if there is none, whereas the list of output
    // 3 fills gaps through ProgramName.
    if (index == 2)
        return m_currentProgram >= 0 && m_currentProgram < int(m_programNames.size())
            ? m_programNames[size_t(m_currentProgram)]
            : CString();
    if (index != 3)
        return CString();
    CString list;
    for (int program = 0; program < m_programCount; ++program) {
        if (program > 0)
            list += "\r\n";
        list += ProgramName(program);
    }
    return list;
}

CString CInstPresetManager::ProgramName(int program) const
{
    // Only the upper bound is tested, so the caller must pass 0 or more. A program 3 without a
    // stored name becomes "Program 4".
    if (program < int(m_programNames.size()) && !m_programNames[size_t(program)].IsEmpty())
        return m_programNames[size_t(program)];
    return CString(pf::FormatC("Program %d", program + 1));
}

void CInstPresetManager::R2L_PresetChange(int /*stamp*/, CInstBase* parameter, short /*index*/)
{
    auto* vst = dynamic_cast<CInstVstParamBase*>(parameter);
    CSynth* engine = Engine();
    if (!vst || !engine)
        return;
    // Forwards a parameter's new value to the host under its host index; a negative index means
    // there is nothing to address, and the change is not reported.
    const int index = vst->GetParamIndex();
    if (index >= 0)
        engine->HostAutomateParameter(index, vst->GetParamValue(index));
}

// ===========================================================================
// Program switch and state
// ===========================================================================

void CInstPresetManager::SwitchProgram(int program, bool notify)
{
    CSynth* engine = Engine();
    if (program == -1)
        program = m_currentProgram;
    // The pause is built first and so destroyed last: the audio flags drop only after the other
    // two guards have ended. The program number is not range-checked here; the handlers in this
    // file check or clamp it beforehand.
    AudioSwitchPause pause(engine);
    pf::io::ProgramChangeScope hold(engine, !notify);
    SilentSwitch silent(engine, !notify);
    // Stored before output 4 fires, so a receiver that pulls the number then already gets the new
    // program, while the parameters are switched only afterwards.
    m_currentProgram = program;
    if (notify)
        Fire(4);
    if (COutConnector* preset = Preset())
        preset->SetCurrentProg(program, 1);
    if (!notify)
        return;
    Fire(1);
    Fire(2);
    if (engine) {
        // Whatever output 5 starts may compile.
        auto lock = pf::LockEngineOf(engine);
        engine->m_bCompileBlocked = 0;
    }
    Fire(5);
}

void CInstPresetManager::SendProgramState(int reevaluate)
{
    if (!Engine())
        return;
    // A count of 1, which is also the initial value, is replaced by input 0 if that gives a
    // positive number. Any other count stands and input 0 is not asked.
    if (m_programCount == 1) {
        const int count = PullInt(0);
        if (count > 0)
            m_programCount = count;
    }
    if (m_programCount < 1 || m_programCount > kMaxPrograms)
        return;
    COutConnector* preset = Preset();
    if (!preset)
        return;
    // The count goes out before the current program, as in OnProgramCount, so receivers know the
    // range the number belongs to.
    preset->SetNProgs(m_programCount);
    const int current = PullInt(1);
    if (current >= 0 && current < m_programCount)
        preset->SetCurrentProg(current, reevaluate ? 0 : 1);
}

// ===========================================================================
// Triggers
// ===========================================================================

void CInstPresetManager::L2R_TriggerId(int stamp, short index)
{
    // Drops a trigger that has been handled already. Fire also records its stamp here, so a
    // trigger sent by this object that comes back through a loop in the graph ends at this test
    // and does not recurse.
    if (stamp == m_lastStamp)
        return;
    m_lastStamp = stamp;
    EnginePause pause(Engine());
    CInConnector* lock = GetInput(3);
    // The lock is pulled for every trigger, whichever input it came from, because the name input
    // depends on it too. Inputs 0, 1, 2 and 5 need a link to act; 3 and 4 do not.
    const bool locked = lock && lock->GetBoolean(NextCallId());
    switch (index) {
    case 0:
        if (IsLinked(0))
            OnProgramCount();
        break;
    case 1:
        if (IsLinked(1))
            OnCurrentProgram();
        break;
    case 2:
        if (!locked && IsLinked(2))
            OnName(locked);
        break;
    case 3:
        OnLock(locked);
        break;
    case 4:
        SaveCurrentProgram();
        break;
    case 5:
        if (IsLinked(5))
            OnNames();
        break;
    default:
        break;
    }
}

void CInstPresetManager::OnProgramCount()
{
    const int count = PullInt(0);
    const int previous = m_programCount;
    m_programCount = count;
    // The new count is stored before this test, so an out-of-range one is remembered but changes
    // neither names nor parameters. A repeated count ends here as well.
    if (count < 1 || count > kMaxPrograms || count == previous)
        return;
    // The list only grows. Going from 8 programs to 4 keeps the last four names in memory, and
    // they show again if the count goes back up before a save and load, since SaveData writes only
    // the first four.
    if (int(m_programNames.size()) < count)
        m_programNames.resize(size_t(count));
    for (int program = 0; program < count; ++program)
        if (m_programNames[size_t(program)].IsEmpty())
            m_programNames[size_t(program)] = CString(pf::FormatC("Program %d", program + 1));
    // If the current program no longer exists, the last one takes over: program 7 with a new count
    // of 4 becomes 3. The parameters get the count first and the switch after it.
    const int current = std::clamp(m_currentProgram, 0, count - 1);
    if (COutConnector* preset = Preset())
        preset->SetNProgs(count);
    if (current != m_currentProgram)
        SwitchProgram(current, true);
    Fire(1);
    Fire(2);
    Fire(3);
}

void CInstPresetManager::OnCurrentProgram()
{
    const int program = PullInt(1);
    // An out-of-range number is ignored, not clamped, and the number already current does not
    // cause a second switch.
    if (program >= 0 && program < m_programCount && program != m_currentProgram)
        SwitchProgram(program, true);
}

void CInstPresetManager::OnName(bool /*locked*/)
{
    if (m_currentProgram == -1)
        return;
    const CString name = CutName(PullString(2), kMaxNameBytes);
    // Both tests need the list as it was, so they come before SetProgramName, which may lengthen
    // it and overwrites the name. Entering the same name again fires nothing.
    const bool existed = m_currentProgram < int(m_programNames.size());
    const bool changed = existed && m_programNames[size_t(m_currentProgram)] != name;
    SetProgramName(m_currentProgram, name);
    if (changed) {
        Fire(2);
        Fire(3);
    }
}

void CInstPresetManager::OnLock(bool locked)
{
    // Going from locked to unlocked saves the current program first, while the parameters have not
    // yet been told of the unlock. Locking, or repeating the same state, saves nothing.
    if (!locked && m_locked)
        SaveCurrentProgram();
    if (COutConnector* preset = Preset())
        preset->SetLock(locked);
    m_locked = locked;
}

void CInstPresetManager::SaveCurrentProgram()
{
    if (COutConnector* preset = Preset())
        preset->SaveCurrentProg();
    // The parameter values are saved either way; without a link on input 2 the stored name stays
    // and no output fires.
    if (!IsLinked(2))
        return;
    SetProgramName(m_currentProgram, PullString(2));
    Fire(2);
    Fire(3);
}

void CInstPresetManager::OnNames()
{
    CStringArray parts;
    SplitCommaList(PullString(5), parts, ",");
    // Names go to programs from 0 upwards, so "Bass, Lead" sets programs 0 and 1, with the space
    // trimmed. A list shorter than the stored one leaves the remaining names alone, and a longer
    // one extends it whatever the program count is.
    for (size_t i = 0; i < parts.size(); ++i)
        SetProgramName(int(i), parts[i].Trim());
    Fire(2);
    Fire(3);
}

void CInstPresetManager::SetProgramName(int program, const CString& name)
{
    if (program < 0)
        return;
    // Slots skipped by the growth are left empty, and ProgramName shows them as "Program N".
    if (int(m_programNames.size()) <= program)
        m_programNames.resize(size_t(program) + 1);
    m_programNames[size_t(program)] = name;
}

// ===========================================================================
// Parameter map and preset routing
// ===========================================================================

std::vector<CInstVstParamBase*> CInstPresetManager::CollectParameters()
{
    // The graph is asked on every call, so the result follows the present links. Components that
    // are not VST parameters are dropped, and the pointers are not owned.
    CInstPtrArray found;
    if (COutConnector* preset = Preset())
        preset->GetPresetInsts(&found);
    std::vector<CInstVstParamBase*> parameters;
    for (CInstBase* inst : found)
        if (auto* parameter = dynamic_cast<CInstVstParamBase*>(inst))
            parameters.push_back(parameter);
    return parameters;
}

int CInstPresetManager::CountParameters()
{
    int count = 0;
    for (CInstVstParamBase* parameter : CollectParameters())
        if (parameter->StoresInPresets() || parameter->IsAutomatable())
            count += parameter->IsParamArray() ? parameter->PresetElementCount() : 1;
    return count;
}

void CInstPresetManager::BuildParameterMap()
{
    m_parameterTable.clear();
    std::vector<CInstVstParamBase*> parameters = CollectParameters();
    std::vector<std::pair<int, std::string>> keys;
    for (CInstVstParamBase* parameter : parameters)
        keys.emplace_back(parameter->GetOrder(), parameter->GetParamName(-1).std());
    std::vector<size_t> order(parameters.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions, not parameters, by order number and then by name; full ties keep the order
    // in which they were collected. Orders and names (2, Cut), (1, Res), (1, Amp) come out as Amp,
    // Res, Cut.
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    for (size_t i : order) {
        CInstVstParamBase* parameter = parameters[i];
        if (!parameter->StoresInPresets() && !parameter->IsAutomatable())
            continue;
        // The table size before the insert is the parameter's first host index, and an array takes
        // one slot per element, each pointing to the same parameter. If Amp is an array of 4, it
        // gets index 0, Res gets 4 and Cut 5.
        parameter->SetHostIndex(int(m_parameterTable.size()));
        const int entries = parameter->IsParamArray() ? parameter->PresetElementCount() : 1;
        m_parameterTable.insert(m_parameterTable.end(), size_t(std::max(entries, 0)), parameter);
    }
    m_hostValues.clear();
    // A negative program count becomes 0 before the cast, which would otherwise turn it into a
    // huge size. With 12 table entries and 16 programs this gives (12 + 8) * 16 = 320 floats.
    // Beyond the limits the buffer stays empty.
    const size_t values = (m_parameterTable.size() + 8) * size_t(std::max(m_programCount, 0));
    if (m_programCount >= 1 && m_programCount <= kMaxPrograms && values <= kMaxHostValues)
        m_hostValues.assign(values, 0.0f);
}

CInstBase* CInstPresetManager::FindManagedTarget()
{
    auto* module = dynamic_cast<CInstCustom*>(GetParent());
    CInstBase* target = module ? module->GetToChildPresets() : nullptr;
    // The module's target counts only if this manager's own output 0 leads to it, so a target fed
    // from elsewhere gives null.
    return target && IsDownstream(target, this) ? target : nullptr;
}

bool CInstPresetManager::IsDownstream(CInstBase* target, CInstBase* from)
{
    // The list is both the queue of a breadth-first walk and the record of visited components, so
    // a loop of links ends. It grows during the walk, which is why it is read by index: push_back
    // may invalidate iterators.
    std::vector<CInstBase*> seen{from};
    for (size_t next = 0; next < seen.size(); ++next) {
        COutConnector* output = seen[next]->GetOutput(0);
        for (int i = 0; output && i < output->GetLinkCount(); ++i) {
            CInConnector* end = output->GetLink(i)->GetEnd();
            CInstBase* reached = end ? end->GetOwner() : nullptr;
            // Skips loose link ends and components of another module, so the walk stays on one
            // level.
            if (!reached || reached->GetParent() != from->GetParent())
                continue;
            if (reached == target)
                return true;
            if (std::find(seen.begin(), seen.end(), reached) == seen.end())
                seen.push_back(reached);
        }
    }
    return false;
}

// ===========================================================================
// Linking
// ===========================================================================

void CInstPresetManager::UnlinkAll()
{
    CInstBase::UnlinkAll();
    // Registration follows the links: an unlinked manager may live on, but the module and engine
    // no longer list it until RelinkAll registers it again.
    OnUnlinked();
}

void CInstPresetManager::RelinkAll()
{
    CInstBase::RelinkAll();
    OnRelinked();
}

void CInstPresetManager::OnUnlinked()
{
    Unregister();
}

void CInstPresetManager::OnRelinked()
{
    Register();
}

CString CInstPresetManager::GetTypeName()
{
    return "Preset Manager";
}

CString CInstPresetManager::GetHelpText()
{
    return "Drop this into a VST module to enable preset handling. You can set the number of presets and "
           "give each "
           "one a name.\nUse this component to control a set of Preset Parameter components";
}

// ===========================================================================
// Connectors
// ===========================================================================

void CInstPresetManager::Fire(int output)
{
    // The stamp is recorded before the trigger leaves, because receivers may run within
    // SendTrigger and the test in L2R_TriggerId must already know it.
    m_lastStamp = NextCallId();
    if (COutConnector* connector = GetOutput(output))
        connector->SendTrigger(m_lastStamp);
}

bool CInstPresetManager::IsLinked(int input) const
{
    CInConnector* connector = GetInput(input);
    return connector && connector->GetLinkCount() > 0;
}

int CInstPresetManager::PullInt(int input)
{
    CInConnector* connector = GetInput(input);
    // Each pull takes a fresh stamp, separate from that of the trigger being handled. A missing
    // connector reads as 0, which OnProgramCount does not pass on as a count but OnCurrentProgram
    // would accept as the first program.
    return connector ? connector->GetInt(NextCallId()) : 0;
}

CString CInstPresetManager::PullString(int input)
{
    CInConnector* connector = GetInput(input);
    return connector ? connector->GetString(NextCallId(), 0) : CString();
}
