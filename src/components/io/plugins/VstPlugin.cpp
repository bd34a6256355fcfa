/*
 * Hosts a VST 2 plug-in inside a schematic component and moves samples, MIDI and state between the
 * two. LoadPlugin brings up a host, publishes it to the audio thread together with its pins and
 * rings, then writes assembly text that copies one sample per pin to or from the rings.
 * OnAudioBlockInternal later hands over the queued MIDI, runs the plug-in across those rings in
 * chunks and resets the shared position. What the plug-in sends back goes through Send, which
 * delivers at once or queues for the GUI thread, and ends in Deliver. A load from an archive that
 * fails keeps the name and state bytes, so saving again writes them back.
 */
#include "components/io/plugins/VstPlugin.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "components/io/AppendPin.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "devices/PluginFolder.h"
#include "engine/Synth.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"

using namespace pf::vst;
using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

namespace {

constexpr Gdiplus::ARGB kVstBodyColour = 0xFF606060;
// The top byte is alpha: 0x80 lets the schematic show through the shadow, while the other colours
// are opaque.
constexpr Gdiplus::ARGB kVstShadowColour = 0x80808080;
constexpr Gdiplus::ARGB kVstTextColour = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kVstCaptionColour = 0xFF000000;
// Offset and text size are in grid squares and are multiplied by the zoom: at zoom 10 the shadow
// lies 4 pixels off and the text is 11 pixels high.
constexpr float kShadowOffset = 0.4f;
constexpr float kTextSize = 1.1f;

// Keeps every channel index within m_chunkInputs and m_chunkOutputs, which have kMaxChannels
// entries. A count of -1 becomes 0 and 40 becomes 32.
int ClampChannels(int count)
{
    return std::clamp(count, 0, CInstVstPlugin::kMaxChannels);
}

} // namespace

// ===========================================================================
// Construction and the engine's lists
// ===========================================================================

