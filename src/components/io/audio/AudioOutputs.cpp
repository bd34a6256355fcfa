/*
 * Turns whatever is linked to the inputs of ASIO Out and Direct Sound Out into generated code and
 * runs it a block at a time. COutputSection holds that code, its init code, the data block and one
 * sample buffer per channel. FullCompile lays the data out anew and writes both functions, while
 * Compile rewrites them over the existing data unless an input needs an allocation. The components
 * compile from L2R_ReLink; their ProcessBlock and RenderBlock call RunCode and then copy or
 * convert the channel buffers for the device. Compiling swaps code and data under the engine
 * mutex.
 */
#include "components/io/audio/AudioOutputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "codegen/stream/Comp.h"
#include "codegen/assemblers/Disassembler.h"
#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/stream/SectionCodeWriter.h"
#include "codegen/stream/StreamBase.h"
#include "components/io/audio/AudioDevices.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/lowmem/SectionCall.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The x86 near return: a function buffer that begins with it goes straight back to its caller.
constexpr BYTE kRet = 0xC3;

// Sets the type request Mono up every input, once per stamp.
void SendMonoUpstream(CInstBase& component, int stamp)
{
    if (stamp == component.m_lastPropagationStamp.Load())
        return;
    // Stored before the inputs are asked, so a second arrival with the same stamp ends above. The
    // requests upstream travel under a fresh id of their own.
    component.m_lastPropagationStamp = stamp;
    const int typeStamp = component.NextCallId();
    for (CInConnector* input : component.m_inputs)
        input->SetInOutType(typeStamp, pf::conn::Mono);
}

// A null array or a null channel pointer is skipped, so channels without a buffer may stay in the
// list.
void ZeroChannels(float** channels, int count, int frames)
{
    if (!channels)
        return;
    for (int c = 0; c < count; ++c)
        if (channels[c])
            std::fill(channels[c], channels[c] + frames, 0.0f);
}

void ListDirectSoundItems(CStringArray& items)
{
    items.clear();
    GetDirectSoundHost().ListDirectSoundOutputs(items);
}

} // namespace

// ===========================================================================
// COutputSection
// ===========================================================================

COutputSection::COutputSection(CInstBase& owner, const Limits& limits)
    : m_owner(owner), m_pEngine(dynamic_cast<CSynth*>(owner.GetRoot())), m_limits(limits)
{
    // Made even without an engine. For Direct Sound Out this is 2 * 8192 * 4 = 65,536 bytes.
    m_channels = pf::LowBuffer(size_t(limits.channels) * size_t(limits.channelLength) * sizeof(float));
    if (!m_pEngine)
        return;
    MutexLock engine(pf::EngineMutex());
    m_code = pf::LowBuffer(size_t(limits.bufferSize), true);
    m_init = pf::LowBuffer(size_t(limits.bufferSize), true);
    // Until the first compile a call of either buffer returns at once.
    for (pf::LowBuffer* buffer : {&m_code, &m_init})
        if (*buffer)
            buffer->Writable<BYTE>()[0] = kRet;
    m_pProcess = new CSoundProcess(m_pEngine);
}

COutputSection::~COutputSection()
{
    if (!m_pEngine)
        return;
    // Process and code go together under the mutex, so nobody holding it can see one without the
    // other.
    MutexLock engine(pf::EngineMutex());
    if (m_pProcess)
        m_pProcess->Delete(nullptr);
    m_pProcess = nullptr;
    m_code.Reset();
    m_init.Reset();
}

