// Midi Buffer (339): keeps the messages reaching input 0 and sends them
// together, in arrival order, on a trigger of input 1 (flush), followed by a
// trigger of output 1 (done); a trigger of input 2 (clear) forgets them.
//
// At most kMaxEvents messages are kept; later ones are dropped until a
// flush or clear, so a buffer that is never flushed stays bounded. A flush
// takes the list out under the component's lock and sends without it: a
// link from output 0 back to input 0 then fills the next list instead of
// changing the one being sent, and messages that arrive during a flush wait
// for the next one.
//
// Threads: messages arrive from the MIDI input thread (or the GUI thread for
// the computer keyboard), triggers from the thread that sends them; all hold
// the graph mutex, and the list has a lock of its own besides.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "core/graph/InstBase.h"

class CInstMidiBuffer : public CInstBase {
public:
    static constexpr size_t kMaxEvents = 65536;

    CInstMidiBuffer(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_TriggerId(int stamp, short index) override; // [any]
    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    CString GetTypeName() override;                                                      // [any]
    CString GetHelpText() override;                                                      // [any]

    // Messages kept for the next flush. [any]
    size_t GetEventCount();

private:
    // A kept message, each value taken as the 16-bit value a message holds.
    struct CMidiRecord {
        int status;
        int channel;
        int data1;
        int data2;
    };

    void Flush();
    void Clear();

    std::mutex m_eventsMutex;
    std::vector<CMidiRecord> m_events; // in arrival order
};