CInstVstPlugin::CInstVstPlugin(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_pEngine(dynamic_cast<CSynth*>(root)),
      m_position(sizeof(SPosition), false, root)
{
    m_paramInfo.m_value = 1.1f;
    m_paramInfo.m_name = "Test";
    m_paramInfo.m_label = "Hz";
    m_paramInfo.m_display = "2.20";
    // The pointer table is filled once, since m_events is a member array whose elements never
    // move. Handing events over then needs only a new eventCount.
    for (int i = 0; i < kMaxEvents; ++i)
        m_eventBlock.events[i] = reinterpret_cast<VstEvent*>(&m_events[size_t(i)]);
    Register();
}

// Clearing m_alive first turns a drain still waiting in the GUI queue into a no-op. The lists are
// left before the host goes, and the editor is closed before the host is unloaded.
CInstVstPlugin::~CInstVstPlugin()
{
    *m_alive = false;
    Unregister();
    // The dialog closes the editor as its window goes, which needs the
    // plug-in still loaded.
    m_pEditor.reset();
    m_pHost.reset();
}

// Can run more than once, from the constructor and from RelinkAll. Each list is searched first, so
// the component is entered in it at most once.
void CInstVstPlugin::Register()
{
    if (!m_pEngine)
        return;
    if (pf::IndexOf(m_pEngine->GetVstPlugins(), static_cast<CInstBase*>(this)) < 0)
        m_pEngine->AddVstPlugin(this);
    if (pf::IndexOf(m_pEngine->GetSampleRateInsts(), static_cast<CInstBase*>(this)) < 0)
        m_pEngine->AddSampleRateInst(this);
}

void CInstVstPlugin::Unregister()
{
    if (!m_pEngine)
        return;
    m_pEngine->RemoveVstPlugin(this);
    m_pEngine->RemoveSampleRateInst(this);
}

// The host and its rings stay as they are; only the list entries go. RelinkAll can therefore put
// the component back without loading the plug-in again.
void CInstVstPlugin::UnlinkAll()
{
    CInstDynBase2::UnlinkAll();
    Unregister();
}

void CInstVstPlugin::RelinkAll()
{
    CInstDynBase2::RelinkAll();
    Register();
}

CString CInstVstPlugin::GetTypeName()
{
    return "VST plugin";
}

CString CInstVstPlugin::GetHelpText()
{
    return "Hosts a VST plugin. Drag to a schematic then click to get a list of available plugins (plugin "
           "DLLs "
           "must be placed in a folder called VST inside your Patchforge install folder";
}

// Falls back to 44100 when the root is not a CSynth, because m_pEngine is then null.
double CInstVstPlugin::HostSampleRate() const
{
    return m_pEngine ? double(m_pEngine->GetSampleRate()) : 44100.0;
}

void CInstVstPlugin::OnSampleRateChanged()
{
    if (!m_pHost)
        return;
    // The audio thread must not process while the plug-in is suspended.
    MutexLock engine(pf::EngineMutex());
    m_pHost->SetSampleRate(HostSampleRate());
}

// ===========================================================================
// Loading a plug-in
// ===========================================================================

bool CInstVstPlugin::LoadPlugin(const CString& name)
{
    // A component keeps its plug-in for life; a schematic held back loads
    // none (its code would run in this process).
    if (m_pHost || IsHeldBack())
        return false;
    // An empty path counts as a failure before any load is tried, and the message then shows the
    // plain name instead of the path.
    const CString path = pf::FindPluginPath(name);
    auto host = std::make_unique<CVstPluginHost>(this);
    if (path.IsEmpty() || host->Load(path) != CVstPluginHost::kLoaded) {
        CString message;
        message.Format(
            "Failed to load the VST plugin:\n %s", path.IsEmpty() ? name.GetString() : path.GetString());
        AfxMessageBox(message);
        return false;
    }
    // The stored state is applied while the host is still a local object, so the audio thread
    // cannot run the plug-in halfway through the restore. After a failed load this point is not
    // reached and the bytes remain for SaveData.
    if (!m_pendingChunk.empty()) {
        host->Dispatch(kEffSetChunk, 0, intptr_t(m_pendingChunk.size()), m_pendingChunk.data(), 0.0f);
        m_pendingChunk.clear();
    }
    {
        // The host and everything sized from its channel counts appear under one lock. Otherwise a
        // block could start with m_pHost set but with rings or counts still incomplete.
        MutexLock engine(pf::EngineMutex());
        m_pHost = std::move(host);
        GrowPins();
    }
    m_pluginName = name;
    m_bLoadFailed = false;
    ShowEditor();
    if (CSynthBase* root = GetRoot())
        root->Redraw(nullptr);
    // The text needs the connectors and ring addresses made by GrowPins, and m_asmText has to be
    // ready before the code is built.
    BuildText();
    BuildCode();
    return true;
}

// Appends the Midi connectors first and the audio connectors last, in channel order. BuildText
// relies on this when it counts back from the end of each list to find the first audio connector.
void CInstVstPlugin::GrowPins()
{
    m_inputCount = ClampChannels(m_pHost->GetInputCount());
    m_outputCount = ClampChannels(m_pHost->GetOutputCount());
    for (int i = 0; i < m_inputCount; ++i) {
        auto ring = std::make_unique<pf::EngineLowBlock>(kRingSize * sizeof(float), false, GetRoot());
        if (*ring)
            std::fill_n(Ring(ring), kRingSize, 1.0f);
        m_inputRings.push_back(std::move(ring));
    }
    for (int i = 0; i < m_outputCount; ++i)
        m_outputRings.push_back(
            std::make_unique<pf::EngineLowBlock>(kRingSize * sizeof(float), false, GetRoot()));
    // Low memory exhausted (reported): the plug-in is loaded but never run.
    const auto allocated = [](const std::unique_ptr<pf::EngineLowBlock>& ring) { return bool(*ring); };
    m_bRingsReady = m_position && std::all_of(m_inputRings.begin(), m_inputRings.end(), allocated)
        && std::all_of(m_outputRings.begin(), m_outputRings.end(), allocated);
    if (m_pHost->CanReceiveMidi() || m_pHost->IsSynth())
        AddInput(pf::conn::Midi);
    if (m_pHost->CanSendMidi()) {
        // The size before the append is the index the new connector will get, so it must be read
        // before AddOutput.
        m_midiOutIndex = int(m_outputs.size());
        AddOutput(pf::conn::Midi);
    }
    for (int i = 0; i < m_inputCount; ++i)
        AddInput(pf::conn::Mono);
    for (int i = 0; i < m_outputCount; ++i)
        AddOutput(pf::conn::Mono);
}

void CInstVstPlugin::AddInput(int type)
{
    // Connectors sit on every second row starting at 3: the first at row 3, the second at 5, the
    // third at 7.
    pf::io::AppendPin(this, m_inputs, 0, 2 * int(m_inputs.size()) + 3, type);
}

void CInstVstPlugin::AddOutput(int type)
{
    // The box starts one square left of the grid position and is 16 squares wide at image width
    // 10, so column 14 is its last one.
    pf::io::AppendPin(this, m_outputs, 14, 2 * int(m_outputs.size()) + 3, type);
}

void CInstVstPlugin::AddPlaceholders(int inputs, int outputs)
{
    for (int i = 0; i < inputs; ++i)
        pf::io::AppendPin(this, m_inputs, 0, 2 * i + 1, pf::conn::Template);
    for (int i = 0; i < outputs; ++i)
        pf::io::AppendPin(this, m_outputs, 8, 2 * i + 1, pf::conn::Template);
}

// Per sample: lane 0 of every audio input into its ring, lane 0 of every
// output from its ring, at the ring position, which then moves on. The
// connector index names the variable, so the Midi connector, when there is
// one, shifts the numbers by one.
void CInstVstPlugin::BuildText()
{
    // With one Midi input and two audio inputs the list holds 3 entries, so firstIn is 3 - 2 = 1
    // and the code reads in1 and in2.
    const int firstIn = int(m_inputs.size()) - m_inputCount;
    const int firstOut = int(m_outputs.size()) - m_outputCount;
    const void* position = m_position.Get();
    CString text;
    bool ok = pf::FormatCodeAddress(text, "mov eax,%d;\r\n", position);
    // Turns the position into a byte offset within a ring: the mask wraps at 4096 samples and the
    // shift multiplies by the 4 bytes of a float. Position 4097 becomes sample 1, byte offset 4.
    // The mask keeps the offset in range even when no block run has reset the position.
    text += "mov eax,[eax];\r\nand eax,4095;\r\nshl eax,2;\r\n";
    for (int m = 0; ok && m < m_inputCount; ++m) {
        // eax holds the shared byte offset, so it is saved before the ring address is added and
        // restored for the next channel. Each fld is matched by an fstp, which leaves the FPU
        // stack level.
        text += "push eax;\r\n";
        ok = pf::FormatCodeAddress(text, "add eax,%d;\r\n", m_inputRings[size_t(m)]->Get());
        text.AppendFormat("fld in%d[0];\r\nfstp [eax];\r\npop eax;\r\n", firstIn + m);
    }
    for (int i = 0; ok && i < m_outputCount; ++i) {
        text += "push eax;\r\n";
        ok = pf::FormatCodeAddress(text, "add eax,%d;\r\n", m_outputRings[size_t(i)]->Get());
        text.AppendFormat("fld [eax];\r\nfstp out%d[0];\r\npop eax;\r\n", firstOut + i);
    }
    // eax still holds the byte offset here, so the cell's address is loaded again. The increment
    // comes after all copies, so every channel of one sample uses the same position.
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", position);
    text += "inc [eax];\r\n";
    // A refused address leaves the code out rather than writing anywhere.
    m_asmText = ok ? text : CString();
}

// Serves both the first showing and later ones. The dialog and the picture are made once and kept,
// while the image size is worked out again on each call that finds an open editor.
void CInstVstPlugin::ShowEditor()
{
    // Without a window layer (a render from the command line) there is
    // nothing to show the editor in.
    if (!m_pHost || !pf::ui::IsInitialised())
        return;
    if (!m_pEditor) {
        auto editor = std::make_unique<CDlgVstGui>();
        editor->m_pOwner = this;
        // If creation fails the local dialog is destroyed and m_pEditor stays null, so a later
        // click tries again.
        if (!editor->Create(kVstGuiDialogId))
            return;
        m_pEditor = std::move(editor);
    }
    m_pEditor->ShowWindow(SW_SHOW);
    // Only an open editor is worth a picture; without one (no display, or a
    // plug-in without an editor) the box keeps its caption and size.
    if (!m_pEditor->m_bEditorOpen)
        return;
    if (!m_pEditor->m_pSnapshot)
        m_pEditor->SnapshotEditor();
    if (CWnd* main = AfxGetMainWnd())
        main->SetFocus();
    // Keeps the editor's proportions at a fixed width of 10 squares: an editor of 400 by 200
    // pixels gives a height of 5. The width test also avoids a division by zero.
    if (m_pEditor->m_nWidth > 0) {
        m_imageWidth = 10.0f;
        m_imageHeight = 10.0f * float(m_pEditor->m_nHeight) / float(m_pEditor->m_nWidth);
    }
}

Gdiplus::Bitmap* CInstVstPlugin::EditorSnapshot() const
{
    // The dialog keeps ownership of the bitmap; callers may use it only while the dialog holds it.
    return m_pEditor && m_pEditor->m_bEditorOpen ? m_pEditor->m_pSnapshot.get() : nullptr;
}

// ===========================================================================
// Saved data
// ===========================================================================

void CInstVstPlugin::SaveData(CArchive& archive)
{
    // Without a host the bytes from the last load are written back unchanged, so a schematic saved
    // while its plug-in is absent keeps the state.
    const BYTE* bytes = m_pendingChunk.data();
    uint32_t size = uint32_t(m_pendingChunk.size());
    if (m_pHost) {
        void* chunk = nullptr;
        // The plug-in returns a pointer to its own memory, which is written out right away and not
        // freed here. A null pointer, or a length that is not positive or does not fit 32 bits, is
        // stored as size 0.
        const intptr_t length = m_pHost->Dispatch(kEffGetChunk, 0, 0, &chunk, 0.0f);
        const bool valid = chunk && length > 0 && length <= intptr_t(UINT32_MAX);
        bytes = valid ? static_cast<const BYTE*>(chunk) : nullptr;
        size = valid ? uint32_t(length) : 0;
    }
    archive << size;
    if (size > 0)
        archive.Write(bytes, size);
    archive << m_pluginName;
    // The counts include Midi connectors and are capped at 255 to fit one byte. They are used only
    // to draw placeholders when a later load fails.
    archive << BYTE(std::min<size_t>(m_inputs.size(), 255));
    archive << BYTE(std::min<size_t>(m_outputs.size(), 255));
}

// Reads in the order SaveData writes: size, bytes, name, input count, output count. All of it is
// read before any early return, so the archive stands at the next item whichever path is taken.
void CInstVstPlugin::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    uint32_t size = 0;
    archive >> size;
    std::vector<BYTE> chunk(archive.CheckCount(size, 1));
    if (size > 0)
        archive.Read(chunk.data(), size);
    CString name;
    BYTE inputs = 0, outputs = 0;
    archive >> name >> inputs >> outputs;
    if (m_pHost) {
        // A component keeps its plug-in: the stored state goes to it.
        if (size > 0)
            m_pHost->Dispatch(kEffSetChunk, 0, intptr_t(size), chunk.data(), 0.0f);
        return;
    }
    m_pendingChunk = std::move(chunk);
    m_pluginName = name;
    if (name.IsEmpty())
        return;
    if (LoadPlugin(name)) {
        // A schematic opens with its plug-in editors out of the way.
        if (m_pEditor)
            m_pEditor->ShowWindow(SW_HIDE);
        return;
    }
    // Only this path sets m_bLoadFailed. A plug-in that fails after being picked in the selection
    // dialog leaves the component free for another choice.
    m_boxCaption = name;
    m_bLoadFailed = true;
    // Placeholders are added only to a component without connectors, so they never pile up on
    // existing ones. Each count is cut to 32.
    if (m_inputs.empty() && m_outputs.empty())
        AddPlaceholders(std::min<int>(inputs, kMaxChannels), std::min<int>(outputs, kMaxChannels));
}