// Rebuilds everything in a fixed order: offsets first, since they give the size of the data block;
// then the block; then the bindings, which the code writer reads; then the code, the initial
// values and finally the init run.
void COutputSection::FullCompile()
{
    if (!m_pEngine)
        return;
    std::vector<CString> messages;
    {
        MutexLock engine(pf::EngineMutex());
        // One id serves as the stamp of the whole pass, so the allocation, the code and the
        // initial values of an upstream block belong together.
        const int key = m_owner.NextCallId();
        // Both functions are made to return at once first, so that the early exit below leaves no
        // code that addresses the old data block.
        for (pf::LowBuffer* buffer : {&m_code, &m_init})
            if (*buffer)
                buffer->Writable<BYTE>()[0] = kRet;

        // Slots start behind the process header. Each call below advances size, and the final
        // value is the length of the data block.
        int size = CSoundProcess::kHeaderSize;
        for (CInConnector* input : m_owner.m_inputs)
            input->AllocateOffsets(key, size);
        m_pEngine->CompileMonoTapsInit(key, size);
        m_pEngine->CompileGraphTapsInit(key, size);
        m_dataSize = size;

        if (m_pProcess)
            m_pProcess->Delete(nullptr);
        m_pProcess = CSoundProcess::CSoundProcessSized(m_pEngine, size);
        BYTE* block = m_pProcess->GetDataBlock();
        // The old bindings point into the block just deleted, so they are cleared before any exit.
        m_bindings.fill(nullptr);
        if (!block || !m_code || !m_init || !m_channels) {
            // Low memory exhausted (reported): the section stays silent.
            m_failure.Format("%s::Compile> error: no memory for the section", m_limits.owner);
            return;
        }
        // -1 sets every bit of the mask.
        pf::StoreDataWord(block, CSoundProcess::kActiveMaskOffset, -1);

        // Has to precede WriteBuffers, whose frame loop takes its source offsets from the
        // bindings.
        Bind(block, !m_limits.bindTemplates);
        WriteBuffers(key, block, messages);
        for (CInConnector* input : m_owner.m_inputs)
            for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
                input->InitSound(key, m_pProcess, lane);
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            m_pEngine->BindMonoTaps(key, m_pProcess, lane);
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            m_pEngine->BindGraphTaps(key, m_pProcess, lane);
        m_bCompiled = true;
        // Runs after the initial values are stored and still under the mutex, so the init code
        // works on a complete data block.
        RunInit(block);
    }
    // Outside the scope of the lock above, because a message box may follow.
    Report(std::move(messages));
    TriggerDump();
}

// The lighter path: offsets and data block are kept, InitSound is not called, and only the two
// functions are written again. A stamp already seen does nothing, so several links reaching this
// component in one pass compile once.
void COutputSection::Compile(int stamp)
{
    if (!m_pEngine || stamp == m_compileStamp)
        return;
    m_compileStamp = stamp;
    for (CInConnector* input : m_owner.m_inputs) {
        // The first input that needs slots is enough to leave this path. The engine compiles as a
        // whole when this section's process is its current one; otherwise only this section is
        // rebuilt.
        if (!pf::SectionNeedsAllocation(input, m_owner.NextCallId()))
            continue;
        // A block upstream was built since the data was laid out: its
        // variables have no slots yet.
        if (m_pEngine->GetCurrentSoundProcess() == m_pProcess)
            m_pEngine->Compile(true);
        else
            FullCompile();
        return;
    }
    std::vector<CString> messages;
    {
        MutexLock engine(pf::EngineMutex());
        BYTE* block = m_pProcess ? m_pProcess->GetDataBlock() : nullptr;
        if (!block || !m_code || !m_init)
            return;
        for (pf::LowBuffer* buffer : {&m_code, &m_init})
            buffer->Writable<BYTE>()[0] = kRet;
        // Offsets are read again, since a changed link can make an input point at another slot of
        // the same data block.
        Bind(block, false);
        WriteBuffers(stamp, block, messages);
        m_bCompiled = true;
        RunInit(block);
    }
    Report(std::move(messages));
    TriggerDump();
}

void COutputSection::Report(std::vector<CString> messages)
{
    // Messages are queued first, so those raised while the mutex is held wait for a later
    // ReportMessages.
    m_pendingMessages.insert(m_pendingMessages.end(), messages.begin(), messages.end());
    // A box waits for the user: not while a caller holds the engine mutex
    // (the engine's own compile), which ReportMessages follows.
    if (!pf::EngineMutex().IsHeldByCurrentThread())
        ReportMessages();
}

void COutputSection::ReportMessages()
{
    std::vector<CString> messages;
    // Emptied before the first box opens: a call made while the box is up finds nothing and shows
    // no message twice.
    messages.swap(m_pendingMessages);
    for (const CString& message : messages)
        ReportMessage("%s", message.GetString());
}

