/*
 * Carries one plug-in instance between a VST host and a schematic loaded from the package appended
 * to the plug-in's file. Create loads the document and fills the effect record, whose entry
 * functions lead each host call back to the shell. Audio calls read the host's transport, then
 * render under the engine mutex. Parameter, program and chunk calls work on the preset manager's
 * table under the graph mutex, with m_parameters holding the values the host sees. Calls from the
 * engine come in through OnEngineCall, and delay changes go out through ReportDelay, which must be
 * called with the graph mutex free.
 */
#include "app/plugin/PluginShell.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "app/plugin/PluginDocument.h"
#include "app/plugin/PluginEditor.h"
#include "app/plugin/PluginMidi.h"
#include "app/plugin/PluginParameters.h"
#include "app/plugin/PluginTransport.h"
#include "components/io/plugins/HostAudio.h"
#include "components/io/plugins/HostTransport.h"
#include "components/io/plugins/VstParameters.h"
#include "components/io/presets/PresetManager.h"
#include "core/module/InstCustom.h"
#include "engine/AudioRender.h"
#include "engine/SoundProcess.h"
#include "export/Export.h"
#include "files/Package.h"
#include "platform/lowmem/SectionBlock.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "shell/EXEApp.h"

namespace vst = pf::vst;

namespace {

// Type ids that FindInModuleTree is asked for: the first leads TakeDelay to the delay reported to
// the host, the second lets SendsMidi answer.
constexpr short kDelayCompensationTypeId = 453;
constexpr short kXMidiOutTypeId = 331;
// The stream of one plug-in: larger ones are refused before they are read.
constexpr uint32_t kMaxStreamBytes = 1u << 30;
// The chunk: "PFCK", the current program, the count of values, the values.
constexpr char kChunkTag[4] = {'P', 'F', 'C', 'K'};
// Three fields of 4 bytes each: tag at 0, program at 4, count at 8, so the values begin at byte
// 12.
constexpr size_t kChunkHead = 12;
// Texts the host reads: its buffers are meant for this many bytes.
constexpr size_t kParamTextBytes = 32;
constexpr size_t kNameTextBytes = 64;

// The constructor put the shell's own address in the record's object field. A null effect or an
// empty field gives null, which the entries below answer with 0 or by doing nothing.
CPluginShell* ShellOf(vst::VstEffect* effect)
{
    return effect ? static_cast<CPluginShell*>(effect->object) : nullptr;
}

// The shell may delete itself inside this call (kEffClose), so nothing here may touch it once
// Dispatch has returned.
intptr_t DispatchEntry(
    vst::VstEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option)
{
    CPluginShell* shell = ShellOf(effect);
    return shell ? shell->Dispatch(opcode, index, value, pointer, option) : 0;
}

void ProcessEntry(vst::VstEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (CPluginShell* shell = ShellOf(effect))
        shell->ProcessAccumulating(inputs, outputs, frames);
}

void ProcessReplacingEntry(vst::VstEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (CPluginShell* shell = ShellOf(effect))
        shell->ProcessReplacing(inputs, outputs, frames);
}

void SetParameterEntry(vst::VstEffect* effect, int32_t index, float value)
{
    if (CPluginShell* shell = ShellOf(effect))
        shell->SetParameter(index, value);
}

float GetParameterEntry(vst::VstEffect* effect, int32_t index)
{
    CPluginShell* shell = ShellOf(effect);
    return shell ? shell->GetParameter(index) : 0.0f;
}

// `user` is the shell address that Load registered with the synth. It is not checked here: the
// destructor unregisters the callback before the document goes.
void EngineCallEntry(intptr_t user, int code, void* argument)
{
    reinterpret_cast<CPluginShell*>(user)->OnEngineCall(code, argument);
}

// Copies a text into a host's buffer of `size` bytes, always terminated.
intptr_t CopyText(const CString& text, char* buffer, size_t size)
{
    if (!buffer)
        return 0;
    // Cuts by bytes and keeps one for the terminator: a text of 40 bytes in a buffer of 32 gives
    // 31 bytes and the zero. `size` must be at least 1, or the subtraction wraps.
    const size_t length = std::min(size_t(text.GetLength()), size - 1);
    std::memcpy(buffer, text.GetString(), length);
    buffer[length] = '\0';
    return 1;
}

// Hosts may leave the array or single channels null; both are passed over. `offset` and `frames`
// count samples within each channel.
void ZeroChannels(float** channels, int count, int offset, int frames)
{
    for (int c = 0; channels && c < count; ++c)
        if (channels[c])
            std::fill(channels[c] + offset, channels[c] + offset + frames, 0.0f);
}

using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The first component of the type in the module or, depth first, in one of
// its sub-modules: a plug-in may keep its Delay Compensation anywhere.
CInstBase* FindInModuleTree(const CInstCustom* module, short typeId)
{
    // Null is an ordinary case here: a document without a top module, or a content entry the cast
    // below found to be no module. It is also what ends the recursion.
    if (!module)
        return nullptr;
    if (CInstBase* found = module->FindInstByType(typeId))
        return found;
    // The module's own contents have been searched by now, so a component at this level wins over
    // one deeper down.
    for (int i = 0; i < module->GetContentSize(); ++i) {
        const auto* inner = dynamic_cast<const CInstCustom*>(module->GetContentInst(i));
        if (CInstBase* found = FindInModuleTree(inner, typeId))
            return found;
    }
    return nullptr;
}

} // namespace

