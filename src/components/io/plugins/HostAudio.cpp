/*
 * Connects the graph to a plug-in host's audio. The VST input generates code around the fixed
 * addresses of its ring and index, so the storage must exist before the code text is put together.
 * VST input and Mono Out keep themselves in the engine's lists, joining before the base relinks
 * and leaving after it unlinks. Delay Compensation touches no list and just publishes a number and
 * a flag through atomics.
 */
#include "components/io/plugins/HostAudio.h"

#include <new>

#include "core/graph/InConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "engine/Synth.h"

// ===========================================================================
// CInstVstInput
// ===========================================================================

CInstVstInput::CInstVstInput(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                             BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_block(root ? std::make_unique<pf::EngineLowBlock>(sizeof(Ring), false, root) : nullptr)
{
    // The low block comes zero-filled: every entry 0.0, the index 0.
    m_ring = m_block && m_block->Get() ? new (m_block->Get()) Ring : nullptr;
    if (m_ring) {
        // Placement new without parentheses does not clear the entries; the index gets its start
        // value here and does not depend on std::atomic's default constructor.
        m_ring->index.store(0, std::memory_order_relaxed);
        CString index;
        CString ring;
        // If either address cannot be formatted, no code is built here, yet the ring stays and the
        // component still registers below.
        if (pf::FormatCodeAddress(index, "mov eax,%d;\r\n", &m_ring->index)
            && pf::FormatCodeAddress(ring, "add eax,%d;\r\n", m_ring->entries)) {
            // Index 8195 gives 8195 & 8191 = 3, then 3 << 2 = 12 bytes, so entries[3] goes to lane
            // 0. The mask is kRingEntries - 1 and works because that is a power of two; change
            // both together. The pop balances the push, its value being overwritten at once. When
            // the 32-bit index wraps to 0 the ring position runs on unbroken, as 2^32 is a
            // multiple of 8192.
            m_asmText = index + "mov eax,[eax];\r\nand eax,8191;\r\nshl eax,2;\r\npush eax;\r\n" + ring
                + "fld [eax];\r\nfstp out0[0];\r\npop eax;\r\n" + index + "inc [eax];\r\n";
            BuildCode();
        }
    }
    if (CSynth* engine = Engine())
        engine->AddVstInput(this);
}

CInstVstInput::~CInstVstInput()
{
    // Done in the body, before m_block is destroyed, so the engine's list does not hold an input
    // whose ring is gone. It may follow an UnlinkAll that already removed the component.
    if (CSynth* engine = Engine())
        engine->RemoveVstInput(this);
}

void CInstVstInput::UnlinkAll()
{
    CInstDynBase2::UnlinkAll();
    if (CSynth* engine = Engine())
        engine->RemoveVstInput(this);
}

void CInstVstInput::RelinkAll()
{
    if (CSynth* engine = Engine())
        engine->AddVstInput(this);
    CInstDynBase2::RelinkAll();
}

float* CInstVstInput::GetRing() const
{
    return m_ring ? m_ring->entries : nullptr;
}

std::atomic<uint32_t>* CInstVstInput::GetRingIndex() const
{
    return m_ring ? &m_ring->index : nullptr;
}

CSynth* CInstVstInput::Engine()
{
    // Gives null for a null root as well as for a root that is not a CSynth, so callers test the
    // result.
    return dynamic_cast<CSynth*>(GetRoot());
}

CString CInstVstInput::GetTypeName()
{
    return "VST input";
}

CString CInstVstInput::GetHelpText()
{
    return "receives a mono signal from the host when Patchforge is running as a VST plugin";
}

// ===========================================================================
// CInstMonoOut
// ===========================================================================

CInstMonoOut::CInstMonoOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                           BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
    if (CSynth* engine = Engine())
        engine->AddMonoOut(this);
}

CInstMonoOut::~CInstMonoOut()
{
    if (CSynth* engine = Engine())
        engine->RemoveMonoOut(this);
}

void CInstMonoOut::UnlinkAll()
{
    CInstBase::UnlinkAll();
    if (CSynth* engine = Engine())
        engine->RemoveMonoOut(this);
}

void CInstMonoOut::RelinkAll()
{
    if (CSynth* engine = Engine())
        engine->AddMonoOut(this);
    CInstBase::RelinkAll();
}

void CInstMonoOut::L2R_ReLink(int stamp, short /*index*/)
{
    if (CSynth* engine = Engine())
        engine->CompileTapSection(stamp);
}

void CInstMonoOut::L2R_LinkChanged(int /*stamp*/, short /*index*/)
{
    // The incoming stamp is set aside for a fresh call id, which makes the type request a call of
    // its own.
    if (CInConnector* input = GetInput(0))
        input->SetInOutType(NextCallId(), pf::conn::Mono);
}

bool CInstMonoOut::L2R_AmIRunning(int /*stamp*/, short /*index*/)
{
    // Unconditional, so it holds outside an engine too.
    return true;
}

CSynth* CInstMonoOut::Engine()
{
    return dynamic_cast<CSynth*>(GetRoot());
}

CString CInstMonoOut::GetTypeName()
{
    return "Mono Out";
}

CString CInstMonoOut::GetHelpText()
{
    return "Sends a mono signal to the host when Patchforge is running as a VST plugin";
}

// ===========================================================================
// CInstDelayCompensation
// ===========================================================================

CInstDelayCompensation::CInstDelayCompensation(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                               BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

void CInstDelayCompensation::L2R_TriggerId(int stamp, short /*index*/)
{
    CInConnector* input = GetInput(0);
    // The delay is stored before the flag. A reader that sees the flag through IsChanged then
    // reads this delay or a newer one; in the other order it could clear the flag and pass on the
    // old value.
    m_delay.store(input ? input->GetInt(stamp) : 0, std::memory_order_release);
    m_changed.store(true, std::memory_order_release);
}

CString CInstDelayCompensation::GetTypeName()
{
    return "Delay Compensation";
}

CString CInstDelayCompensation::GetHelpText()
{
    return "Allows you to send delay compensation to a host in an exported plugin. In line with the VST SDK, the "
           "delay time is expressed as a number of samples.\nYou should only use this component once per plugin";
}