void COutputSection::WriteBuffers(int key, BYTE* dataBlock, std::vector<CString>& messages)
{
    // A function longer than the buffer is longer than the limit as well:
    // its message says why the section is silent.
    CString text;
    m_failure.Empty();
    // Stages 1 to 3 form the block code and stage 0, written below, the init code.
    m_codeSize = WriteFunction(m_code, key, dataBlock, 1, 3, m_bCodeRuns);
    // Two thresholds apply. For ASIO Out, 45,000 bytes exceed the limit of 40,000 and are
    // reported, yet fit the buffer of 50,000 and still run. Only code that does not run sets
    // m_failure.
    if (m_codeSize > size_t(m_limits.reportLimit)) {
        text.Format("%s::Compile> error: code>%d", m_limits.owner, m_limits.reportLimit);
        messages.push_back(text);
        if (!m_bCodeRuns)
            m_failure = text;
    }
    m_initSize = WriteFunction(m_init, key, dataBlock, 0, 0, m_bInitRuns);
    if (m_initSize > size_t(m_limits.reportLimit)) {
        text.Format("%s::Compile> error: codeInit>%d", m_limits.owner, m_limits.reportLimit);
        messages.push_back(text);
        // When both functions fail, the text of the first is kept.
        if (!m_bInitRuns && m_failure.IsEmpty())
            m_failure = text;
    }
}

// Writes one function into the buffer and sets runs to whether it can be executed. A firstStage of
// 0 marks the init code, which gets no frame loop and leaves m_bFrameLoop as the block code set
// it.
size_t COutputSection::WriteFunction(pf::LowBuffer& buffer, int key, BYTE* dataBlock, int firstStage,
                                     int lastStage, bool& runs)
{
    // With the lane forms the block code runs every frame of a block in one
    // call: the host's call per frame costs more than a voice's work.
    const bool frameLoop = firstStage > 0 && UseLaneForms() && m_channels;
    pf::SectionCodeWriter writer(buffer.As<BYTE>(), buffer.Size());
    writer.BeginFrame();
    if (frameLoop)
        writer.BeginFrameLoop(CSoundProcess::kFrameIndexOffset);
    // Within a stage the inputs' code comes before the engine's taps, and a stage is complete
    // before the next begins.
    for (int stage = firstStage; stage <= lastStage; ++stage) {
        CComp::CompileStage(key, m_owner.m_inputs, writer.Code(), dataBlock, stage);
        m_pEngine->CompileMonoTaps(key, dataBlock, stage, writer.Code());
        m_pEngine->CompileGraphTaps(key, dataBlock, stage, writer.Code());
    }
    if (frameLoop)
        writer.EndFrameLoop(
            CSoundProcess::kFrameIndexOffset, CSoundProcess::kBlockEndOffset, FrameGathers(dataBlock));
    writer.EndFrame();
    runs = writer.Finish();
    // Code that did not fit does nothing; the frames are gathered from the
    // block then, as without the loop.
    if (firstStage > 0)
        m_bFrameLoop = frameLoop && runs;
    // Can exceed the buffer's size when the code did not fit, which lets WriteBuffers report it;
    // Dump limits it before reading.
    return writer.Position();
}

// Pairs the offset of each channel's value in the data block with the address of its sample
// buffer, for the end of the generated frame loop. The address is stored in 32 bits, which the low
// memory of the buffers allows.
std::vector<pf::SectionCodeWriter::FrameGather> COutputSection::FrameGathers(const BYTE* dataBlock)
{
    // A channel without a value of its own is silent: rather than given the
    // zero slot every frame, it is cleared once when it stops being gathered.
    std::vector<pf::SectionCodeWriter::FrameGather> gathers;
    const int count = std::min(m_limits.channels, kMaxBindings);
    for (int c = 0; c < count; ++c) {
        const BYTE* binding = reinterpret_cast<const BYTE*>(m_bindings[size_t(c)]);
        // Offsets below kZeroSlotEnd are no value of the channel's own, and a null binding has no
        // source at all; both count as silent.
        const bool gathered = binding && binding - dataBlock >= pf::kZeroSlotEnd;
        if (gathered)
            gathers.push_back({int32_t(binding - dataBlock), pf::Low32(ChannelBuffer(c))});
        else if (m_gathered[size_t(c)])
            std::fill(ChannelBuffer(c), ChannelBuffer(c) + m_framesRun, 0.0f);
        // Remembered for the next compile, so the clearing above happens once, at the change from
        // gathered to silent.
        m_gathered[size_t(c)] = gathered;
    }
    return gathers;
}