// Gives null on any failure, and the unique_ptr then removes the half-built shell. On success the
// caller gets a bare pointer, and the shell lives until the host's kEffClose deletes it.
CPluginShell* CPluginShell::Create(const std::string& path, vst::HostCallback host)
{
    // The bare run-time file holds no package: no effect, and nothing said.
    if (!HasPackageSignature(CString(path.c_str())))
        return nullptr;
    std::unique_ptr<CPluginShell> shell(new CPluginShell(host));
    if (!shell->Load(path))
        return nullptr;
    return shell.release();
}

// Only the fixed part of the record is set here. Channel, program and parameter counts, flags and
// ids need the loaded document and come from FillRecord.
CPluginShell::CPluginShell(vst::HostCallback host) : m_host(host), m_transport(&m_effect, host)
{
    m_effect.magic = vst::kEffectMagic;
    m_effect.dispatcher = &DispatchEntry;
    m_effect.process = &ProcessEntry;
    m_effect.processReplacing = &ProcessReplacingEntry;
    m_effect.setParameter = &SetParameterEntry;
    m_effect.getParameter = &GetParameterEntry;
    m_effect.ioRatio = 1.0f;
    m_effect.object = this;
}

CPluginShell::~CPluginShell()
{
    // A host may close the effect with its editor open.
    if (m_editorShown)
        ShowPluginEditor(false);
    // The panel leaves the host's window and the engine while both stand.
    m_editor.reset();
    // Both hold callbacks that capture this shell, and those callbacks use the document, so they
    // go while it still stands.
    m_parameters.reset();
    m_midi.reset();
    if (m_doc)
        m_doc->GetSynth().SetHostCallback(nullptr, 0);
    // The engine goes before the run time it was built on.
    m_doc.reset();
}

// The order matters: the document first, then the record drawn from it, then the parameter cells
// sized by the record, and last the scratch buffers sized by its output count.
bool CPluginShell::Load(const std::string& path)
{
    CPackageReader reader;
    std::vector<BYTE> stream;
    // A plug-in's package holds its stream under one name, and no
    // schematic files of a program.
    for (CFile* file : reader.Open(CString(path.c_str())))
        delete file;
    if (!reader.ReadEntry(kPluginEntryName, stream, kMaxStreamBytes)) {
        ReportMessage("Plugin> the package appended to %s is damaged or holds no plug-in", path.c_str());
        return false;
    }
    m_doc = std::make_unique<CPluginDocument>();
    // Registered before the document loads. A program switch reported while m_parameters is still
    // null is passed over by OnEngineCall; the ShowValues below fills the cells instead.
    m_doc->GetSynth().SetHostCallback(&EngineCallEntry, reinterpret_cast<intptr_t>(this));
    if (!m_doc->Load(stream))
        return false;
    // What the host's MIDI and values set off may change the delay.
    m_midi = std::make_unique<CPluginMidiQueue>(m_doc->GetSynth(), [this] { ReportDelay(); });
    FillRecord();
    m_parameters = std::make_unique<CPluginParameters>(
        m_effect.paramCount,
        [this](int32_t index, float value) {
            // Looked up by index at each call rather than kept, so an index outside the manager's
            // present table is simply dropped.
            if (CInstVstParamBase* parameter = Parameter(index))
                parameter->SetParamFromHost(index, value);
        },
        [this] { PassTransportOn(); });
    {
        // Gives the cells the schematic's starting values, so that the host's first GetParameter
        // reads those.
        GraphLock graph(pf::GraphMutex());
        ShowValues();
    }
    // Allocates the scratch buffers now that the output count is known, so accumulating calls have
    // them even if the host never sends a block size.
    SetBlockSize(m_blockSize);
    return true;
}

