/*
 * Queues incoming MIDI events under a mutex and, on trigger inputs, sends or drops the whole
 * queue; connectors are called with the mutex released.
 */
#include "components/io/midi/MidiBuffer.h"

namespace {

constexpr short kFlushInput = 1;
constexpr short kClearInput = 2;

int As16Bit(int value)
{
    // Keeps the low 16 bits, sign-extended: 40000 becomes -25536 and 65536 becomes 0.
    return short(value);
}

} // namespace

CInstMidiBuffer::CInstMidiBuffer(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

void CInstMidiBuffer::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == kFlushInput)
        Flush();
    else if (index == kClearInput)
        Clear();
}

void CInstMidiBuffer::L2R_MidiEvent(
    int /*stamp*/, int status, int channel, int data1, int data2, short /*index*/)
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    if (m_events.size() < kMaxEvents)
        m_events.push_back({As16Bit(status), As16Bit(channel), As16Bit(data1), As16Bit(data2)});
}

void CInstMidiBuffer::Flush()
{
    std::vector<CMidiRecord> events;
    {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        // The swap leaves an empty list behind. Sending must stay outside this scope: std::mutex
        // is not recursive, so an event looping back into L2R_MidiEvent on this thread would lock
        // it twice.
        events.swap(m_events);
    }
    if (COutConnector* output = GetOutput(0))
        for (const CMidiRecord& event : events)
            output->SendMidi(NextCallId(), event.status, event.channel, event.data1, event.data2);
    // The done trigger follows even when the list was empty.
    if (COutConnector* done = GetOutput(1))
        done->SendTrigger(NextCallId());
}

void CInstMidiBuffer::Clear()
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_events.clear();
    // clear() alone keeps the capacity, which a full list makes 65536 records of four ints.
    m_events.shrink_to_fit();
}

size_t CInstMidiBuffer::GetEventCount()
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    return m_events.size();
}

CString CInstMidiBuffer::GetTypeName()
{
    return "Midi Buffer";
}

CString CInstMidiBuffer::GetHelpText()
{
    return "Collects Midi events to be sent together when a flush trigger is received";
}