// Inputs beyond the size of m_bindings are ignored, and a skipped one stays null, which RunCode
// and FrameGathers take as no source.
void COutputSection::Bind(BYTE* dataBlock, bool skipTemplates)
{
    m_bindings.fill(nullptr);
    const size_t count = std::min(m_owner.m_inputs.size(), m_bindings.size());
    for (size_t i = 0; i < count; ++i) {
        CInConnector* input = m_owner.m_inputs[i];
        if (skipTemplates && input->GetType() == pf::conn::Template)
            continue;
        m_bindings[i] = reinterpret_cast<float*>(dataBlock + input->GetOffset());
    }
}

// Init code that did not fit is not called, and the data keeps the values it has.
void COutputSection::RunInit(BYTE* dataBlock)
{
    if (m_bInitRuns)
        pf::CallSection(m_init.Get(), dataBlock, 0);
}

// The trigger on output 0 follows each finished compile, when the text behind R2L_GetString has
// changed.
void COutputSection::TriggerDump()
{
    if (COutConnector* dump = m_owner.GetOutput(0))
        dump->SendTrigger(m_owner.NextCallId());
}

// Fills the channel buffers with one block. Frames beyond the buffer length are cut off, so
// callers with longer blocks split them, as ProcessBlock and RenderBlock do.
void COutputSection::RunCode(int frames, int channels)
{
    frames = std::clamp(frames, 0, m_limits.channelLength);
    channels = std::clamp(channels, 0, std::min(m_limits.channels, kMaxBindings));
    BYTE* block = m_pProcess ? m_pProcess->GetDataBlock() : nullptr;
    if (!m_channels)
        return;
    // The longest run so far bounds what a channel buffer can hold, and so how much FrameGathers
    // has to clear.
    m_framesRun = std::max(m_framesRun, frames);
    if (!m_code || !block) {
        // Channels never gathered hold zeros: their pages are not made.
        for (int c = 0; c < std::min(m_limits.channels, kMaxBindings); ++c)
            if (m_gathered[size_t(c)])
                std::fill(ChannelBuffer(c), ChannelBuffer(c) + frames, 0.0f);
        return;
    }
    // The loop carries its gathers in the code, chosen at compile time, so the channels argument
    // has no effect on this path.
    if (m_bFrameLoop) {
        if (frames == 0)
            return;
        // The generated loop runs up to this frame count in a single call; it is set back to 0
        // once the block is done.
        pf::StoreDataWord(block, CSoundProcess::kBlockEndOffset, frames);
        pf::CallSection(m_code.Get(), block, 0);
        pf::StoreDataWord(block, CSoundProcess::kBlockEndOffset, 0);
        return;
    }
    // Without the loop the pairs are collected for each call and packed: with 4 channels and no
    // binding for channel 1, the list holds channels 0, 2 and 3.
    int gathers = 0;
    for (int c = 0; c < channels; ++c) {
        if (!m_bindings[size_t(c)])
            continue;
        m_gathers[size_t(gathers++)] = {m_bindings[size_t(c)], ChannelBuffer(c)};
        // Marks the buffer as written, so that it is cleared if the channel later loses its
        // source.
        m_gathered[size_t(c)] = true;
    }
    // Code that runs ahead of the frames (Poly to Mono's block form) reads
    // where they end.
    pf::StoreDataWord(block, CSoundProcess::kBlockEndOffset, frames);
    pf::RunSectionBlock(m_code.Get(), block, frames, m_gathers.data(), gathers);
    pf::StoreDataWord(block, CSoundProcess::kBlockEndOffset, 0);
}