void CPluginShell::FillRecord()
{
    const CPluginHeader& header = m_doc->GetHeader();
    CSynth& synth = m_doc->GetSynth();
    m_name = header.name.std();
    m_vendor = header.vendor.std();
    {
        // Held for the two counts alone and released before the graph mutex is taken, so the two
        // are not nested here.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        // The cap matches the fixed arrays of kMaxAsioChannels entries in Render and
        // ProcessAccumulating, which are indexed up to these counts without a further check.
        m_effect.inputCount = std::min(int32_t(synth.GetVstInputs().size()), int32_t(pf::kMaxAsioChannels));
        m_effect.outputCount = std::min(int32_t(synth.GetMonoOuts().size()), int32_t(pf::kMaxAsioChannels));
    }
    GraphLock graph(pf::GraphMutex());
    CInstPresetManager* manager = Manager();
    // The host is given at least one program, even without a preset manager or with an empty one.
    // Parameters have no such minimum: no manager means none.
    m_effect.programCount = manager ? std::max(manager->GetProgramCount(), 1) : 1;
    m_effect.paramCount = manager ? int32_t(manager->GetParameterTable().size()) : 0;
    // An instrument as the export chose it, or by what it plays: the host's
    // MIDI without the host's audio. Hosts list it by the flag and by its
    // category, which say the same.
    const bool instrument = header.isSynth != 0 || (TakesMidi() && m_effect.inputCount == 0);
    m_effect.flags = vst::kFlagCanReplace | vst::kFlagProgramChunks | (instrument ? vst::kFlagIsSynth : 0)
        | (CPluginEditor::HasPanel(*m_doc) ? vst::kFlagHasEditor : 0);
    m_effect.uniqueId = PluginUniqueId(header.pluginId);
    m_effect.version = header.version;
    // The host has no record yet to be told of a change: the delay is only
    // taken.
    TakeDelay();
}

// Null without a document, without a top module, or when the top module's preset manager is absent
// or of another type. Callers have to allow for each.
CInstPresetManager* CPluginShell::Manager() const
{
    CInstCustom* top = m_doc ? m_doc->GetTopModule() : nullptr;
    return top ? dynamic_cast<CInstPresetManager*>(top->GetPresetManager()) : nullptr;
}

// Checks against the manager's table as it is now, not against the record's paramCount. The result
// may still be null for a valid index if the table's entry is.
CInstVstParamBase* CPluginShell::Parameter(int32_t index) const
{
    CInstPresetManager* manager = Manager();
    if (!manager || index < 0 || size_t(index) >= manager->GetParameterTable().size())
        return nullptr;
    return manager->GetParameterTable()[size_t(index)];
}

// ===== Audio =================================================================

void CPluginShell::ProcessReplacing(float** inputs, float** outputs, int32_t frames)
{
    ReadHostTransport(frames);
    Render(inputs, outputs, frames, 0);
}

// Renders into the scratch channels and adds them to what the host's outputs already hold. The
// scratch has room for kMaxRenderFrames per channel, so longer calls go in pieces: with a limit of
// N, a call of 2N + 5 frames gives pieces of N, N and 5. The transport is read once for the whole
// call.
void CPluginShell::ProcessAccumulating(float** inputs, float** outputs, int32_t frames)
{
    ReadHostTransport(frames);
    const int outputCount = m_effect.outputCount;
    for (int offset = 0; outputs && offset < frames; offset += pf::kMaxRenderFrames) {
        const int count = std::min(int(frames) - offset, pf::kMaxRenderFrames);
        std::array<float*, pf::kMaxAsioChannels> in{};
        // A missing channel must stay null: moving a null pointer by the offset would make it look
        // like a real one to Render.
        for (int c = 0; inputs && c < m_effect.inputCount; ++c)
            in[size_t(c)] = inputs[c] ? inputs[c] + offset : nullptr;
        // The scratch is filled from its start each time, while the offset goes along separately
        // so that the transport position written for this piece counts from the start of the
        // host's block.
        Render(inputs ? in.data() : nullptr, m_scratchChannels.data(), count, offset);
        for (int c = 0; c < outputCount; ++c)
            if (outputs[c])
                for (int k = 0; k < count; ++k)
                    outputs[c][offset + k] += m_scratchChannels[size_t(c)][k];
    }
}

