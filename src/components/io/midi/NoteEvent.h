// Note Event (263): a trigger on input 4 sends a whole note on output 0, the
// note-on at once and the note-off the duration later.
//
// A send copies the channel, note, velocity and duration the component
// holds and draws both stamps at once, so later changes of the inputs do not
// touch a note already sent. The messages go out from one worker thread per
// component (role worker), which keeps them in a queue ordered by due time
// (equal times in the order queued) and waits on the program's clock
// (pf::CurrentClock, a manual clock in tests). A negative duration counts 0.
// At most kMaxPendingNotes notes wait for their note-off; a send beyond that
// is dropped, and reported once, as a later notice (MessageService::ShowLater)
// under the program's name.
//
// The worker sends each message holding the graph mutex, after checking
// under it that the component still lives (its liveness token). The
// destructor, which runs under the graph mutex, drops the token and wakes
// the worker, so a pending note never reaches a deleted connector. A thread
// cannot be joined while it may wait for a mutex its joiner holds, so the
// destructor leaves the worker with the retired workers, which
// JoinRetiredNoteWorkers joins outside the graph mutex (at shut-down and at
// the end of a test world); a retired worker found ended is joined when the
// next one retires.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "core/graph/InstBase.h"

// One note as sent: the values copied when it was sent, the output it goes
// out on and the stamps of its note-on and note-off (drawn at send time).
struct CNoteEventParams {
    int m_channel;
    int m_note;
    int m_velocity;
    int m_durationMs;
    COutConnector* m_pOutput;
    int m_noteOnStamp;
    int m_noteOffStamp;
};

class CNoteEventWorker;

// ---------------------------------------------------------------------------
class CInstNoteEvent : public CInstBase {
public:
    static constexpr int kMaxPendingNotes = 1024;

    CInstNoteEvent(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Drops the liveness token and retires the worker. [gui]
    ~CInstNoteEvent() override;

    // Reads the channel (1 while input 0 is unlinked), note, velocity and
    // duration. [gui]
    void OnAfterLoad() override;
    // Inputs 0-3 read their value again; input 4 sends a note. [any]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    // The values the next send copies. [any]
    int GetChannel() const { return m_channel; }
    int GetNote() const { return m_note; }
    int GetVelocity() const { return m_velocity; }
    int GetDurationMs() const { return m_durationMs; }

    // Notes whose note-off has not been sent. [any]
    int GetPendingNotes() const;
    // Waits until the worker has nothing due: its queue is empty, or it has
    // looked at the clock since the call began and found nothing due. The
    // graph mutex is released meanwhile, as the worker needs it to send.
    // False when the time-out passed first. [gui] (tests)
    bool WaitUntilIdle(std::chrono::milliseconds timeout);

private:
    // The input's value as an int with a new stamp (0 unlinked), the
    // channel 1 while input 0 is unlinked.
    void ReadInput(int input);
    void Send();

    // Fields read at load and refreshed by triggers on inputs 0-3.
    int m_channel = 1;
    int m_note = 64;
    int m_velocity = 127;
    int m_durationMs = 500;
    // Started at the first send.
    std::shared_ptr<CNoteEventWorker> m_pWorker;
    bool m_reportedFull = false;
    bool m_reportedThread = false;
};

namespace pf::io {

// Joins every retired Note Event worker. Not with the graph mutex held,
// which a retired worker may still be waiting for. [gui]
void JoinRetiredNoteWorkers();
// Note Event worker threads started and not yet joined. [any]
size_t NoteWorkerThreadCount();

} // namespace pf::io
