#include "support/EngineDoubles.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "codegen/stream/SectionCodeWriter.h"
#include "core/symbol/ConnectorTypes.h"
#include "settings/ProductFlags.h"
#include "engine/SoundProcess.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/lowmem/SectionBlock.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace pf_test {
namespace {

// Calls may come from the threads of the thread suites.
std::mutex& LogMutex()
{
    // One mutex serves all CallLog objects. As a function-local static it is built on first use,
    // and the language makes that safe when two threads arrive together.
    static std::mutex mutex;
    return mutex;
}

std::string Format(const char* fmt, int a, int b = 0, int c = 0, int d = 0, int e = 0)
{
    // Longer text is cut at 127 characters, not overrun. Arguments beyond the conversions in fmt
    // are ignored, so callers pass only what they print, but each conversion must be one that
    // takes an int.
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b, c, d, e);
    return text;
}

std::string RectText(const Gdiplus::Rect& r)
{
    return Format("(%d,%d,%d,%d)", r.X, r.Y, r.Width, r.Height);
}

std::string NameOf(CInstBase* inst)
{
    // dynamic_cast of a null pointer gives null, so a null component reaches the second test and
    // reads "null"; a component that is not a double reads "?".
    auto* recorded = dynamic_cast<DoubleInst*>(inst);
    return recorded ? recorded->m_name : (inst ? "?" : "null");
}

} // namespace

// ===========================================================================
// CallLog
// ===========================================================================

void CallLog::Add(const std::string& what)
{
    // Asked on the calling thread, so it tells whether the logged call came with the engine mutex
    // held. The log only queries that mutex and does not take it, so logging leaves the caller's
    // locking as it was.
    const bool locked = pf::EngineMutex().IsHeldByCurrentThread();
    std::lock_guard<std::mutex> lock(LogMutex());
    m_calls.push_back({what, locked});
}

std::vector<std::string> CallLog::Lines() const
{
    std::lock_guard<std::mutex> lock(LogMutex());
    std::vector<std::string> lines;
    // A call "a.Fire" made under the engine mutex reads "a.Fire [E]", so a test comparing whole
    // lines checks the locking too.
    for (const Call& call : m_calls)
        lines.push_back(call.engineLocked ? call.what + " [E]" : call.what);
    return lines;
}