// Fills each connected output with the schematic's sound, or with silence when the engine can't be
// had. `blockOffset` says how far into the host's block these frames begin; it moves the transport
// position only, not the buffers.
void CPluginShell::Render(float** inputs, float** outputs, int32_t frames, int32_t blockOffset)
{
    pf::AudioThreadScope audio;
    const int outputCount = m_effect.outputCount;
    if (frames <= 0)
        return;
    CSynth& synth = m_doc->GetSynth();
    const double rate = std::max(double(synth.GetSampleRate()), 1.0);
    // A quarter of the time the frames last: 480 frames at 48000 Hz last 10 ms, so the wait is at
    // most 2.5 ms. Past that, silence is better than holding up the host's audio thread.
    const auto wait = std::chrono::duration<double>(double(frames) / rate / 4.0);
    // The pause is tested first, so a paused instance neither waits for the mutex nor takes it.
    if (synth.IsAudioPaused()
        || !pf::EngineMutex().try_lock_for(std::chrono::duration_cast<std::chrono::microseconds>(wait))) {
        ZeroChannels(outputs, outputCount, 0, frames);
        return;
    }
    // The mutex is already held from try_lock_for; the guard only takes over the unlocking.
    // Despite the alias's name this is the engine mutex.
    GraphLock engine(pf::EngineMutex(), std::adopt_lock);
    CSoundProcess* process = synth.GetRootSoundProcess();
    // This pointer and those below are fetched after the mutex is taken and used only while it is
    // held. Without a root process the block is null, and the loop then gives silence.
    BYTE* block = process ? process->GetDataBlock() : nullptr;
    const BYTE* code = synth.GetCodeBufferA();
    const auto& rings = synth.GetVstInputs();
    const auto& values = synth.GetOwnSectionOffsets();
    for (int offset = 0; offset < frames; offset += pf::kMaxRenderFrames) {
        const int count = std::min(int(frames) - offset, pf::kMaxRenderFrames);
        // The host's samples go where each input's index will read them.
        for (int c = 0; inputs && c < m_effect.inputCount && size_t(c) < rings.size(); ++c) {
            auto* input = static_cast<CInstVstInput*>(rings[size_t(c)]);
            float* ring = input->GetRing();
            if (!ring || !inputs[c])
                continue;
            // Writing starts at the entry the index stands on and wraps: with the index 3 entries
            // before the end, the fourth frame lands in entry 0. The index itself is not moved
            // here.
            const uint32_t at = input->GetRingIndex()->load(std::memory_order_relaxed);
            for (int k = 0; k < count; ++k)
                ring[(at + uint32_t(k)) % CInstVstInput::kRingEntries] = inputs[c][offset + k];
        }
        // Lists the outputs to collect, packed without gaps: if only outputs 0 and 2 have a buffer
        // and an offset, they take gathers 0 and 1. Outputs with a buffer but nothing to collect
        // are zeroed at once.
        std::array<pf::SectionGather, pf::kMaxAsioChannels> gathers{};
        int gathered = 0;
        for (int c = 0; outputs && c < outputCount; ++c) {
            if (!outputs[c])
                continue;
            if (size_t(c) < values.size() && values[size_t(c)] && block && code)
                gathers[size_t(gathered++)] = {values[size_t(c)], outputs[c] + offset};
            else
                std::fill(outputs[c] + offset, outputs[c] + offset + count, 0.0f);
        }
        // Nothing to run: the loop above has already zeroed the connected outputs for this piece.
        if (!block || !code)
            continue;
        // Must come before the run, so that the code finds the position of this piece. The offset
        // is the sum of the caller's and this loop's.
        m_transport.WritePosition(block, blockOffset + offset);
        // The block end holds this piece's frame count only while the section code runs, and is
        // put back to 0 afterwards.
        pf::StoreDataWord(block, CSoundProcess::kBlockEndOffset, count);
        pf::RunSectionBlock(code, block, count, gathers.data(), gathered);
        pf::StoreDataWord(block, CSoundProcess::kBlockEndOffset, 0);
    }
    // Called once with the frames of the whole call, still under the engine mutex.
    synth.FreeFinishedVoices(frames);
}

// Runs before Render and outside the engine mutex. Wake leads to PassTransportOn, the callback
// Load gave to the parameters.
void CPluginShell::ReadHostTransport(int32_t frames)
{
    if (frames <= 0)
        return;
    // The schematic hears of a change on the instance's worker: this thread
    // may not walk the graph.
    if (m_transport.Read(frames) && m_parameters)
        m_parameters->Wake();
}

// Reached from the instance's worker, from the host's idle calls and when the editor opens or
// closes. The inner scope lets the graph mutex go before ReportDelay may call the host.
void CPluginShell::PassTransportOn()
{
    {
        GraphLock graph(pf::GraphMutex());
        m_transport.Announce(m_doc->GetSynth());
    }
    ReportDelay();
}

// Call it without the graph mutex. The mutex is recursive, so if the caller held it, leaving the
// scope below would not release it and the host would be called with it held.
void CPluginShell::ReportDelay()
{
    bool changed = false;
    {
        GraphLock graph(pf::GraphMutex());
        changed = TakeDelay();
    }
    // Told without the graph mutex: a host may answer by suspending and
    // resuming the plug-in from another thread.
    if (changed && m_host)
        m_host(&m_effect, vst::kHostIoChanged, 0, 0, nullptr, 0.0f);
}

// Brings the record's delay up to date and says whether the host has to be told. The caller holds
// the graph mutex, as the module tree is walked.
bool CPluginShell::TakeDelay()
{
    auto* delay = dynamic_cast<CInstDelayCompensation*>(
        FindInModuleTree(m_doc->GetTopModule(), kDelayCompensationTypeId));
    if (!delay || !delay->IsChanged())
        return false;
    // Cleared before the delay is read, so that a trigger meanwhile is
    // still seen by the next report.
    delay->ClearChanged();
    // A negative delay means nothing to a host.
    const int32_t samples = std::max(delay->GetDelay(), 0);
    // A trigger that leaves the delay as it was costs no host call: with 0 in the record, a delay
    // of -20 becomes 0 and counts as unchanged.
    if (samples == m_effect.initialDelay)
        return false;
    m_effect.initialDelay = samples;
    return true;
}