// The sizes are limited to the buffers because they also count code that did not fit.
CString COutputSection::Dump()
{
    CString text;
    text.Format("Data Size=%d\r\n", m_dataSize);
    {
        MutexLock engine(pf::EngineMutex());
        for (size_t i = 0; i < m_owner.m_inputs.size(); ++i)
            text.AppendFormat("in%d=%d\r\n", int(i), m_owner.m_inputs[i]->GetOffset());
        text += "\r\n";
        text += "***** Init ***** \r\n";
        if (m_init)
            text += DisassembleCode(m_init.As<BYTE>(), int(std::min(m_initSize, m_init.Size())));
        text += "***** Sample Rate ***** \r\n";
        if (m_code)
            text += DisassembleCode(m_code.As<BYTE>(), int(std::min(m_codeSize, m_code.Size())));
    }
    return text;
}

// ===========================================================================
// CInstASIOSoundOut
// ===========================================================================

namespace {

// Functions of up to 50,000 bytes, a message above 40,000, and 32,768 frames per channel. The
// final false leaves Template inputs unbound in a full compile.
const COutputSection::Limits kAsioOutLimits = {"CInstASIOSoundOut", 50000, 40000, CInstASIOSoundOut::kChannels,
                                               32768, false};
// Stereo with 8,192 frames per channel; the final true binds Template inputs as well.
const COutputSection::Limits kDirectSoundOutLimits = {"CInstDirectSoundOut", 80000, 65000, 2, 8192, true};

} // namespace

CInstASIOSoundOut::CInstASIOSoundOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                     BYTE gridY)
    : CInstAsioSelectorBase(root, parent, symbol, gridX, gridY, false), m_section(*this, kAsioOutLimits)
{
    // The section already exists here, as a member built before this body. With a driver running,
    // SelectDriver has fitted the inputs by now and the call below repeats it; without one it asks
    // for 0 channels.
    JoinEngineAtConstruction();
    AdaptInputs();
    SetWidth(m_width + 2.0f, m_secondSize);
}

CInstASIOSoundOut::~CInstASIOSoundOut()
{
    // Unregistering comes before the section is destroyed, so the engine's pointer does not
    // outlive it.
    if (m_pEngine) {
        MutexLock engine(pf::EngineMutex());
        Unregister();
    }
    // Parked inputs are no longer in m_inputs, so they are deleted here.
    for (CInConnector* spare : m_spareInputs)
        delete spare;
}

// Replaces whichever component was registered before; the caller holds the engine mutex and has
// checked m_pEngine.
void CInstASIOSoundOut::Register()
{
    m_pEngine->m_pAsioOut = this;
}

// The ASIO callback checks that the component it drives is still its
// engine's ASIO Out, so clearing the engine's pointer stops it too.
void CInstASIOSoundOut::Unregister()
{
    // Another ASIO Out may have registered since, and its pointer has to stay.
    if (IsRegistered())
        m_pEngine->m_pAsioOut = nullptr;
}

bool CInstASIOSoundOut::IsRegistered()
{
    return m_pEngine && m_pEngine->m_pAsioOut == this;
}

CAudioDeviceBase* CInstASIOSoundOut::Partner()
{
    return m_pEngine ? m_pEngine->m_pAsioIn : nullptr;
}

void CInstASIOSoundOut::AdaptInputs()
{
    CAsioHostBase& host = GetAsioHost();
    // Only a running ASIO stream has channels to follow. Otherwise the count is 0, which parks
    // unlinked inputs at the end and turns linked ones into Template.
    const int channels = CSynth::GetAudioState() == CSynth::kAudioAsio ? host.GetAsioOutputCount() : 0;
    pf::AdaptInputs({m_inputs, m_spareInputs, [this](int index) { return new CInConnector(this, 0, 2 * index + 3); }},
                    std::min(channels, kChannels), [&host](int channel) { return host.GetAsioOutputName(channel); });
}

// Reads in the order SaveData writes: the base's data, then a 32-bit input count. A saved count
// above 32 makes no more than 32 inputs.
void CInstASIOSoundOut::LoadData(CArchive& archive, WORD fileVersion)
{
    CInstAsioSelectorBase::LoadData(archive, fileVersion);
    int32_t count = 0;
    archive >> count;
    pf::GrowInputs({m_inputs, m_spareInputs, [this](int index) { return new CInConnector(this, 0, 2 * index + 3); }},
                   count);
}