// ===========================================================================
// The block run and MIDI to the plug-in
// ===========================================================================

void CInstVstPlugin::L2R_MidiEvent(
    int /*stamp*/, int status, int /*channel*/, int data1, int data2, short /*index*/)
{
    // Adding an event and emptying the queue both happen under this mutex, so an event lands
    // wholly in one block or the next.
    MutexLock engine(pf::EngineMutex());
    if (m_pendingEvents >= kMaxEvents)
        return;
    VstMidiEvent& event = m_events[size_t(m_pendingEvents++)];
    // Slots are reused from block to block, so the old contents are cleared first and the fields
    // not set below are zero.
    event = VstMidiEvent{};
    event.type = kEventTypeMidi;
    event.byteSize = kMidiEventByteSize;
    event.midiData[0] = static_cast<unsigned char>(status);
    event.midiData[1] = static_cast<unsigned char>(data1);
    event.midiData[2] = static_cast<unsigned char>(data2);
}

// The plug-in was told blocks of 256 frames, so a longer block runs as
// chunks of at most that; the rings hold 4,096 frames, and a longer block
// (which the engine never renders in one piece) is cut there, never wrapped.
void CInstVstPlugin::OnAudioBlockInternal(int frames)
{
    if (!m_pHost)
        return;
    if (m_pendingEvents > 0) {
        m_eventBlock.eventCount = m_pendingEvents;
        m_eventBlock.reserved = 0;
        // Events go in before the audio is processed, so they apply to this block. The count is
        // reset only after the call, since the plug-in reads straight from m_events.
        m_pHost->Dispatch(kEffProcessEvents, 0, 0, &m_eventBlock, 0.0f);
        m_pendingEvents = 0;
    }
    // Tested after the MIDI hand-over, so a plug-in without outputs, or one whose rings are
    // missing, still gets its events and the queue still empties.
    if (m_outputCount == 0 || !m_bRingsReady)
        return;
    // A block of 600 frames runs as chunks of 256, 256 and 88 at offsets 0, 256 and 512. A
    // negative count runs nothing.
    const int total = std::clamp(frames, 0, kRingSize);
    for (int offset = 0; offset < total; offset += kChunkFrames)
        ProcessChunk(offset, std::min(kChunkFrames, total - offset));
    // Makes the generated code start the next block at ring index 0, the same place the chunk loop
    // starts reading.
    m_position.As<SPosition>()->position = 0;
}