void CPluginShell::SetSampleRate(float rate)
{
    // Written as a negated comparison so that NaN is refused too. The upper bound keeps the
    // conversion to int below within range.
    if (!(rate > 0.0f) || !std::isfinite(rate) || rate > 1.0e7f)
        return;
    pf::HostTransport().sampleRate.store(rate, std::memory_order_relaxed);
    GraphLock graph(pf::GraphMutex());
    // The synth takes whole hertz: 44100.5 becomes 44100 here, while the transport record keeps
    // the fraction.
    m_doc->GetSynth().SetSampleRate(int(rate));
}

// The scratch has kMaxRenderFrames per output whatever size the host names, since
// ProcessAccumulating cuts its pieces by that limit and not by m_blockSize.
void CPluginShell::SetBlockSize(int frames)
{
    m_blockSize = std::clamp(frames, 1, pf::kMaxRenderFrames);
    const size_t outputs = size_t(std::max(m_effect.outputCount, 0));
    m_scratch.assign(outputs * size_t(pf::kMaxRenderFrames), 0.0f);
    m_scratchChannels.assign(outputs, nullptr);
    // The channels lie one after another in a single buffer. The pointers into it are remade each
    // time because assign may have moved it.
    for (size_t c = 0; c < outputs; ++c)
        m_scratchChannels[c] = m_scratch.data() + c * size_t(pf::kMaxRenderFrames);
}

// ===== Parameters and programs ===============================================

void CPluginShell::SetParameter(int32_t index, float value)
{
    // The value goes to m_parameters and not straight to the schematic. Methods that need the
    // schematic up to date call Flush first.
    if (m_parameters)
        m_parameters->Set(index, value);
}

float CPluginShell::GetParameter(int32_t index)
{
    return m_parameters ? m_parameters->Get(index) : 0.0f;
}

// Copies the schematic's values into the cells GetParameter reads. It asks the components
// themselves, so the caller holds the graph mutex.
void CPluginShell::ShowValues()
{
    for (int32_t i = 0; m_parameters && i < m_effect.paramCount; ++i)
        if (CInstVstParamBase* parameter = Parameter(i))
            m_parameters->Show(i, parameter->GetParamValue(i));
}

intptr_t CPluginShell::ParameterText(int32_t opcode, int32_t index, char* text)
{
    GraphLock graph(pf::GraphMutex());
    // Brings in what the host has set so far, so that the display text belongs to the host's
    // latest value.
    m_parameters->Flush();
    CInstVstParamBase* parameter = Parameter(index);
    // An unknown index still leaves an empty, terminated text, so the host doesn't show what its
    // buffer held before.
    if (!parameter) {
        CopyText(CString(), text, kParamTextBytes);
        return 0;
    }
    switch (opcode) {
    case vst::kEffGetParamName:
        return CopyText(parameter->GetParamName(index), text, kParamTextBytes);
    case vst::kEffGetParamDisplay:
        return CopyText(parameter->GetParamDisplay(index), text, kParamTextBytes);
    // Stands for kEffGetParamLabel, the one other opcode Dispatch sends here.
    default:
        return CopyText(parameter->GetParamLabel(index), text, kParamTextBytes);
    }
}

void CPluginShell::SetProgram(intptr_t program)
{
    {
        GraphLock graph(pf::GraphMutex());
        // Values set before the switch go to the program they were meant for; left waiting, they
        // could land on the new one.
        m_parameters->Flush();
        CInstPresetManager* manager = Manager();
        // A number out of range switches nothing, but the cells are still refreshed below.
        if (manager && program >= 0 && program < m_effect.programCount)
            manager->SwitchProgram(int(program), true);
        ShowValues();
    }
    ReportDelay();
}

intptr_t CPluginShell::ProgramName(int32_t index, char* text)
{
    GraphLock graph(pf::GraphMutex());
    CInstPresetManager* manager = Manager();
    if (!manager || index < 0 || index >= m_effect.programCount)
        return 0;
    const CStringArray& names = manager->GetProgramNames();
    // A program may be in range and have no name, as when the record's count was raised to 1 for
    // an empty manager. The text is then empty and the answer still 1.
    return CopyText(size_t(index) < names.size() ? names[size_t(index)] : CString(), text, kNameTextBytes);
}