void CInstASIOSoundOut::SaveData(CArchive& archive)
{
    CInstAsioSelectorBase::SaveData(archive);
    archive << int32_t(m_inputs.size());
}

void CInstASIOSoundOut::OnAfterLoad()
{
    // With no driver selected the inputs made from the saved count stay as they are.
    if (GetSelectedCount() > 0)
        AdaptInputs();
    if (GetRoot())
        L2R_LinkChanged(NextCallId(), 0);
}

// Removing a link can free inputs the driver has no channel for. With 2 channels and the only
// extra link on index 5, unlinking it parks indices 2 to 5.
void CInstASIOSoundOut::OnInLinkChanged(short /*inIndex*/)
{
    if (GetSelectedCount() > 0)
        AdaptInputs();
}

CString CInstASIOSoundOut::GetTypeName()
{
    return "ASIO Out";
}

CString CInstASIOSoundOut::GetHelpText()
{
    return "Allows you to send mono data to an output on an ASIO device connected to your PC";
}

void CInstASIOSoundOut::UnlinkAll()
{
    // Load and sample rate are touched only if this component was the registered one. The engine
    // is left before the base drops the links.
    if (LeaveEngine()) {
        m_pEngine->UpdateCpuLoad(0.0f, 0.0f);
        m_pEngine->ApplyDriverSampleRate();
    }
    CInstAsioSelectorBase::UnlinkAll();
}

void CInstASIOSoundOut::RelinkAll()
{
    // The links are restored first, so the schematic change reported below finds them in place. It
    // is reported even when no driver was started.
    CInstAsioSelectorBase::RelinkAll();
    if (!m_pEngine)
        return;
    if (JoinEngine())
        m_pEngine->ApplyDriverSampleRate();
    m_pEngine->OnSchematicChanged(true, false, false);
}

// Without a selected driver no code is compiled; SelectItem reports a schematic change once one is
// chosen.
void CInstASIOSoundOut::L2R_ReLink(int stamp, short /*index*/)
{
    if (m_pEngine && GetSelectedCount() > 0)
        m_section.Compile(stamp);
}

void CInstASIOSoundOut::L2R_LinkChanged(int stamp, short /*index*/)
{
    SendMonoUpstream(*this, stamp);
}

bool CInstASIOSoundOut::L2R_AmIRunning(int /*stamp*/, short /*index*/)
{
    return GetSelectedCount() > 0;
}

CString CInstASIOSoundOut::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_section.Dump();
}

// Returns the index in every case, so the result does not tell whether the driver started. -1
// reaches the base but starts nothing.
int CInstASIOSoundOut::SelectItem(int index)
{
    if (index < -1 || index >= GetItemCount())
        return index;
    CInstAsioSelectorBase::SelectItem(index);
    if (m_pEngine && index != -1) {
        // The driver has to be open before AdaptInputs, which asks the host for its channel count
        // and names.
        m_pEngine->StartAsio(false);
        AdaptInputs();
        m_pEngine->OnSchematicChanged(true, false, false);
        m_pEngine->ApplyDriverSampleRate();
    }
    return index;
}

void CInstASIOSoundOut::DeselectItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    if (m_pEngine) {
        // The stream is stopped while the row is still selected; the base clears it afterwards.
        m_pEngine->StopAsio(true);
        m_pEngine->UpdateCpuLoad(0.0f, 0.0f);
        m_pEngine->ApplyDriverSampleRate();
    }
    CInstAsioSelectorBase::DeselectItem(index);
}

void CInstASIOSoundOut::ClearAudioDeviceSelection()
{
    pf::ClearDeviceSelection(*this, m_pEngine);
}

void CInstASIOSoundOut::SelectDriver(int driverIndex)
{
    SetItemSelected(driverIndex);
    AdaptInputs();
    if (m_pEngine && m_pEngine->GetShownModule() == GetParent())
        InvalidateSymbol();
}