void CInstVstPlugin::ProcessChunk(int offset, int frames)
{
    VstEffect* effect = m_pHost->GetEffect();
    // The offset counts floats, so with offset 256 every channel pointer names sample 256 of its
    // ring. The pointers are set again for each chunk.
    for (int m = 0; m < m_inputCount; ++m)
        m_chunkInputs[size_t(m)] = Ring(m_inputRings[size_t(m)]) + offset;
    for (int i = 0; i < m_outputCount; ++i)
        m_chunkOutputs[size_t(i)] = Ring(m_outputRings[size_t(i)]) + offset;
    // If the chosen function pointer is null the chunk is skipped and the output rings keep what
    // they held.
    ProcessProc process = (effect->flags & kFlagCanReplace) ? effect->processReplacing : effect->process;
    if (process)
        process(effect, m_chunkInputs.data(), m_chunkOutputs.data(), frames);
    // Advancing after each chunk gives a plug-in that asks for the time the start of the chunk
    // being processed, not of the whole block.
    m_pHost->GetTimeInfo().samplePosition += frames;
}

// ===========================================================================
// Pulls
// ===========================================================================

int CInstVstPlugin::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_displayUpdates.load(std::memory_order_relaxed);
}

bool CInstVstPlugin::R2L_GetVstCanDo(int /*stamp*/, CString capability, short /*index*/)
{
    return m_pHost && m_pHost->CanDo(capability);
}

