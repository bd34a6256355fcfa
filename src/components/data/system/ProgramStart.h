// Shell Execute starts a program and tells when it has ended; Web URL hands
// an address to the desktop's opener. Neither goes through a command
// interpreter: what the inputs say is only ever a program name, its
// arguments, or one address, never shell syntax. Neither acts while the engine holds its schematic back (CInstBase::IsHeldBack).
#pragma once

#include "components/data/LivenessToken.h"
#include "components/data/arithmetic/OperatorBase.h"
#include "core/graph/SystemReach.h"

// ===========================================================================
// CInstShellExecute: a trigger on input 2 starts input 0's program with
// input 1's arguments (split as a Windows command line) and, once the
// program has ended, sends Done out of output 0 on the GUI thread.
//
// A worker thread reads and discards the program's output and reaps it,
// then posts Done with the component's liveness watch: a component deleted
// meanwhile gets nothing, the program is still reaped. Each trigger starts
// its own program and gets its own Done; Done comes also when nothing
// started (a missing program, a command line over kMaxCommandLine).
// ===========================================================================
class CInstShellExecute : public CInstOperatorBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // The longest command line (path, one blank, arguments) that is started.
    static constexpr size_t kMaxCommandLine = 1023;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [gui]

private:
    // Done with a new stamp while the watch says the component lives. [gui]
    static void SendDone(CInstShellExecute* inst, const pf::data::LivenessToken::Watch& watch);

    pf::data::LivenessToken m_liveness;
};

// ===========================================================================
// CInstWebUrl: a trigger on input 1 opens input 0's address (pf::OpenAddress
// decides what may be opened). No output, no report of a refusal.
// ===========================================================================
class CInstWebUrl : public CInstOperatorBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    using CInstOperatorBase::CInstOperatorBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [gui]
};