void CInstASIOSoundOut::ProcessBlock(float** /*inputs*/, float** outputs, int /*inputCount*/, int outputCount,
                                     int frames, int /*position*/)
{
    // Without output buffers the channel count is 0, but the section still runs and the voices
    // advance.
    outputCount = outputs ? std::clamp(outputCount, 0, kChannels) : 0;
    frames = std::max(frames, 0);
    // Before the first compile too: the driver's buffers hold whatever the
    // last block left in them.
    if (!m_pEngine || m_pEngine->IsAudioPaused() || !m_section.IsCompiled()) {
        ZeroChannels(outputs, outputCount, frames);
        return;
    }
    const int length = m_section.GetChannelLength();
    // Blocks longer than a channel buffer run in pieces: 40,000 frames become 32,768 and 7,232,
    // each copied out before the next overwrites the buffers.
    for (int offset = 0; offset < frames; offset += length) {
        const int count = std::min(length, frames - offset);
        m_section.RunCode(count, outputCount);
        for (int c = 0; c < outputCount; ++c)
            if (outputs[c])
                std::memcpy(outputs[c] + offset, m_section.Channel(c), sizeof(float) * size_t(count));
    }
    // Asked a second time because a pause can begin while the section runs; the block is then
    // silenced and no voices are freed.
    if (m_pEngine->IsAudioPaused())
        ZeroChannels(outputs, outputCount, frames);
    else
        m_pEngine->FreeFinishedVoices(frames);
}

// ===========================================================================
// CInstDirectSoundOut
// ===========================================================================

CInstDirectSoundOut::CInstDirectSoundOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                         BYTE gridX, BYTE gridY)
    : CInstSelectorBase(root, parent, symbol, gridX, gridY),
      m_pEngine(dynamic_cast<CSynth*>(root)),
      m_section(*this, kDirectSoundOutLimits)
{
    SetLook(true, false, false, pf::kDeviceOutlineColour, pf::kDeviceSelectedColour);
    ListDirectSoundItems(m_items);
    if (m_pEngine) {
        MutexLock engine(pf::EngineMutex());
        Register();
        // The engine may already have a device when the component is made; its row is shown
        // without starting it again.
        if (m_pEngine->HasDirectSoundOut()) {
            SetItemSelected(m_pEngine->GetDirectSoundDevice());
            if (m_pEngine->GetShownModule() == GetParent())
                InvalidateSymbol();
        }
    }
    // Direct Sound Out has two fixed inputs, left on pin row 3 and right on row 5.
    while (m_inputs.size() < 2) {
        const int index = int(m_inputs.size());
        auto* input = new CInConnector(this, 0, 2 * index + 3, pf::conn::Mono);
        input->m_index = BYTE(index);
        m_inputs.push_back(input);
    }
    SetWidth(m_width + 2.0f, m_secondSize);
}

CInstDirectSoundOut::~CInstDirectSoundOut()
{
    if (m_pEngine) {
        MutexLock engine(pf::EngineMutex());
        Unregister();
    }
}

void CInstDirectSoundOut::Register()
{
    m_pEngine->m_pDirectSoundOut = this;
}

// Callers check m_pEngine and hold the engine mutex. A component registered later keeps its place.
void CInstDirectSoundOut::Unregister()
{
    if (m_pEngine->m_pDirectSoundOut == this)
        m_pEngine->m_pDirectSoundOut = nullptr;
}

void CInstDirectSoundOut::OnAfterLoad()
{
    if (GetRoot())
        L2R_LinkChanged(NextCallId(), 0);
}

CString CInstDirectSoundOut::GetTypeName()
{
    return "Direct Sound Out";
}

CString CInstDirectSoundOut::GetHelpText()
{
    return "Allows you to send mono data to an output on a DirectSound device connected to your PC.\n"
           "Click to select the device you want to use";
}

void CInstDirectSoundOut::UnlinkAll()
{
    if (m_pEngine && m_pEngine->m_pDirectSoundOut == this) {
        // Playback stops before the pointer is cleared, and outside the lock taken below.
        m_pEngine->StopDirectSound(false);
        {
            MutexLock engine(pf::EngineMutex());
            Unregister();
        }
        m_pEngine->UpdateCpuLoad(0.0f, 0.0f);
        m_pEngine->ApplyDriverSampleRate();
    }
    CInstSelectorBase::UnlinkAll();
}