// Three parameters give 12 + 3 * 4 = 24 bytes. The host gets a pointer into m_chunk, which the
// shell keeps: it holds until the next GetChunk or until the shell is deleted.
intptr_t CPluginShell::GetChunk(void** data)
{
    if (!data)
        return 0;
    GraphLock graph(pf::GraphMutex());
    m_parameters->Flush();
    CInstPresetManager* manager = Manager();
    const int32_t program = manager ? manager->GetCurrentProgram() : 0;
    const uint32_t count = uint32_t(std::max(m_effect.paramCount, 0));
    m_chunk.assign(kChunkHead + sizeof(float) * count, 0);
    std::memcpy(m_chunk.data(), kChunkTag, 4);
    std::memcpy(m_chunk.data() + 4, &program, 4);
    std::memcpy(m_chunk.data() + 8, &count, 4);
    for (uint32_t i = 0; i < count; ++i) {
        CInstVstParamBase* parameter = Parameter(int32_t(i));
        // A missing parameter is written as 0 rather than left out, so that later values keep
        // their places.
        const float value = parameter ? parameter->GetParamValue(int32_t(i)) : 0.0f;
        std::memcpy(m_chunk.data() + kChunkHead + sizeof(float) * i, &value, sizeof(float));
    }
    *data = m_chunk.data();
    return intptr_t(m_chunk.size());
}

// Everything is checked before anything changes: a chunk that is refused leaves program and values
// as they were.
intptr_t CPluginShell::SetChunk(const void* data, intptr_t size)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    if (!bytes || size < intptr_t(kChunkHead) || std::memcmp(bytes, kChunkTag, 4) != 0)
        return 0;
    int32_t program = 0;
    uint32_t count = 0;
    std::memcpy(&program, bytes + 4, 4);
    std::memcpy(&count, bytes + 8, 4);
    // The size must fit exactly: a count of 3 needs 24 bytes. The product is taken in 64 bits,
    // since in 32 bits a count of 0x40000001 would wrap to 4 bytes and pass for a single value.
    if (uint64_t(count) * sizeof(float) != uint64_t(size) - kChunkHead)
        return 0;
    GraphLock graph(pf::GraphMutex());
    m_parameters->Flush();
    CInstPresetManager* manager = Manager();
    // The switch comes before the values, which then replace those the program brought with it. In
    // the other order the switch would undo them.
    if (manager && program >= 0 && program < m_effect.programCount)
        manager->SwitchProgram(program, true);
    // Counts may differ from the schematic's: surplus values are ignored, and parameters the chunk
    // doesn't reach keep what the program gave them.
    for (uint32_t i = 0; i < count && i < uint32_t(std::max(m_effect.paramCount, 0)); ++i) {
        float value = 0.0f;
        std::memcpy(&value, bytes + kChunkHead + sizeof(float) * i, sizeof(float));
        if (CInstVstParamBase* parameter = Parameter(int32_t(i)))
            parameter->SetParamFromHost(int32_t(i), value);
    }
    ShowValues();
    return 1;
}

// ===== The host's calls =======================================================

intptr_t CPluginShell::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* pointer, float option)
{
    char* text = static_cast<char*>(pointer);
    switch (opcode) {
    case vst::kEffOpen:
        // Nothing is left to do: Create has loaded the document before the host gets the effect.
        return 0;
    case vst::kEffClose:
        // Ends the shell and the effect record inside it, so no member may be used after this
        // line.
        delete this;
        return 1;
    case vst::kEffSetProgram:
        SetProgram(value);
        return 0;
    case vst::kEffGetProgram: {
        GraphLock graph(pf::GraphMutex());
        CInstPresetManager* manager = Manager();
        return manager ? manager->GetCurrentProgram() : 0;
    }
    case vst::kEffGetProgramName: {
        CInstPresetManager* manager = Manager();
        return ProgramName(manager ? manager->GetCurrentProgram() : 0, text);
    }
    case vst::kEffGetProgramNameIndexed:
        return ProgramName(index, text);
    case vst::kEffGetParamLabel:
    case vst::kEffGetParamDisplay:
    case vst::kEffGetParamName:
        return ParameterText(opcode, index, text);
    case vst::kEffSetSampleRate:
        SetSampleRate(option);
        return 0;
    case vst::kEffSetBlockSize:
        // Clamped before the cast to int: a value of 4294967296 would otherwise be cut to 0
        // instead of giving the largest block.
        SetBlockSize(int(std::clamp<intptr_t>(value, 1, pf::kMaxRenderFrames)));
        return 0;
    case vst::kEffMainsChanged:
        // Off (0) pauses the synth, after which Render gives silence without waiting for the
        // engine.
        m_doc->GetSynth().SetAudioPaused(value == 0);
        // Hosts read the delay again when they resume a plug-in.
        if (value != 0)
            ReportDelay();
        return 0;
    case vst::kEffGetChunk:
        return GetChunk(static_cast<void**>(pointer));
    case vst::kEffSetChunk: {
        const intptr_t taken = SetChunk(pointer, value);
        // Done after SetChunk has returned and released the graph mutex, and also when the chunk
        // was refused.
        ReportDelay();
        return taken;
    }
    case vst::kEffProcessEvents:
        return TakeEvents(static_cast<const vst::VstEventList*>(pointer));
    case vst::kEffEditIdle:
    case vst::kEffIdle:
        PassTransportOn();
        // Once an editor object exists, its Idle takes the editor's idle call and the turn ends
        // here. Plain kEffIdle goes on to the timers below.
        if (opcode == vst::kEffEditIdle && m_editor) {
            m_editor->Idle();
            return 0;
        }
        // A host without a GLib loop gives the plug-in no other turns: the
        // schematic's timers run here, with the editor closed too.
        pf::ui::RunDueTimers();
        pf::ui::PumpWaitingMessages();
        return 0;
    case vst::kEffEditGetRect:
    case vst::kEffEditOpen:
    case vst::kEffEditClose:
        return EditorCall(opcode, pointer);
    case vst::kEffGetEffectName:
    case vst::kEffGetProductString:
        return CopyText(CString(m_name.c_str()), text, kNameTextBytes);
    case vst::kEffGetVendorString:
        return CopyText(CString(m_vendor.c_str()), text, kNameTextBytes);
    case vst::kEffGetVendorVersion:
        return m_effect.version;
    case vst::kEffGetVstVersion:
        // The form in which a plug-in states VST 2.4.
        return 2400;
    case vst::kEffCanDo:
        return CanDo(static_cast<const char*>(pointer));
    case vst::kEffGetPlugCategory:
        return Category();
    case vst::kEffCanBeAutomated:
        return CanBeAutomated(index);
    case vst::kEffGetParameterProperties:
        return ParameterProperties(index, static_cast<vst::VstParameterProperties*>(pointer));
    default:
        return 0;
    }
}