CVstParamInfo* CInstVstPlugin::R2L_GetVstParamName(int /*stamp*/, int parameter, short /*index*/)
{
    // One record serves every pull, so its contents hold only until the next one.
    return pf::FillVstParamInfo(m_pHost.get(), parameter, &m_paramInfo);
}

void CInstVstPlugin::R2L_SetDataBase(int visitKey, CInstPtrArray* list, short /*index*/)
{
    // A visit that comes back through a loop or a second path stops here, which ends the recursion
    // and keeps the component from being listed twice.
    if (!TakeVisitStamp(visitKey))
        return;
    for (CInConnector* input : m_inputs)
        if (input->GetType() != pf::conn::Midi)
            input->VisitUpstream(visitKey, list);
    // Added after the inputs were visited, so components upstream come before this one in the
    // list. A null list still walks the graph.
    if (list)
        list->push_back(this);
}

// ===========================================================================
// What the plug-in sends
// ===========================================================================

void CInstVstPlugin::SendPluginMidi(int status, int channel, int data1, int data2)
{
    SOutgoing item;
    item.kind = SOutgoing::kMidi;
    item.a = int16_t(status);
    item.b = int16_t(channel);
    item.c = int16_t(data1);
    item.d = int16_t(data2);
    Send(item);
}

void CInstVstPlugin::OnUpdateDisplay()
{
    SOutgoing item;
    item.kind = SOutgoing::kDisplay;
    Send(item);
}

