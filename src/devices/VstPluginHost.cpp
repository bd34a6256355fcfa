/*
 * Carries a VST 2 effect from library load to close, and answers the calls it makes back. Load
 * opens the library, runs its entry, checks the effect and stores this host in the effect's user
 * field; VstHostCallback later recovers the host from that field and picks an answer from a table.
 * Calls towards the plug-in go through Dispatch, which depends on m_effect alone, while m_loaded
 * marks an effect that is fully opened. Requests that concern the component, such as MIDI,
 * automation and redraws, pass on to the owner, which may be null.
 */
#include "devices/VstPluginHost.h"

#include <cstring>

using namespace pf::vst;

namespace {

constexpr double kVstDefaultSampleRate = 44100.0;
constexpr intptr_t kStartBlockSize = 11025;
constexpr intptr_t kBlockSize = 256;
constexpr size_t kTextBufferSize = 256;
constexpr char kHostName[] = "Patchforge";

// Gives the plug-in a usable time record from the start: 120 beats per minute in 4/4 at 44100.
// OpenEffect replaces the rate at load.
VstTimeInfo StartTimeInfo()
{
    VstTimeInfo info{};
    info.sampleRate = kVstDefaultSampleRate;
    info.tempo = 120.0;
    info.signatureNumerator = 4;
    info.signatureDenominator = 4;
    info.timeCodeFrameRate = 1;
    return info;
}

CString FileNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return CString(slash ? slash + 1 : path);
}

} // namespace

CVstPluginHost::CVstPluginHost(CVstHostOwner* owner) : m_timeInfo(StartTimeInfo()), m_owner(owner)
{ }

CVstPluginHost::~CVstPluginHost()
{
    Unload();
}

intptr_t CVstPluginHost::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* pointer, float option)
{
    if (!m_effect)
        return 0;
    return m_effect->dispatcher(m_effect, opcode, index, value, pointer, option);
}

int CVstPluginHost::Load(const char* path)
{
    // The previous plug-in goes first, so a failed load leaves the host empty instead of falling
    // back to the old effect.
    Unload();
    if (!m_library.Open(path))
        return kLibraryFailed;
    EntryProc entry = m_library.FindEntry();
    if (!entry) {
        m_library.Close();
        return kNoEntry;
    }
    VstEffect* effect = entry(VstHostCallback);
    // m_effect is assigned only after both checks, so a rejected effect is never dispatched to,
    // not even to close it.
    if (!effect || effect->magic != kEffectMagic) {
        m_library.Close();
        return kNoEffect;
    }
    m_effect = effect;
    // Must precede OpenEffect: calls the plug-in makes while opening find their host through this
    // field. Calls made from inside the entry come earlier and cannot rely on it.
    m_effect->user = this;
    OpenEffect(m_owner ? m_owner->HostSampleRate() : kVstDefaultSampleRate);
    m_effectName = DispatchText(kEffGetEffectName, 0);
    // For "/usr/lib/vst/Echo.so" the fallback name is "Echo.so".
    if (m_effectName.IsEmpty())
        m_effectName = FileNameOf(path);
    m_isSynth = (m_effect->flags & kFlagIsSynth) != 0;
    m_inputCount = m_effect->inputCount;
    m_outputCount = m_effect->outputCount;
    // Set last, so IsLoaded stays false until the effect is open and its name and counts are
    // filled in.
    m_loaded = 1;
    return kLoaded;
}