void CInstDirectSoundOut::RelinkAll()
{
    CInstSelectorBase::RelinkAll();
    if (!m_pEngine)
        return;
    {
        MutexLock engine(pf::EngineMutex());
        Register();
    }
    // The device starts only after the registration above, and the mutex is released by then.
    if (m_pEngine->HasDirectSoundOut())
        m_pEngine->StartDirectSound();
    m_pEngine->OnSchematicChanged(true, false, false);
    m_pEngine->ApplyDriverSampleRate();
}

void CInstDirectSoundOut::L2R_ReLink(int stamp, short /*index*/)
{
    if (m_pEngine && GetSelectedCount() > 0)
        m_section.Compile(stamp);
}

void CInstDirectSoundOut::L2R_LinkChanged(int stamp, short /*index*/)
{
    SendMonoUpstream(*this, stamp);
}

bool CInstDirectSoundOut::L2R_AmIRunning(int /*stamp*/, short /*index*/)
{
    return GetSelectedCount() > 0;
}

CString CInstDirectSoundOut::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_section.Dump();
}

void CInstDirectSoundOut::RefreshItems()
{
    ListDirectSoundItems(m_items);
}

int CInstDirectSoundOut::SelectItem(int index)
{
    if (index < -1 || index >= GetItemCount())
        return index;
    CInstSelectorBase::SelectItem(index);
    if (m_pEngine) {
        m_pEngine->StartDirectSound();
        m_pEngine->OnSchematicChanged(true, false, false);
        m_pEngine->ApplyDriverSampleRate();
    }
    return index;
}

void CInstDirectSoundOut::DeselectItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    if (m_pEngine) {
        m_pEngine->StopDirectSound(false);
        m_pEngine->UpdateCpuLoad(0.0f, 0.0f);
        m_pEngine->ApplyDriverSampleRate();
    }
    CInstSelectorBase::DeselectItem(index);
}

int CInstDirectSoundOut::GetGridHeight()
{
    // Two inputs need 2 * 2 + 3 = 7 units, so a short device list does not make the component
    // lower than that.
    return std::max(2 * GetInputCount() + 3, GetListGridHeight());
}

void CInstDirectSoundOut::ClearAudioDeviceSelection()
{
    pf::ClearDeviceSelection(*this, m_pEngine);
}

// Scales 1.0 to 32767 and drops the fraction, so 0.5 gives 16383. Values beyond full scale are
// limited, 1.5 to 32767 and -1.5 to -32767. NaN is caught first, since converting it to an integer
// is undefined.
short CInstDirectSoundOut::ToSample16(float value)
{
    const float scaled = value * 32767.0f;
    if (std::isnan(scaled))
        return 0;
    return short(std::clamp(scaled, -32767.0f, 32767.0f));
}

// sampleCount counts single values of interleaved stereo, so 960 samples are 480 frames. A null
// buffer counts as 0 samples.
void CInstDirectSoundOut::RenderBlock(int sampleCount, short* buffer)
{
    const int samples = buffer ? std::max(sampleCount, 0) : 0;
    if (!m_section.IsCompiled()) {
        std::fill(buffer, buffer + samples, short(0));
        return;
    }
    const int frames = samples / 2;
    const int length = m_section.GetChannelLength();
    // With 8,192 frames per run, 20,000 frames take three runs: 8,192, 8,192 and 3,616.
    for (int offset = 0; offset < frames; offset += length) {
        const int count = std::min(length, frames - offset);
        m_section.RunCode(count, 2);
        const float* left = m_section.Channel(0);
        const float* right = m_section.Channel(1);
        short* out = buffer + 2 * offset;
        for (int f = 0; f < count; ++f) {
            out[2 * f] = ToSample16(left[f]);
            out[2 * f + 1] = ToSample16(right[f]);
        }
    }
    // An odd count leaves one value without a frame: of 7 samples, 3 frames fill 0 to 5 and sample
    // 6 is set to 0.
    if (samples % 2)
        buffer[samples - 1] = 0;
    if (m_pEngine)
        m_pEngine->FreeFinishedVoices(frames);
}
