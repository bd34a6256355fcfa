// Small components that decide whether a trigger passes, make a trigger out
// of a change of a value, fire once after loading, or move a trigger to
// another thread or delay it: Trigger Switch (259), Trigger Blocker (67),
// Bool to True Trigger (197), Bool to False Trigger (198), Int Transition
// (266), After Load (258), Trigger Thread (262) and Sleep (261).
//
// A trigger passing through keeps its stamp; After Load and Trigger Thread
// originate theirs with a new one.
//
// Threads and locks: everything runs on the thread that delivers the
// trigger, holding the graph mutex, except the Trigger Thread's workers,
// which take it themselves (below), and the Sleep, which releases it while
// it sleeps.
#pragma once

#include <functional>
#include <thread>

#include "components/data/LivenessToken.h"
#include "components/data/arithmetic/OperatorBase.h"
#include "engine/EngineNeighbours.h"

class CSynth;

// The eight take their pulls and sends from CInstOperatorBase; all but the
// Trigger Switch override its trigger handling.

// ===========================================================================
// CInstTriggerSwitch: a trigger on input 0 passes, once per stamp (the
// base's last trigger stamp), while input 1 reads true.
// ===========================================================================
class CInstTriggerSwitch : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
    bool TriggerOnNewLink(short inIndex) override;       // slot 138: false [gui]
};

// ===========================================================================
// CInstTriggerBlocker: pulls pass, change notifications stop here.
// ===========================================================================
class CInstTriggerBlocker : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63: input 0 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91: nothing [any]
};

// ===========================================================================
// CInstBoolEdgeTrigger: the two edge components; a trigger with the
// received stamp when input 0 turns to the edge's value.
// ===========================================================================
class CInstBoolEdgeTrigger : public CInstOperatorBase {
public:
    // slot 23: the last value as a byte, from version 40 on. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // slot 24 [gui]
    // slot 91, any pin: input 0 read at the stamp; on the edge, a trigger
    // with the stamp; the value kept. [any]
    void L2R_TriggerId(int stamp, short index) override;

    bool m_bLastValue = false;

protected:
    CInstBoolEdgeTrigger(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
        BYTE gridY, bool edgeValue);

private:
    bool m_bEdgeValue;
};

class CInstBoolToTrueTrigger : public CInstBoolEdgeTrigger {
public:
    CInstBoolToTrueTrigger(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
};

class CInstBoolToFalseTrigger : public CInstBoolEdgeTrigger {
public:
    CInstBoolToFalseTrigger(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
};

// ===========================================================================
// CInstIntTransition: a trigger when input 0 goes from From to To.
// ===========================================================================
class CInstIntTransition : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    void OnAfterLoad() override;                         // slot 47: previous = input 0 [gui]
    void L2R_TriggerId(int stamp, short index) override; // slot 91: pin 0 [any]

    int m_previous = -1;
};

// ===========================================================================
// CInstAfterLoad: in its engine's After Load list from construction (or
// re-attachment) to destruction (or detachment); CSynth::TriggerAfterLoad
// fires it once after a document has loaded.
// ===========================================================================
class CInstAfterLoad : public CInstOperatorBase, public CAfterLoadBase {
public:
    CInstAfterLoad(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstAfterLoad() override; // leaves the list [gui]

    void UnlinkAll() override;                     // slot 113: leaves the list first [gui]
    void RelinkAll() override;                     // slot 114: joins it after [gui]
    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

    // A trigger with a new stamp on output 0. [gui]
    void Fire() override;

private:
    // With an engine root, joins its list once; without, nothing.
    void Register();
    void Unregister();

    // The engine whose list holds the component; null when none.
    CSynth* m_pListedIn = nullptr;
};

// ===========================================================================
// CInstTriggerThread: every trigger starts a worker thread that sends one
// trigger with a new stamp out of output 0 and ends.
//
// A worker takes the graph mutex, reads the component's liveness watch
// under it and sends only while the component lives. The component never
// waits for its workers: they are kept in a process-wide list and joined
// outside the graph mutex (JoinTriggerThreadWorkers). A thread that cannot
// start is reported once per component and nothing is sent.
// ===========================================================================
class CInstTriggerThread : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91: a worker [any]
    bool TriggerOnNewLink(short inIndex) override;       // slot 138: false [gui]

    // How workers start: a thread running the work, or an exception when
    // none can start. Replaceable for the tests of that failure; null puts
    // std::thread back. [gui]
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    static void SetThreadStarter(ThreadStarter starter);

private:
    // The work of one thread: under the graph mutex, a trigger with a new
    // stamp while the watch says the component lives. [any]
    static void RunWorker(CInstTriggerThread* inst, const pf::data::LivenessToken::Watch& watch);

    pf::data::LivenessToken m_liveness;
    bool m_bStartFailureShown = false;
};

namespace pf::data {

// Joins every Trigger Thread worker started so far. Called without the graph
// mutex (the workers take it): at shut-down, and at a test world's end.
// [gui]
void JoinTriggerThreadWorkers();

} // namespace pf::data

// ===========================================================================
// CInstSleep: a trigger on input 0 leaves after input 1's milliseconds (a
// negative delay counts 0), with its stamp, on the same thread.
//
// It sleeps through the foundation's Sleep (the manual clock under test)
// with the graph mutex released, so the GUI thread and workers go on
// meanwhile; the component's liveness watch, read once the mutex is back,
// keeps a component deleted during the sleep from being touched.
// ===========================================================================
class CInstSleep : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91: pin 0 [any]
    bool TriggerOnNewLink(short inIndex) override;       // slot 138: false [gui]

private:
    pf::data::LivenessToken m_liveness;
};
