// CLoadProgress: the progress and cancellation of one pass that reads or
// writes the schematic (an export's save, a load).
//
// While it lives the object is the engine root's registered progress. Every
// module and component record reader and writer of that engine steps it
// first (pf::StepOrCancelled) and returns at once once it is cancelled; the
// content reader and writer stop after the component record in progress, so
// a cancelled pass ends at a record boundary. Without a registered pass the
// steps and the cancellation checks do nothing.
//
// A step hands the window messages that wait to the message pump of the
// engine's services (EngineServices.h), so that the Cancel button of the
// pass's progress dialog can be pressed during a long pass. Everything here
// runs on the GUI thread.
#pragma once

#include "core/graph/EngineServices.h"
#include "core/graph/SynthBase.h"

class CLoadProgress;

// The progress bar of a pass's dialog, as the window layer gives it.
class CProgressBarBase {
public:
    virtual ~CProgressBarBase() = default;
    virtual void SetRange(int lower, int upper) = 0; // [gui]
    virtual void SetPos(int position) = 0;           // [gui]
};

namespace pf {

// Installs the program's pump (EngineServices.h); null dispatches nothing
// (headless). [gui]
void SetProgressMessagePump(ProgressMessagePump pump);

// One step of the pass registered with `root`, taken by a record reader or
// writer before it reads or writes anything: true, and no step, when that
// pass has been cancelled; otherwise one step and false. False without a
// root or a registered pass. [gui]
bool StepOrCancelled(CSynthBase* root);
// Whether the pass registered with `root` has been cancelled; false without
// one. [gui]
bool IsPassCancelled(CSynthBase* root);

} // namespace pf

class CLoadProgress : public CLoadProgressBase {
public:
    // A total of 0 or less is replaced by the number of modules and
    // components of root's whole schematic, those inside built-in modules
    // included. The object registers itself with the root (none without a
    // root) in place of the pass registered before, if any. [gui]
    CLoadProgress(CSynthBase* root, int total);
    // Puts the pass registered before back, when this one is still the
    // registered one. [gui]
    ~CLoadProgress() override;
    CLoadProgress(const CLoadProgress&) = delete;
    CLoadProgress& operator=(const CLoadProgress&) = delete;

    // Sets the bar's range to 0 .. total and its position to 0; null
    // detaches. [gui]
    void AttachProgressBar(CProgressBarBase* bar);
    // With an interval n above 0 the bar moves only on positions that are a
    // multiple of n, and on every step of the last n; 0 moves it on every
    // step. [gui]
    void SetUpdateInterval(int interval) { m_interval = interval; }

    // position := min(position + 1, total); the pump handles the messages
    // that wait; then the bar moves (see SetUpdateInterval). [gui]
    void Step() override;
    // position := total, and the bar moves there. [gui]
    void Complete();
    // From now on every record reader and writer of the pass returns at
    // once. [gui]
    void Cancel() { m_cancelled = 1; }

    int GetPosition() const { return m_position; }
    int GetTotal() const { return m_total; }
    int GetUpdateInterval() const { return m_interval; }
    bool IsCancelled() const { return m_cancelled != 0; }
    CSynthBase* GetRoot() const { return m_pRoot; }
    CProgressBarBase* GetProgressBar() const { return m_pBar; }

private:
    void MoveBar();

    int m_position = 0;
    int m_total;
    int m_interval = 0;
    CSynthBase* m_pRoot;
    CProgressBarBase* m_pBar = nullptr;
    CLoadProgressBase* m_pPrevious = nullptr;
};