// Unlike Lines, the texts come without the " [E]" mark, for tests that care about the calls and
// not the locking. An entry shorter than the prefix does not match; an empty prefix matches all.
std::vector<std::string> CallLog::Starting(const std::string& prefix) const
{
    std::lock_guard<std::mutex> lock(LogMutex());
    std::vector<std::string> lines;
    for (const Call& call : m_calls)
        if (call.what.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(call.what);
    return lines;
}

// ===========================================================================
// DoubleInst
// ===========================================================================

DoubleInst::DoubleInst(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name)
    : CInstBase(engine, engine ? engine->GetRootInstCustom() : nullptr, symbol, 0, 0),
      m_pEngine(engine), m_pLog(log), m_name(std::move(name))
{
}

DoubleInst::~DoubleInst()
{
    // Written from the destructor, so the log must outlive its components. The name is still valid
    // here, since members are destroyed after this body.
    Record("deleted");
}

void DoubleInst::Record(const std::string& what)
{
    // A double made without a log stays silent.
    if (m_pLog)
        m_pLog->Add(m_name + "." + what);
}

void DoubleInst::ResetVoices()
{
    Record("ResetVoices");
}

void DoubleInst::RebuildVoiceLinks(int compileKey, BYTE* dataBlock)
{
    m_lastStamp = compileKey;
    m_lastVoiceBlock = dataBlock;
    Record("RebuildVoiceLinks");
}

// Logs the size as it stood before adding its own share, which is where this component's data
// begins. With size 32 and m_voiceDataSize 16 it records "SetVoiceData 32" and leaves 48 for the
// next component.
void DoubleInst::SetVoiceData(int stamp, int& size)
{
    m_lastStamp = stamp;
    Record(Format("SetVoiceData %d", size));
    size += m_voiceDataSize;
}

void DoubleInst::OnSamplePosition()
{
    Record("OnSamplePosition");
}

void DoubleInst::OnSampleRateChanged()
{
    Record("OnSampleRateChanged");
}

void DoubleInst::OnReload()
{
    Record("OnReload");
}

void DoubleInst::ReleaseShared()
{
    Record("ReleaseShared");
}

void DoubleInst::RemoveVoiceRef(CSoundProcessBase*)
{
    Record("RemoveVoiceRef");
}

void DoubleInst::OnAudioBlockInternal(int frames)
{
    Record(Format("OnAudioBlockInternal %d", frames));
}

void DoubleInst::OnAudioBlockInternal2()
{
    Record("OnAudioBlockInternal2");
}

// ===========================================================================
// Stream code
// ===========================================================================

void StreamCode::Write(int stage, pf::CodeSink& code) const
{
    code.Put8(0xB8); // mov eax,imm32
    // The constant identifies component and stage: marker 3 at stage 2 gives 3 * 16 + 2 = 50
    // (0x32). This stays unambiguous only while stages are 0 to 15.
    code.Put32(uint32_t(marker * 16 + stage));
    // Starts at 5 because the mov above takes five bytes; the rest is filled with nop up to
    // bytesPerStage. A bytesPerStage of 5 or less adds nothing.
    for (int i = 5; i < bytesPerStage; ++i)
        code.Put8(0x90);
    // The counter goes into one chosen stage and needs an allocated offset, as the code addresses
    // it relative to ebp. Its six bytes come on top of bytesPerStage.
    if (stage == countStage && offset >= 0) {
        code.Put8(0xFF); // inc dword [ebp+d32]
        code.Put8(0x85);
        code.Put32(uint32_t(offset));
    }
}

// Reserves 16 bytes once per pass, however many times the pass asks. With size 100, the first call
// sets offset 100 and size 116; a second with the same stamp changes nothing. A new pass therefore
// needs a new stamp, or the old offset is kept.
void StreamCode::Allocate(int stamp, int& size)
{
    if (stamp == allocatedStamp)
        return;
    allocatedStamp = stamp;
    offset = size;
    size += 16;
}

// Runs the same Write into a sink of its own, so the text equals what a compile emits for that
// stage. The counter's offset is part of the bytes, so ask after the offsets were allocated.
std::string StreamCode::Hex(int stage) const
{
    pf::CodeSink sink = pf::CodeSink::Growable();
    Write(stage, sink);
    std::string text;
    for (size_t i = 0; i < sink.Position(); ++i)
        text += Format(i ? " %02X" : "%02X", sink.Data()[i]);
    return text;
}

StreamSourceDouble::StreamSourceDouble(CSynth* engine, const CSymbol* monoOutSymbol, CallLog* log,
                                       std::string name, int marker)
    : DoubleInst(engine, monoOutSymbol, log, std::move(name))
{
    m_code.marker = marker;
}

void StreamSourceDouble::R2L_AllocateOffsets(int passStamp, int& offset, short)
{
    m_code.Allocate(passStamp, offset);
}

// Meaningful only after R2L_AllocateOffsets of the current pass has run.
int StreamSourceDouble::R2L_GetOffset(short)
{
    return m_code.offset;
}

void StreamSourceDouble::R2L_Compile(int, BYTE*, int stage, pf::CodeSink& code, short)
{
    m_code.Write(stage, code);
}

void StreamSourceDouble::R2L_InitSound(int, CSoundProcessBase*, int lane, short)
{
    Record(Format("InitSound %d", lane));
}

// Adds itself only when the test has switched collecting on, and does not look for an earlier
// entry: two calls leave two entries.
void StreamSourceDouble::R2L_SetDataBase(int, CInstPtrArray* list, short)
{
    if (m_collecting)
        list->push_back(this);
}

HostOutputDouble::HostOutputDouble(CSynth* engine, const CSymbol* monoInSymbol, CallLog* log,
                                   std::string name)
    : DoubleInst(engine, monoInSymbol, log, std::move(name))
{
}

StreamTapDouble::StreamTapDouble(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name,
                                 int marker)
    : DoubleInst(engine, symbol, log, std::move(name))
{
    m_code.marker = marker;
}

void StreamTapDouble::Compile(int, BYTE*, int stage, pf::CodeSink& code)
{
    m_code.Write(stage, code);
}

void StreamTapDouble::AllocateOffsets(int stamp, int& size)
{
    m_code.Allocate(stamp, size);
}

void StreamTapDouble::InitData(int, CSoundProcess*, int lane)
{
    Record(Format("InitData %d", lane));
}

// ===========================================================================
// Audio device components
// ===========================================================================

AsioOutDouble::AsioOutDouble(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name)
    : AsioDeviceDouble(engine, symbol, log, std::move(name)), m_pProcess(new CSoundProcess(engine, 8192))
{
}

AsioOutDouble::~AsioOutDouble()
{
    // The double owns its process. This runs before the base destructor logs "deleted", so the
    // process is already gone when that line appears.
    delete m_pProcess;
}

void AsioOutDouble::FullCompile()
{
    Record("FullCompile");
}

namespace {

// The baseline of a frame's section call: a call the compiler keeps.
__attribute__((noinline)) void PlainFrame(void* dataBlock, int32_t arg)
{
    // Emits no instruction, but noinline alone would let the compiler drop a call without effects.
    // The memory clobber also makes it assume the data block changed, so the caller reads the
    // sample afresh after each call.
    asm volatile("" : : "r"(dataBlock), "r"(arg) : "memory");
}

} // namespace

SectionAsioOutDouble::SectionAsioOutDouble(CSynth* engine, const CSymbol* symbol, CallLog* log,
                                           std::string name)
    : AsioOutDouble(engine, symbol, log, std::move(name)), m_code(64, true)
{
    // A lone ret, so the block can be run before the first FullCompile and returns at once.
    m_code.Writable<BYTE>()[0] = 0xC3;
}

// Writes an empty frame over the start of the block, replacing the ret. It is counted in
// m_compiles, not logged like the base's FullCompile.
void SectionAsioOutDouble::FullCompile()
{
    pf::SectionCodeWriter writer(m_code.As<BYTE>(), m_code.Size());
    writer.BeginFrame();
    writer.EndFrame();
    writer.Finish();
    ++m_compiles;
}

void SectionAsioOutDouble::ProcessBlock(float**, float** outputs, int, int outputCount, int frames, int)
{
    // The limit matches the two entries of gathers below; outputs beyond the second are left
    // untouched.
    const int channels = std::min(outputCount, 2);
    // A paused engine gives silence and returns early, so voices are not freed and m_blocks counts
    // only blocks that were rendered.
    if (m_pEngine->IsAudioPaused()) {
        for (int channel = 0; channel < channels; ++channel)
            std::fill(outputs[channel], outputs[channel] + frames, 0.0f);
        return;
    }
    BYTE* block = m_pProcess->GetDataBlock();
    if (m_frameCall == FrameCall::kSectionBlock) {
        // The first float after the process header is the sample source, and all channels read
        // this same address.
        const auto* lane = reinterpret_cast<const float*>(block + CSoundProcess::kHeaderSize);
        pf::SectionGather gathers[2];
        for (int channel = 0; channel < channels; ++channel)
            gathers[channel] = {lane, outputs[channel]};
        // One call covers all frames and copies the lane to the outputs through the gathers; the
        // other branch makes one call per frame and copies by hand.
        pf::RunSectionBlock(m_code.Get(), block, frames, gathers, channels);
    } else {
        for (int frame = 0; frame < frames; ++frame) {
            PlainFrame(block, frame);
            const float value = pf::LoadDataFloat(block, CSoundProcess::kHeaderSize);
            for (int channel = 0; channel < channels; ++channel)
                outputs[channel][frame] = value;
        }
    }
    // Done once per block in both ways of running, after the outputs are filled.
    m_pEngine->FreeFinishedVoices(frames);
    ++m_blocks;
}

DirectSoundOutDouble::DirectSoundOutDouble(CSynth* engine, const CSymbol* symbol, CallLog* log,
                                           std::string name)
    : DoubleInst(engine, symbol, log, std::move(name)), m_pProcess(new CSoundProcess(engine, 8192))
{
}

DirectSoundOutDouble::~DirectSoundOutDouble()
{
    delete m_pProcess;
}

void DirectSoundOutDouble::ClearAudioDeviceSelection()
{
    // -1 stands for no device selected.
    m_selected = -1;
    Record("ClearAudioDeviceSelection");
}

void DirectSoundOutDouble::FullCompile()
{
    Record("FullCompile");
}

void DirectSoundOutDouble::RenderBlock(int sampleCount, short*)
{
    Record(Format("RenderBlock %d", sampleCount));
}

// ===========================================================================
// MIDI components
// ===========================================================================

MidiInDouble::MidiInDouble(CSynth* engine, const CSymbol* symbol, CallLog* log, std::string name)
    : DoubleInst(engine, symbol, log, std::move(name))
{
}

void MidiInDouble::SendMidiMessage(int status, int channel, int data1, int data2)
{
    Record(Format("SendMidiMessage %d %d %d %d", status, channel, data1, data2));
}

void MidiInDouble::DeselectDevice(int deviceIndex)
{
    Record(Format("DeselectDevice %d", deviceIndex));
}

bool MidiInDouble::IsItemSelected(int item) const
{
    return pf::IndexOf(m_selectedItems, item) >= 0;
}

// Removes the item if it is there, otherwise appends it. From {2}, toggling 5 gives {2, 5} and
// toggling 5 again gives {2}. The record does not say which of the two happened; IsItemSelected
// does.
void MidiInDouble::ToggleItem(int item)
{
    if (!pf::RemoveFirst(m_selectedItems, item))
        m_selectedItems.push_back(item);
    Record(Format("ToggleItem %d", item));
}

void MidiOutDouble::DeselectDevice(int deviceIndex)
{
    Record(Format("DeselectDevice %d", deviceIndex));
}

void XMidiInDouble::SendMidiMessage(int stamp, int status, int channel, int data1, int data2)
{
    Record(Format("SendMidiMessage %d %d %d %d %d", stamp, status, channel, data1, data2));
}

void MidiToVoicesDouble::VoiceFinished(int voiceId, int note)
{
    Record(Format("VoiceFinished %d %d", voiceId, note));
}

// ===========================================================================
// Graph components of the engine's lists
// ===========================================================================

void AfterLoadDouble::Fire()
{
    Record("Fire");
}

void KeyListenerDouble::OnKey(UINT keyCode, UINT repeatCount, UINT flags)
{
    // Format takes ints, so an unsigned value above INT_MAX would be logged as negative.
    Record(Format("OnKey %d %d %d", int(keyCode), int(repeatCount), int(flags)));
}

void PresetManagerDouble::SendProgramState(int reevaluate)
{
    // The depth is read at the moment of the call, so a test can see whether the state was sent
    // while redraws were suspended. This needs an engine, whereas a null log is tolerated.
    Record(Format("SendProgramState %d depth %d", reevaluate, m_pEngine->GetRedrawSuspension()));
}

void CustomDialogDouble::InvalidateDialog()
{
    // Goes to the log directly under a fixed prefix instead of through Record, so there is no null
    // check and a log is required.
    m_pLog->Add("dialog.InvalidateDialog");
}

// ===========================================================================
// The schematic window
// ===========================================================================

void ViewDouble::RepaintRect(const Gdiplus::Rect& rect)
{
    m_pLog->Add("view.RepaintRect " + RectText(rect));
}

void ViewDouble::RepaintComponent(CInstBase* component)
{
    m_pLog->Add("view.RepaintComponent " + NameOf(component));
}

void ViewDouble::RepaintComponentEdges(CInstBase* component, bool withLinks)
{
    m_pLog->Add("view.RepaintComponentEdges " + NameOf(component) + (withLinks ? " links" : ""));
}

void ViewDouble::RepaintComponentArea(CInstBase* component, const Gdiplus::Rect& area)
{
    m_pLog->Add("view.RepaintComponentArea " + NameOf(component) + " " + RectText(area));
}

void ViewDouble::RepaintNow()
{
    m_pLog->Add("view.RepaintNow");
}

void ViewDouble::RefreshNavigator(bool immediate)
{
    m_pLog->Add(Format("view.RefreshNavigator %d", immediate ? 1 : 0));
}

void ViewDouble::CaptureMouse()
{
    m_pLog->Add("view.CaptureMouse");
}

void ViewDouble::ReleaseMouse()
{
    m_pLog->Add("view.ReleaseMouse");
}

// ===========================================================================
// The audio hosts
// ===========================================================================

bool AsioHostDouble::StartAsioEngine(int driverIndex, int inputCount, int outputCount, CWnd* window)
{
    // Logged before the result is decided, so refused starts show up as well. The window is
    // reduced to 1 or 0, since a pointer would differ from run to run.
    m_pLog->Add(Format("asio.StartAsioEngine %d %d %d %d", driverIndex, inputCount, outputCount,
                       window ? 1 : 0));
    // m_startResult false refuses all drivers; m_failingDriver refuses just one, so a test can let
    // another driver succeed afterwards.
    return m_startResult && driverIndex != m_failingDriver;
}

void AsioHostDouble::StopAsioEngine()
{
    m_pLog->Add("asio.StopAsioEngine");
}

void AsioHostDouble::SetAsioSynth(CSynth* engine)
{
    m_pLog->Add(Format("asio.SetAsioSynth %d", engine ? 1 : 0));
}

void AsioHostDouble::ForgetAsioSynth(CSynth*)
{
    m_pLog->Add("asio.ForgetAsioSynth");
}

CString AsioHostDouble::GetAsioInputName(int channel)
{
    CString name;
    name.Format("In %d", channel);
    return name;
}

CString AsioHostDouble::GetAsioOutputName(int channel)
{
    CString name;
    name.Format("Out %d", channel);
    return name;
}

void AsioHostDouble::ShowAsioControlPanel()
{
    m_pLog->Add("asio.ShowAsioControlPanel");
}

bool DirectSoundHostDouble::InitDirectSound(int deviceId)
{
    m_pLog->Add(Format("directsound.InitDirectSound %d", deviceId));
    // The failing device reports through a message box before it answers false, while m_initResult
    // false fails without a message. Tests can thus tell the two kinds of failure apart.
    if (deviceId == m_failingDevice) {
        AfxMessageBox("CDirectSound::OpenStream> invalid device id");
        return false;
    }
    return m_initResult;
}

void DirectSoundHostDouble::StopDirectSound()
{
    m_pLog->Add("directsound.StopDirectSound");
}

void DirectSoundHostDouble::SetDirectSoundSynth(CSynth* engine)
{
    m_pLog->Add(Format("directsound.SetDirectSoundSynth %d", engine ? 1 : 0));
}

void DirectSoundHostDouble::ReleaseDirectSoundSynth(CSynth*)
{
    m_pLog->Add("directsound.ReleaseDirectSoundSynth");
}

void DirectSoundHostDouble::ListDirectSoundOutputs(CStringArray& names)
{
    // Appends, so names already in the caller's array stay in front.
    names.insert(names.end(), m_devices.begin(), m_devices.end());
}

// Installs the addresses of its own members, so the object must stay where it is for as long as
// the hosts are installed.
InstalledHostDoubles::InstalledHostDoubles(CallLog* log) : asio(log), directSound(log)
{
    InstallAsioHost(&asio);
    InstallDirectSoundHost(&directSound);
}

// Uninstalls before the members are destroyed. It leaves no host at all and does not bring back
// one that was installed earlier.
InstalledHostDoubles::~InstalledHostDoubles()
{
    InstallAsioHost(nullptr);
    InstallDirectSoundHost(nullptr);
}

// ===========================================================================
// The fixture
// ===========================================================================

std::unique_ptr<pf::SymbolLibraryScope> EngineTest::s_library;
// Owns the symbols handed out as plain pointers by the helpers below; they live until the suite
// ends, not just the test.
std::vector<std::unique_ptr<CSymbol>> EngineTest::s_symbols;

void EngineTest::SetUpTestSuite()
{
    s_library = std::make_unique<pf::SymbolLibraryScope>(pf::SymbolRangeBuilders{});
}

void EngineTest::TearDownTestSuite()
{
    // The symbols go first, while the library that made them still exists.
    s_symbols.clear();
    s_library.reset();
}

void EngineTest::SetUp()
{
    // Messages() then returns only what the current test caused.
    pf::MessageService::Instance().ClearRecord();
    pf::MessageService::Instance().SetEchoToStderr(false);
    m_hosts = std::make_unique<InstalledHostDoubles>(&m_log);
}

void EngineTest::TearDown()
{
    // The hosts log into m_log, so they are taken down while the fixture still has it. What
    // follows resets process-wide state, which would otherwise carry over into the next test; a
    // test that changes another such setting must restore it too.
    m_hosts.reset();
    SetAudioState(CSynth::kAudioStopped);
    g_bExportedProduct = 0;
    g_bStandaloneApp = 0;
    CSynth::SetSse2Probe(nullptr);
    CSynth::SetRedrawsCollected(false);
    pf::MessageService::Instance().SetEchoToStderr(true);
}

namespace {

// Type 0 means no connector on that side, so PlainSymbol has none and MonoInSymbol only an input.
// Each call makes a new symbol, even for a type id used before. The returned pointer survives
// growth of the vector, because only the unique_ptr moves and not the symbol.
const CSymbol* KeepSymbol(std::vector<std::unique_ptr<CSymbol>>& symbols, short typeId, int inputType,
                          int outputType)
{
    std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(typeId);
    symbol->SetExtent(-1, 0, 8, 5);
    if (inputType)
        symbol->AddInput(inputType, 0, 3, "in0");
    if (outputType)
        symbol->AddOutput(outputType, 6, 3, "out0");
    symbols.push_back(std::move(symbol));
    return symbols.back().get();
}

} // namespace

const CSymbol* EngineTest::PlainSymbol(short typeId)
{
    return KeepSymbol(s_symbols, typeId, 0, 0);
}

const CSymbol* EngineTest::MonoInSymbol()
{
    return KeepSymbol(s_symbols, 51, pf::conn::Mono, 0);
}

const CSymbol* EngineTest::MonoOutSymbol()
{
    return KeepSymbol(s_symbols, 52, 0, pf::conn::Mono);
}

void EngineTest::SetAudioState(int state)
{
    // SetAudioStateNoLock is called with the engine mutex already held. The mutex is recursive, so
    // a test that holds it itself can call this as well.
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    CSynth::SetAudioStateNoLock(state);
}

void EngineTest::Connect(CSynth& engine, CInstBase* from, int out, CInstBase* to, int in)
{
    // Mind the order: Connect takes each component with its connector beside it, CreateLink takes
    // both components first. Both components are linked in the engine's root module.
    engine.GetRootInstCustom()->CreateLink(from, to, out, in);
}

std::vector<std::string> EngineTest::Messages()
{
    return pf::MessageService::Instance().Recorded();
}

} // namespace pf_test