// The plug-in first sees a long block so that it sizes its buffers
// generously, then the block the engine really uses.
void CVstPluginHost::OpenEffect(double rate)
{
    m_timeInfo.sampleRate = rate;
    Dispatch(kEffOpen, 0, 0, nullptr, 0.0f);
    Dispatch(kEffSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    Dispatch(kEffSetBlockSize, 0, kStartBlockSize, nullptr, 0.0f);
    Dispatch(kEffMainsChanged, 0, 1, nullptr, 0.0f);
    Dispatch(kEffSetBlockSize, 0, kBlockSize, nullptr, 0.0f);
    Dispatch(kEffMainsChanged, 0, 1, nullptr, 0.0f);
}

void CVstPluginHost::SetSampleRate(double rate)
{
    // The record takes the rate even when nothing is loaded, but the next Load overwrites it with
    // the owner's rate.
    m_timeInfo.sampleRate = rate;
    if (!m_loaded)
        return;
    Dispatch(kEffMainsChanged, 0, 0, nullptr, 0.0f);
    Dispatch(kEffSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    Dispatch(kEffMainsChanged, 0, 1, nullptr, 0.0f);
}

// The effect is closed before its library goes, so that the plug-in frees
// its instance; with the user field cleared first, whatever it calls back
// while shutting down finds no host.
void CVstPluginHost::Unload()
{
    if (m_loaded) {
        // Cleared before the shutdown calls, which still go out because Dispatch tests m_effect;
        // that pointer becomes null only after kEffClose.
        m_loaded = 0;
        m_effect->user = nullptr;
        Dispatch(kEffMainsChanged, 0, 0, nullptr, 0.0f);
        Dispatch(kEffClose, 0, 0, nullptr, 0.0f);
    }
    m_effect = nullptr;
    m_library.Close();
}

bool CVstPluginHost::CanDo(const char* feature)
{
    if (!m_effect)
        return false;
    char buffer[kTextBufferSize] = {};
    // The dispatcher takes a non-const pointer, so the plug-in gets a copy. Text beyond 255 bytes
    // is cut, and the zeroed last byte keeps it terminated.
    std::strncpy(buffer, feature, kTextBufferSize - 1);
    return Dispatch(kEffCanDo, 0, 0, buffer, 0.0f) > 0;
}

CString CVstPluginHost::DispatchText(int32_t opcode, int32_t index)
{
    char buffer[kTextBufferSize] = {};
    Dispatch(opcode, index, 0, buffer, 0.0f);
    buffer[kTextBufferSize - 1] = 0;
    return CString(buffer);
}

intptr_t CVstPluginHost::OnUpdateDisplay()
{
    if (m_owner)
        m_owner->OnUpdateDisplay();
    return 1;
}

// ---------------------------------------------------------------------------
// The host callback

namespace {

struct HostCall {
    CVstPluginHost* host; // null when the effect has none
    int32_t index;
    intptr_t value;
    void* pointer;
    float option;
};

using HostAnswer = intptr_t (*)(const HostCall& call);

struct HostCallRow {
    int32_t opcode;
    HostAnswer answer;
};

CVstHostOwner* OwnerOf(const HostCall& call)
{
    return call.host ? call.host->GetOwner() : nullptr;
}

intptr_t Automate(const HostCall& call)
{
    if (CVstHostOwner* owner = OwnerOf(call))
        owner->OnPluginAutomate(call.index, call.option);
    return 0;
}

intptr_t GetTime(const HostCall& call)
{
    // Hands out the address of the live record inside the host, not a copy, so it is valid only as
    // long as the host object.
    return call.host ? reinterpret_cast<intptr_t>(&call.host->GetTimeInfo()) : 0;
}

void SendMidiEvent(CVstHostOwner* owner, const VstEvent* event)
{
    if (!event || event->type != kEventTypeMidi)
        return;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    // The first byte splits into status and channel: 0x93, 0x3C, 0x64 goes out as status 0x90,
    // channel 3, data 60 and 100. The masks keep both data bytes within 0 to 127.
    owner->SendPluginMidi(midi->midiData[0] & 0xF0, midi->midiData[0] & 0x0F, midi->midiData[1] & 0x7F,
        midi->midiData[2] & 0x7F);
}

intptr_t ProcessEvents(const HostCall& call)
{
    const auto* list = static_cast<const VstEventList*>(call.pointer);
    if (!list)
        return 0;
    // Without an owner the events are dropped, yet the answer is still 1; only a null list answers
    // 0.
    if (CVstHostOwner* owner = OwnerOf(call))
        for (int32_t i = 0; i < list->eventCount; ++i)
            SendMidiEvent(owner, list->events[i]);
    return 1;
}

intptr_t SampleRate(const HostCall& call)
{
    // The answer is an integer, so any fraction of the rate is cut off.
    return static_cast<intptr_t>(call.host ? call.host->GetTimeInfo().sampleRate : kVstDefaultSampleRate);
}

intptr_t CopyHostName(const HostCall& call)
{
    if (call.pointer)
        std::memcpy(call.pointer, kHostName, sizeof kHostName);
    return 0;
}

intptr_t HostCanDo(const HostCall& call)
{
    const char* text = static_cast<const char*>(call.pointer);
    if (!text)
        return -1;
    // The match is exact and case-sensitive; any other feature gets -1, a plain no, rather than 0.
    return std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0 ? 1 : -1;
}

intptr_t UpdateDisplay(const HostCall& call)
{
    return call.host ? call.host->OnUpdateDisplay() : 0;
}

// Makes one function per fixed answer, so constants fit the same table column as the computed
// answers.
template <intptr_t Answer> intptr_t Constant(const HostCall&)
{
    return Answer;
}

// Opcodes not listed answer 0.
const HostCallRow kHostCalls[] = {
    {kHostAutomate, Automate},
    {kHostVersion, Constant<7>},
    {kHostCurrentId, Constant<0x616F6678>}, // "aofx"
    {kHostGetTime, GetTime},
    {kHostProcessEvents, ProcessEvents},
    {kHostTempoAt, Constant<960000>},
    {kHostParameterQuantization, Constant<1001>},
    {kHostNeedIdle, Constant<1>},
    {kHostGetSampleRate, SampleRate},
    {kHostGetBlockSize, Constant<kBlockSize>},
    {kHostGetVendorString, CopyHostName},
    {kHostGetProductString, CopyHostName},
    {kHostGetVendorVersion, Constant<90>},
    {kHostCanDo, HostCanDo},
    {kHostGetLanguage, Constant<1>},
    {kHostUpdateDisplay, UpdateDisplay},
};

} // namespace

intptr_t VstHostCallback(
    VstEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option)
{
    // Load stored a CVstPluginHost pointer in the user field, so this cast restores it. A null
    // effect, or one whose field Unload has cleared, gives a null host, which the answers allow
    // for.
    HostCall call{
        effect ? static_cast<CVstPluginHost*>(effect->user) : nullptr, index, value, pointer, option};
    for (const HostCallRow& row : kHostCalls)
        if (row.opcode == opcode)
            return row.answer(call);
    return 0;
}