void CInstVstPlugin::OnPluginAutomate(int index, float value)
{
    SOutgoing item;
    item.kind = SOutgoing::kAutomate;
    // Clamped to the range of the 16-bit field rather than wrapped: an index of 40000 becomes
    // 32767, not a negative number.
    item.a = int16_t(std::clamp(index, -32768, 32767));
    item.value = value;
    Send(item);
}

void CInstVstPlugin::Send(const SOutgoing& item)
{
    // Other threads can afford to wait for the graph mutex. The audio thread cannot, so it takes
    // the queue path below without that lock.
    if (!pf::IsAudioThread()) {
        MutexLock graph(pf::GraphMutex());
        Deliver(item);
        return;
    }
    const uint32_t head = m_outgoingHead.load(std::memory_order_relaxed);
    // Head and tail run freely and are reduced only when indexing. Unsigned subtraction stays
    // right across the 32-bit wrap: head 3 and tail 0xFFFFFFFF give 4 waiting items. The acquire
    // pairs with the release in DrainOutgoing, so a slot is reused only after it was copied out.
    if (head - m_outgoingTail.load(std::memory_order_acquire) >= kOutgoingSize)
        return; // full: dropped until the GUI thread catches up
    m_outgoing[head % kOutgoingSize] = item;
    // The release store makes the item visible before the new head. Storing the head first would
    // let the GUI thread read a half-written slot.
    m_outgoingHead.store(head + 1, std::memory_order_release);
    if (!m_drainPosted.exchange(true, std::memory_order_acq_rel))
        PostDrain();
}

// One post per drain, not per item: the GUI thread takes everything that
// arrived meanwhile.
void CInstVstPlugin::PostDrain()
{
    // The lambda holds its own share of the flag, so the flag can still be read after the
    // component is gone; the component itself is touched only while it is true.
    pf::ui::PostToGuiThread([this, alive = m_alive] {
        if (*alive)
            DrainOutgoing();
    });
}

void CInstVstPlugin::DrainOutgoing()
{
    // Cleared before the queue is read, so an item arriving during the loop posts another drain.
    // Clearing it afterwards could leave an item waiting with no drain on its way.
    m_drainPosted.store(false, std::memory_order_release);
    MutexLock graph(pf::GraphMutex());
    uint32_t tail = m_outgoingTail.load(std::memory_order_relaxed);
    while (tail != m_outgoingHead.load(std::memory_order_acquire)) {
        // Copied out before the tail moves, because the audio thread may overwrite the slot as
        // soon as the new tail is visible.
        const SOutgoing item = m_outgoing[tail % kOutgoingSize];
        m_outgoingTail.store(++tail, std::memory_order_release);
        Deliver(item);
    }
}

void CInstVstPlugin::Deliver(const SOutgoing& item)
{
    switch (item.kind) {
    case SOutgoing::kMidi:
        // The stored channel counts from 0 and the graph gets it plus one, so channel 0 is sent as
        // 1.
        if (COutConnector* out = GetOutput(m_midiOutIndex))
            out->SendMidi(NextCallId(), item.a, item.b + 1, item.c, item.d);
        break;
    case SOutgoing::kDisplay:
        // Counted before the trigger goes out, so a component that answers it by pulling
        // R2L_GetInt sees the new number.
        m_displayUpdates.fetch_add(1, std::memory_order_relaxed);
        if (COutConnector* out = GetOutput(0))
            out->SendTrigger(NextCallId());
        break;
    case SOutgoing::kAutomate: {
        // All outputs share one stamp, so the whole change counts as a single call in the graph.
        const int stamp = NextCallId();
        for (COutConnector* out : m_outputs)
            out->SetVstParameter(stamp, item.a, item.value);
        break;
    }
    }
}

// ===========================================================================
// The box and the mouse
// ===========================================================================

void CInstVstPlugin::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    const size_t pins = std::max(m_inputs.size(), m_outputs.size());
    const float pinHeight = float(2 * pins + 2) * zoom + 1.0f;
    x = int((float(m_gridX) - 1.0f) * zoom);
    y = int(float(m_gridY) * zoom);
    width = int((m_imageWidth + 6.0f) * zoom);
    height = int(std::max((m_imageHeight + 3.0f) * zoom, pinHeight));
}

