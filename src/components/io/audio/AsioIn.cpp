/*
 * Feeds ASIO input into the schematic's stream code. ProcessBlock copies each host block into the
 * shared Buffers, and assembly text made by BuildCode, with the buffer addresses written into it,
 * moves one sample per channel to the outputs on each run. The R2L methods place that code in the
 * stream: offsets must be allocated before code is emitted or variables are initialised. Selecting
 * a device starts the driver, fits the outputs to its channels and rebuilds the code.
 */
#include "components/io/audio/AsioIn.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "codegen/stream/StreamBase.h"
#include "components/io/audio/AudioDevices.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SoundProcessBase.h"
#include "platform/lowmem/CodeSink.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

bool BeginsWith(const CString& name, const char* prefix)
{
    return name.std().rfind(prefix, 0) == 0;
}

// Variables are bound by name, so this must give the same names as the text in BuildCode.
CString OutputName(size_t index)
{
    CString name;
    name.Format("out%d", int(index));
    return name;
}

} // namespace

CInstASIOSoundIn::CInstASIOSoundIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                   BYTE gridY)
    : CInstAsioSelectorBase(root, parent, symbol, gridX, gridY, true), m_block(sizeof(Buffers), false, root)
{
    // The block is raw memory, so Buffers is constructed in place; BuildCode repeats the null test
    // and produces no code when it fails.
    if (Buffers* buffers = m_block.As<Buffers>())
        new (buffers) Buffers;
    BuildCode(2);
    JoinEngineAtConstruction();
}

CInstASIOSoundIn::~CInstASIOSoundIn()
{
    if (m_pEngine) {
        // The engine's pointer to this object is cleared under the engine mutex, so a thread
        // holding that mutex does not lose the component while using it.
        MutexLock engine(pf::EngineMutex());
        Unregister();
    }
    for (COutConnector* spare : m_spareOutputs)
        delete spare;
}

// The engine has one slot, so registering replaces whichever component was there. m_pEngine must
// be set.
void CInstASIOSoundIn::Register()
{
    m_pEngine->m_pAsioIn = this;
}

void CInstASIOSoundIn::Unregister()
{
    // A component that was replaced in the slot must not clear its successor's entry.
    if (IsRegistered())
        m_pEngine->m_pAsioIn = nullptr;
}

bool CInstASIOSoundIn::IsRegistered()
{
    return m_pEngine && m_pEngine->m_pAsioIn == this;
}

CAudioDeviceBase* CInstASIOSoundIn::Partner()
{
    return m_pEngine ? m_pEngine->m_pAsioOut : nullptr;
}

// ===========================================================================
// The code
// ===========================================================================

void CInstASIOSoundIn::BuildCode(int channels)
{
    Buffers* buffers = m_block.As<Buffers>();
    // The old code goes first, so each early return leaves the component without any. Clearing
    // m_bAllocated holds new code back until R2L_AllocateOffsets has bound its variables.
    m_codeText.Empty();
    m_pCode.reset();
    m_bAllocated = false;
    if (!buffers)
        return;
    const void* read = &buffers->readIndex;
    const void* frames = &buffers->blockFrames;
    CString text;
    // Every address goes through the checked formatter; a refused one
    // leaves the text (and with it the code) out.
    bool ok = pf::FormatCodeAddress(text, "mov eax,%d;\r\n", read);
    // The read index times 4 is the byte offset of a float, kept from channel to channel by push
    // and pop: at index 3, channel 1 loads the float 12 bytes into its buffer and stores it in
    // out1.
    text += "mov eax,[eax];\r\nshl eax,2;\r\n";
    for (int i = 0; ok && i < std::min(channels, kMaxChannels); ++i) {
        text += "push eax;\r\n";
        ok = pf::FormatCodeAddress(text, "add eax,%d;\r\n", buffers->channels[i]);
        text += "fld [eax];\r\n";
        text.AppendFormat("fstp out%d[0];\r\n", i);
        text += "pop eax;\r\n";
    }
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", read);
    text += "inc [eax];\r\n";
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", frames);
    // The incremented index is compared with the block length: with 64 frames, 63 becomes 64 and
    // returns to 0. An index left beyond a shorter new block wraps too. Both paths reach end,
    // where ebx is restored.
    text += "push ebx;\r\nmov ebx,[eax];\r\n";
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", read);
    text += "mov eax,[eax];\r\ncmp eax,ebx;\r\njl end;";
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", read);
    text += "mov [eax],0;\r\nend:pop ebx;\r\n";
    if (!ok)
        return;
    m_codeText = text;
    if (GetRoot())
        m_pCode = pf::AssembleStreamText(m_codeText, 0, this);
}

