// CInstTimer, the base of every component that acts on wall-clock time, and
// its two plain users: the Timer (327), which sends a trigger each time its
// duration elapses between Start and Stop, and the Slide (328), which moves
// a float toward a target by a fixed step on a timer.
//
// A running timer is a thread timer of the window layer (SetTimer without a
// window), and timers belong to the GUI thread: every expiry runs there,
// through the static TimerProc, one at a time. A start or stop that arrives
// on another thread (a Trigger Thread's worker, MIDI input) is posted to the
// GUI thread in call order, with a watch on the component's liveness token,
// so such a timer fires too; its first expiry comes one period after the
// posted start runs.
//
// Threads and locks: the component's fields and the running-timer registry
// are read and written only under the graph mutex. TimerProc takes it (the
// window layer's timer dispatch holds it already; the lock is recursive), so
// an expiry never walks the graph without it.
#pragma once

#include <list>

#include "components/data/DataComponents.h"
#include "components/data/LivenessToken.h"
#include "platform/window/WinTypes.h"

// ===========================================================================
// CInstTimer
// ===========================================================================
class CInstTimer : public CInstNamedByTable<CInstBase> {
public:
    CInstTimer(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Stops the timer as StopTimer does, without the virtual call. [gui]
    ~CInstTimer() override;

    // ----- Overrides of the component interface
    // slot 91: the Timer's pins: 0 duration changed, 1 Start, 2 Stop. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 113: StopTimer, then the base. A timer stopped here stays stopped
    // after RelinkAll. [gui]
    void UnlinkAll() override;
    // slot 138: linking an input sends no trigger. [gui]
    bool TriggerOnNewLink(short inIndex) override;
    // slot 147: a module collects it when it is detached or re-attached. [gui]
    bool IsTimerLike() override;

    // ----- Appended after the 215 slots, in this order
    // When active: the system timer killed, active cleared, the component
    // out of the registry, timer id 0. Run wanted stays. [any]
    virtual void StopTimer();
    // One expiry, called by TimerProc. The Timer sends a trigger with a new
    // stamp; an inactive one reports instead. [gui]
    virtual void OnTimer();

    // Nothing while active or for ms <= 0. Otherwise the component joins the
    // registry, active and run wanted are set and a periodic system timer of
    // ms starts (posted to the GUI thread from any other thread). [any]
    void StartTimer(int ms);

    // The callback of every component's system timer: the first registered
    // component holding the id gets OnTimer; for an id that none holds,
    // "Error: Timer Not Found" and the system timer is killed. Takes the
    // graph mutex. [gui]
    static void TimerProc(HWND hwnd, UINT message, UINT_PTR eventId, DWORD time);
    // The components whose system timer runs, in order of start. (graph
    // lock held) [any]
    static const std::list<CInstTimer*>& RunningTimers();

    int m_interval = 0;     // milliseconds
    UINT_PTR m_timerId = 0; // 0: none yet (not running, or a start still posted)
    bool m_bActive = false;
    bool m_bRunWanted = false;

protected:
    // What StopTimer does, for the destructor and the overrides. [any]
    void StopOwnTimer();
    // Input `index` as an int at the stamp, 0 when the input is absent. [any]
    int ReadInt(short index, int stamp);

private:
    // Starts the system timer on the GUI thread: at once when called there,
    // else posted; a stop in between cancels the posted start. [any]
    void StartSystemTimer(int ms);

    pf::data::LivenessToken m_liveness;
    // Raised by every start and stop: a posted start runs only while it is
    // still the latest.
    unsigned m_startSerial = 0;
};

// ===========================================================================
// CInstSlide: current moves toward target by |step| at each expiry of a
// timer whose period is the rate; the value output answers current.
// ===========================================================================
class CInstSlide : public CInstTimer {
public:
    using CInstTimer::CInstTimer;

    // slot 63: current, whatever the stamp and output. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // slot 47: target and current from input 0, rate and step from inputs
    // 1 and 2, each with a new stamp; nothing sent, no timer started. [gui]
    void OnAfterLoad() override;
    // slot 49: an input among 0 to 2 left without links stops the timer.
    // [gui]
    void OnInLinkChanged(short inIndex) override;
    // slot 91: 0 Target, 1 Rate, 2 Step, 3 Set. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 138: the base's answer: a new link on an input sets it. [gui]
    bool TriggerOnNewLink(short inIndex) override;

    // One step toward the target; the timer stops on arrival or with step
    // 0; a trigger with a new stamp goes out either way. [gui]
    void OnTimer() override;
    // Appended: starts the timer when target and current differ, step is
    // not 0 and it does not run. [any]
    virtual void StartIfMoving();

    bool m_bInitialised = false;
    float m_current = 0.0f;
    float m_target = 0.0f;
    float m_step = 0.0f;

private:
    float ReadFloat(short index, int stamp);
};