intptr_t CPluginShell::EditorCall(int32_t opcode, void* pointer)
{
    if (!CPluginEditor::HasPanel(*m_doc))
        return 0;
    // Made at the first editor call, since a host may ask for the size before it opens anything,
    // and kept after a close for the next opening.
    if (!m_editor)
        m_editor = std::make_unique<CPluginEditor>(*m_doc);
    switch (opcode) {
    case vst::kEffEditGetRect:
        if (!pointer)
            return 0;
        *static_cast<vst::VstEditorRect**>(pointer) = m_editor->Rect();
        return 1;
    case vst::kEffEditOpen: {
        const bool opened = m_editor->Open(reinterpret_cast<uintptr_t>(pointer));
        // Taken from the editor's state and not from the result of Open, so a failed call on an
        // editor that is already open doesn't count it as closed.
        SetEditorShown(m_editor->IsOpen());
        return opened ? 1 : 0;
    }
    default:
        m_editor->Close();
        SetEditorShown(false);
        return 0;
    }
}

void CPluginShell::SetEditorShown(bool shown)
{
    // Keeps the process-wide count even: ShowPluginEditor adds or takes one per call, so a second
    // close in a row would otherwise take away another instance's open editor.
    if (shown == m_editorShown)
        return;
    m_editorShown = shown;
    ShowPluginEditor(shown);
    // The schematic hears of it at once, not at the next idle call.
    PassTransportOn();
}

// ===== What hosts ask while they scan =========================================

namespace {

// How a can-do string is answered: by a plain yes or no, or by what the
// schematic holds. Strings not listed answer 0, "don't know".
enum class CanDoAnswer { kYes, kNo, kWhenMidiIn, kWhenMidiOut };

// One feature name, compared exactly and with case, and the way its answer is found.
struct CanDoRow {
    const char* feature;
    CanDoAnswer answer;
};

const CanDoRow kCanDoRows[] = {
    {"receiveVstEvents", CanDoAnswer::kWhenMidiIn},
    {"receiveVstMidiEvent", CanDoAnswer::kWhenMidiIn},
    {"sendVstEvents", CanDoAnswer::kWhenMidiOut},
    {"sendVstMidiEvent", CanDoAnswer::kWhenMidiOut},
    {"receiveVstTimeInfo", CanDoAnswer::kYes},
    // No offline interface, no soft bypass of its own (the host bypasses),
    // no MIDI program names.
    {"offline", CanDoAnswer::kNo},
    {"bypass", CanDoAnswer::kNo},
    {"midiProgramNames", CanDoAnswer::kNo},
};

constexpr intptr_t kCanDoYes = 1;
// A definite no; 0 would leave the host guessing.
constexpr intptr_t kCanDoNo = -1;

} // namespace

intptr_t CPluginShell::CanDo(const char* feature)
{
    if (!feature)
        return 0;
    for (const CanDoRow& row : kCanDoRows) {
        if (std::strcmp(feature, row.feature) != 0)
            continue;
        // Taken only for a listed feature, as finding the XMIDI Out walks the module tree.
        GraphLock graph(pf::GraphMutex());
        switch (row.answer) {
        case CanDoAnswer::kYes:
            return kCanDoYes;
        case CanDoAnswer::kWhenMidiIn:
            return TakesMidi() ? kCanDoYes : kCanDoNo;
        case CanDoAnswer::kWhenMidiOut:
            return SendsMidi() ? kCanDoYes : kCanDoNo;
        default:
            return kCanDoNo;
        }
    }
    return 0;
}