void CInstASIOSoundIn::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    // A repeated call in the same pass must not advance the shared offset again.
    if (passStamp == m_allocationStamp)
        return;
    m_allocationStamp = passStamp;
    m_outOffsets.clear();
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        if (m_pCode)
            m_pCode->BindVar(OutputName(i), offset);
        m_outOffsets.push_back(offset);
        // Each output takes 16 bytes, one float for each of four lanes: starting from 64, two
        // outputs get 64 and 80, and the next variable goes to 96.
        offset += 16;
    }
    if (!m_pCode)
        return;
    for (const auto& var : m_pCode->m_vars) {
        if (BeginsWith(var->m_name, "in") || BeginsWith(var->m_name, "out"))
            continue;
        m_pCode->BindVar(var->m_name, offset);
        offset += var->GetDataSize();
    }
    m_bAllocated = true;
}

void CInstASIOSoundIn::R2L_Compile(int passStamp, BYTE* /*dataBase*/, int stage, pf::CodeSink& code,
                                   short /*index*/)
{
    // The range test comes first because stage indexes the stamps. Each stage has its own stamp,
    // so repeated calls in a pass emit it once.
    if (stage < 0 || stage > 3 || passStamp == m_stageStamps[stage])
        return;
    m_stageStamps[stage] = passStamp;
    // Unbound output variables would write the zero slot every input reads.
    if (!m_pCode || !m_bAllocated || stage == 0)
        return;
    code.PutBytes(m_pCode->StageCode(stage), size_t(m_pCode->StageSize(stage)));
}

void CInstASIOSoundIn::R2L_InitData(int passStamp, CInitDataContext* context, short /*index*/)
{
    if (passStamp == m_dataInitStamp)
        return;
    m_dataInitStamp = passStamp;
    if (auto* stream = dynamic_cast<CStreamInitContext*>(context); stream && m_pCode && !m_bAllocated)
        stream->m_bNeedsAllocation = true;
}

void CInstASIOSoundIn::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    if (passStamp == m_voiceInitStamp)
        return;
    m_voiceInitStamp = passStamp;
    BYTE* block = process ? process->GetDataBlock() : nullptr;
    if (!block || !m_pCode || !m_bAllocated || lane < 0 || lane > 3)
        return;
    // Lane 2 of a variable at offset 96 is initialised at 104. Variables below kZeroSlotEnd are
    // passed over, so the shared zero slot is not written.
    for (const auto& var : m_pCode->m_vars)
        if (!BeginsWith(var->m_name, "in") && var->m_offset >= pf::kZeroSlotEnd)
            var->InitData(block + var->m_offset + 4 * lane);
}

int CInstASIOSoundIn::R2L_GetOffset(short index)
{
    if (index < 0 || size_t(index) >= m_outOffsets.size()) {
        ReportMessage("CInstASIOSoundIn::R2L_GetOffset> error: outIndex>=m_outOffsets.GetSize()");
        return 0;
    }
    return m_outOffsets[size_t(index)];
}

void CInstASIOSoundIn::ProcessBlock(float** inputs, float** /*outputs*/, int inputCount, int /*outputCount*/,
                                    int frames, int /*position*/)
{
    Buffers* buffers = m_block.As<Buffers>();
    if (!buffers || frames <= 0)
        return;
    // A longer block is cut to the buffer size, because the generated code reads up to
    // blockFrames.
    frames = std::min(frames, kMaxFrames);
    buffers->blockFrames = frames;
    const int channels = inputs ? std::clamp(inputCount, 0, kMaxChannels) : 0;
    for (int c = 0; c < channels; ++c)
        if (inputs[c])
            std::memcpy(buffers->channels[c], inputs[c], sizeof(float) * size_t(frames));
}

