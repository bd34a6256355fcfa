/*
 * Registers components in single pointer places on the root and carries MIDI between graph and
 * host. XMIDI In sends what it is given out of output 0, XMIDI Out passes graph messages to the
 * engine, and the channel outputs do no more than take and leave their place. Taking a place
 * overwrites its holder without a check, so leaving mostly compares the place with this first; the
 * XMIDI In's unlink relies on there being one per engine.
 */
#include "components/io/plugins/HostMidi.h"

#include <mutex>

#include "core/graph/OutConnector.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

// ===========================================================================
// CInstXMidiIn
// ===========================================================================

CInstXMidiIn::CInstXMidiIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                           BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
    if (root)
        root->m_pXMidiIn = this;
}

CInstXMidiIn::~CInstXMidiIn()
{
    // The place may have changed hands: if this component was unlinked and another XMIDI In
    // registered since, destroying this one must leave the newcomer in place.
    if (GetRoot() && GetRoot()->m_pXMidiIn == this)
        GetRoot()->m_pXMidiIn = nullptr;
}

void CInstXMidiIn::UnlinkAll()
{
    CInstBase::UnlinkAll();
    // One XMIDI In per engine: whatever the place holds is this component.
    if (GetRoot())
        GetRoot()->m_pXMidiIn = nullptr;
}

void CInstXMidiIn::RelinkAll()
{
    CInstBase::RelinkAll();
    if (GetRoot())
        GetRoot()->m_pXMidiIn = this;
}

void CInstXMidiIn::SendMidiMessage(int stamp, int status, int channel, int data1, int data2)
{
    pf::CheckGraphWalk();
    // Without an output 0 the message is dropped.
    if (COutConnector* output = GetOutput(0))
        output->SendMidi(stamp, status, channel, data1, data2);
}

CString CInstXMidiIn::GetTypeName()
{
    return "XMIDI In";
}

CString CInstXMidiIn::GetHelpText()
{
    return "Gets MIDI messages from an external MIDI controller. At the moment external MIDI input is only taken "
           "from your PC keyboard";
}

// ===========================================================================
// CInstXMidiOut
// ===========================================================================

CInstXMidiOut::CInstXMidiOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                             BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

void CInstXMidiOut::L2R_MidiEvent(int /*stamp*/, int status, int channel, int data1, int data2, short /*index*/)
{
    // The stamp is left out because the message leaves the graph here. Under a root that is not a
    // CSynth the message goes nowhere.
    if (auto* engine = dynamic_cast<CSynth*>(GetRoot()))
        engine->HostSendMidi(status, channel, data1, data2);
}

CString CInstXMidiOut::GetTypeName()
{
    return "XMIDI Out";
}

CString CInstXMidiOut::GetHelpText()
{
    return "Sends midi messages to the host when running as a plugin";
}

// ===========================================================================
// CInstXChannelOut
// ===========================================================================

CInstXChannelOut::CInstXChannelOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                   BYTE gridX, BYTE gridY, Side side)
    : CInstBase(root, parent, symbol, gridX, gridY), m_side(side)
{
    // Join reads m_side through Place, so this call depends on the initialiser list having set it.
    Join();
}

CInstXChannelOut::~CInstXChannelOut()
{
    Leave();
}

CInstBase** CInstXChannelOut::Place()
{
    CSynthBase* root = GetRoot();
    if (!root)
        return nullptr;
    // Returns the address of the root's pointer, not its value, so Join and Leave write through
    // one choice of side.
    return m_side == Side::kLeft ? &root->m_pXLeftOut : &root->m_pXRightOut;
}

void CInstXChannelOut::Join()
{
    if (CInstBase** place = Place())
        *place = this;
}

void CInstXChannelOut::Leave()
{
    CInstBase** place = Place();
    if (!place)
        return;
    // Held over both the comparison and the write, so the place cannot change between them for
    // others who take this mutex.
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    // Makes leaving repeatable: the destructor after an UnlinkAll finds null or another component
    // and changes nothing.
    if (*place == this)
        *place = nullptr;
}

void CInstXChannelOut::UnlinkAll()
{
    CInstBase::UnlinkAll();
    Leave();
}

void CInstXChannelOut::RelinkAll()
{
    CInstBase::RelinkAll();
    Join();
}

CString CInstXChannelOut::GetTypeName()
{
    return m_side == Side::kLeft ? "XLeft Out" : "XRight Out";
}

CString CInstXChannelOut::GetHelpText()
{
    return m_side == Side::kLeft ? "Sends a mono signal to your soundcard's left audio channel"
                                 : "Sends a mono signal to your soundcard's right audio channel";
}