void CInstVstPlugin::Draw(
    Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/, const Gdiplus::RectF* /*clip*/)
{
    if (!graphics)
        return;
    DrawAt(graphics, float(m_gridX) * zoom, float(m_gridY) * zoom, zoom);
    if (!m_caption.IsEmpty())
        DrawLabelBox(graphics, kVstCaptionColour, m_caption, float(m_gridX) * zoom,
            (float(m_gridY) - 1.5f) * zoom, kTextSize * zoom, int(m_imageWidth * zoom));
}

void CInstVstPlugin::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // Written as a negated comparison so that a NaN zoom is rejected along with zero and negative
    // ones.
    if (!graphics || !(zoom > 0.0f))
        return;
    int boxX = 0, boxY = 0, width = 0, height = 0;
    // Only the size is used; the place comes from x and y, so the box can be drawn away from its
    // grid position.
    GetExtent(boxX, boxY, width, height, zoom);
    const float left = x - zoom;
    const Gdiplus::SolidBrush shadow{Gdiplus::Color(kVstShadowColour)};
    const Gdiplus::SolidBrush body{Gdiplus::Color(kVstBodyColour)};
    graphics->FillRectangle(
        &shadow, left + kShadowOffset * zoom, y + kShadowOffset * zoom, float(width), float(height));
    graphics->FillRectangle(&body, left, y, float(width), float(height));

    // The image area shows the editor's picture; without one the box
    // caption, cut with "..." until it fits.
    const Gdiplus::RectF area(x + 2.0f * zoom, y + 2.0f * zoom, m_imageWidth * zoom, m_imageHeight * zoom);
    if (Gdiplus::Bitmap* snapshot = EditorSnapshot()) {
        graphics->DrawImage(snapshot, area);
        DrawConnectors(graphics, zoom);
        return;
    }
    const Gdiplus::Font font("Arial", kTextSize * zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    const Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap);
    CString text = m_boxCaption;
    Gdiplus::RectF bounds;
    graphics->MeasureString(text, -1, &font, area, &format, &bounds);
    // Drops one more character from the original caption each round and measures again. It stops
    // at one character plus the dots even if that is still too wide, and an empty caption skips
    // the loop.
    for (int keep = text.GetLength() - 1; keep > 0 && bounds.Width > area.Width; --keep) {
        text = m_boxCaption.Left(keep) + "...";
        graphics->MeasureString(text, -1, &font, area, &format, &bounds);
    }
    const Gdiplus::SolidBrush white{Gdiplus::Color(kVstTextColour)};
    graphics->DrawString(text, -1, &font, area, &format, &white);
    DrawConnectors(graphics, zoom);
}

bool CInstVstPlugin::OnLButtonDblClk(float x, float y)
{
    // Coordinates are in grid squares from the component's position. With the starting size of 10
    // by 6 the area runs from 2 to 12 across and 2 to 8 down, edges included.
    return x >= 2.0f && x <= m_imageWidth + 2.0f && y >= 2.0f && y <= m_imageHeight + 2.0f;
}

void CInstVstPlugin::OnLButtonDown(CMouseEvent* event)
{
    if (!event || event->kind != 0 || IsHeldBack())
        return;
    // After a failed stored load a click only explains what is missing. The selection dialog is
    // not offered, so the stored name and state are not replaced by another plug-in's.
    if (m_bLoadFailed && !m_pHost) {
        const CString path = pf::FindPluginPath(m_pluginName);
        CString message;
        message.Format("Failed to load the VST plugin:\n %s\n\nCopy %s to the VST folder and restart PF.",
            path.GetString(), m_pluginName.GetString());
        AfxMessageBox(message);
        return;
    }
    m_bLoadFailed = false;
    if (!m_pHost) {
        CDlgVstSelect select(nullptr);
        if (select.DoModal() == IDOK && !select.m_strSelected.IsEmpty())
            LoadPlugin(select.m_strSelected);
        return;
    }
    ShowEditor();
    // Showing the editor may have taken the first picture or changed the image height, so the
    // schematic is drawn again.
    if (CSynthBase* root = GetRoot())
        root->Redraw(nullptr);
}