// ===========================================================================
// Device handling
// ===========================================================================

void CInstASIOSoundIn::AdaptOutputs()
{
    CAsioHostBase& host = GetAsioHost();
    const int channels = CSynth::GetAudioState() == CSynth::kAudioAsio ? host.GetAsioInputCount() : 0;
    pf::AdaptOutputs({m_outputs, m_spareOutputs,
                      [this](int index) { return new COutConnector(this, int(m_width), 2 * index + 3); }},
                     std::min(channels, pf::kMaxAsioChannels),
                     [&host](int channel) { return host.GetAsioInputName(channel); });
    // Adding the 2 that SetWidth takes off keeps the width; the call numbers the outputs and
    // places their pins. BuildCode follows because it needs the new output count.
    SetWidth(m_width + 2.0f, m_secondSize);
    BuildCode(GetOutputCount());
}

void CInstASIOSoundIn::LoadData(CArchive& archive, WORD fileVersion)
{
    CInstAsioSelectorBase::LoadData(archive, fileVersion);
    int32_t count = 0;
    archive >> count;
    pf::GrowOutputs({m_outputs, m_spareOutputs,
                     [this](int index) { return new COutConnector(this, int(m_width), 2 * index + 3); }},
                    count);
    BuildCode(GetOutputCount());
}

void CInstASIOSoundIn::SaveData(CArchive& archive)
{
    CInstAsioSelectorBase::SaveData(archive);
    archive << int32_t(m_outputs.size());
}

void CInstASIOSoundIn::OnAfterLoad()
{
    // Without a selection the outputs restored by LoadData stay as they are.
    if (GetSelectedCount() > 0)
        AdaptOutputs();
}

void CInstASIOSoundIn::OnOutLinkChanged(short /*outIndex*/)
{
    if (GetSelectedCount() > 0)
        AdaptOutputs();
}

CString CInstASIOSoundIn::GetTypeName()
{
    return "ASIO In";
}

CString CInstASIOSoundIn::GetHelpText()
{
    return "Allows you to use input data from any ASIO device connected to your PC";
}

void CInstASIOSoundIn::UnlinkAll()
{
    if (LeaveEngine())
        m_pEngine->ApplyDriverSampleRate();
    CInstAsioSelectorBase::UnlinkAll();
}

void CInstASIOSoundIn::RelinkAll()
{
    CInstAsioSelectorBase::RelinkAll();
    if (!m_pEngine)
        return;
    JoinEngine();
    m_pEngine->ApplyDriverSampleRate();
}

int CInstASIOSoundIn::SelectItem(int index)
{
    if (!m_pEngine || index < 0 || index >= GetItemCount())
        return index;
    CInstAsioSelectorBase::SelectItem(index);
    // The order matters: AdaptOutputs reads the channel count once ASIO is running and rebuilds
    // the code, which Compile then has to bring into the stream.
    m_pEngine->StartAsio(true);
    AdaptOutputs();
    m_pEngine->Compile(true);
    m_pEngine->ApplyDriverSampleRate();
    return index;
}

void CInstASIOSoundIn::DeselectItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    // The device is stopped while the index still counts as selected; once the base call below has
    // cleared it, this test would fail.
    if (m_pEngine && index == CInstSelectorBase::GetSelectedIndex()) {
        m_pEngine->StopAsio(true);
        m_pEngine->ApplyDriverSampleRate();
    }
    CInstAsioSelectorBase::DeselectItem(index);
}

void CInstASIOSoundIn::ClearAudioDeviceSelection()
{
    pf::ClearDeviceSelection(*this, m_pEngine);
}

void CInstASIOSoundIn::SelectDriver(int driverIndex)
{
    // Goes through SetItemSelected instead of SelectItem, so this method neither starts the driver
    // nor compiles.
    SetItemSelected(driverIndex);
    AdaptOutputs();
    if (m_pEngine && m_pEngine->GetShownModule() == GetParent())
        InvalidateSymbol();
}