intptr_t CPluginShell::Category()
{
    return (m_effect.flags & vst::kFlagIsSynth) ? vst::kPlugCategorySynth : vst::kPlugCategoryEffect;
}

intptr_t CPluginShell::CanBeAutomated(int32_t index)
{
    GraphLock graph(pf::GraphMutex());
    CInstVstParamBase* parameter = Parameter(index);
    return parameter && parameter->IsAutomatable() ? 1 : 0;
}

intptr_t CPluginShell::ParameterProperties(int32_t index, vst::VstParameterProperties* properties)
{
    if (!properties)
        return 0;
    GraphLock graph(pf::GraphMutex());
    CInstVstParamBase* parameter = Parameter(index);
    if (!parameter)
        return 0;
    // Only the names: the value is a plain float from 0 to 1 to the host.
    *properties = vst::VstParameterProperties{};
    // One name serves both fields, each cut to its own size by CopyText.
    const CString name = parameter->GetParamName(index);
    CopyText(name, properties->label, sizeof properties->label);
    CopyText(name, properties->shortLabel, sizeof properties->shortLabel);
    return 1;
}

bool CPluginShell::TakesMidi() const
{
    return m_doc->GetSynth().m_pXMidiIn != nullptr;
}

// Searches sub-modules as well, so the caller holds the graph mutex.
bool CPluginShell::SendsMidi() const
{
    return FindInModuleTree(m_doc->GetTopModule(), kXMidiOutTypeId) != nullptr;
}

// `argument` is an array of pointers to the values, not the values themselves; how many there are
// depends on the code. Without a host callback nothing is done, not even the refresh of the cells.
void CPluginShell::OnEngineCall(int code, void* argument)
{
    if (!m_host)
        return;
    // Code 1: a MIDI message of the schematic's XMIDI Out.
    if (code == 1 && argument) {
        void** arguments = static_cast<void**>(argument);
        const int values[4] = {*static_cast<int*>(arguments[0]), *static_cast<int*>(arguments[1]),
            *static_cast<int*>(arguments[2]), *static_cast<int*>(arguments[3])};
        SendMidiToHost(values);
    }
    // Code 0: a program switch, which the schematic may have made itself:
    // the host's cells take the program's values, and the host is told to
    // read them and the names again. Switches walk the graph, so its mutex
    // is held.
    if (code == 0 && m_parameters) {
        // The cells are refreshed before the host is told, because it may read them back from
        // within the call.
        ShowValues();
        m_host(&m_effect, vst::kHostUpdateDisplay, 0, 0, nullptr, 0.0f);
    }
    // Code 2: a parameter the schematic changed, for the host's automation.
    if (code == 2 && argument) {
        void** arguments = static_cast<void**>(argument);
        const int index = *static_cast<int*>(arguments[0]);
        const float value = *static_cast<float*>(arguments[1]);
        // Here too the cell comes first, so a GetParameter made during the automation call finds
        // the new value.
        if (m_parameters)
            m_parameters->Show(index, value);
        m_host(&m_effect, vst::kHostAutomate, index, 0, nullptr, value);
    }
}

// Passes the MIDI bytes of each MIDI event to the queue, in list order. Null entries and other
// event types are skipped, and the answer is 1 even if nothing was taken.
intptr_t CPluginShell::TakeEvents(const vst::VstEventList* events)
{
    if (!events || !m_midi)
        return 0;
    for (int32_t i = 0; i < events->eventCount; ++i) {
        const vst::VstEvent* event = events->events[i];
        if (event && event->type == vst::kEventTypeMidi)
            m_midi->Push(reinterpret_cast<const vst::VstMidiEvent*>(event)->midiData);
    }
    return 1;
}

void CPluginShell::SendMidiToHost(const int* values)
{
    // (status, channel - 1, data1, data2) as one event of a list on the
    // stack: nothing is allocated, whatever thread sends it.
    vst::VstMidiEvent event{};
    event.type = vst::kEventTypeMidi;
    event.byteSize = vst::kMidiEventByteSize;
    // The status gives the high half and the channel the low half: 0x90 with channel value 2 makes
    // 0x92. The data bytes are cut to 7 bits, as MIDI requires.
    event.midiData[0] = static_cast<unsigned char>((values[0] & 0xF0) | (values[1] & 0x0F));
    event.midiData[1] = static_cast<unsigned char>(values[2] & 0x7F);
    event.midiData[2] = static_cast<unsigned char>(values[3] & 0x7F);
    vst::VstEventList list{};
    list.eventCount = 1;
    // The list holds a pointer to the event above, so both have to live until the host's call
    // returns, and they are gone once this method ends.
    list.events[0] = reinterpret_cast<vst::VstEvent*>(&event);
    m_host(&m_effect, vst::kHostProcessEvents, 0, 0, &list, 0.0f);
}
