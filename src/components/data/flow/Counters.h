// Counting and stepping: the Counter (326) counts triggers from zero; the
// Counter Advanced (257) counts up, down or back and forth within a range
// and reports reaching either end; the Int Loop (272) sends one trigger per
// integer of a bounded loop; the Trigger Div (231) passes every n-th
// trigger. (The Slide, the timer-driven stepper, is in Timers.h.)
//
// A trigger a component passes on keeps the stamp it came with; one it
// originates (Reached Max, Reached Min, each pass of a loop) takes a new
// one. Everything runs on the thread that delivers the trigger, holding the
// graph mutex.
#pragma once

#include "components/data/arithmetic/OperatorBase.h"

// The four take their pulls and sends from CInstOperatorBase and override
// its trigger handling.

// ===========================================================================
// CInstCounter
// ===========================================================================
class CInstCounter : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 23: the count, from version 75 on. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // slot 24 [gui]
    // slot 64: the count. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 91: 0 Inc (past the largest int: 0), 1 Reset; then the value
    // output with the received stamp. [any]
    void L2R_TriggerId(int stamp, short index) override;
    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

    int m_count = 0;
};

// ===========================================================================
// CInstCounterAdvanced
// ===========================================================================
class CInstCounterAdvanced : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 23: value and going up, at every version. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // slot 24 [gui]
    // slot 47: max, min, type and start from their inputs (an unlinked Max
    // reads 0 here), each with a new stamp; nothing sent. [gui]
    void OnAfterLoad() override;
    // slot 49: a value input (2 and above) re-reads when its links change.
    // [gui]
    void OnInLinkChanged(short inIndex) override;
    // slot 64: the value. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 91: 0 Step, 1 Reset, 2 Max, 3 Min, 4 Type, 5 Start. [any]
    void L2R_TriggerId(int stamp, short index) override;
    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

    // The largest max, the default of an unlinked Max input.
    static constexpr int kUnlinkedMax = 2147483646;

    int m_value = 0;
    int m_min = 0;
    int m_max = 0;
    int m_type = 0; // 0 up, 1 down, 2 up and down
    bool m_bGoingUp = true;
    int m_start = 0;

private:
    // At least min, then at most max: with min above max the result is max.
    int Clamp(int value) const;
    void Step();
    // One step up or down (64-bit, so the ends never wrap); Reached Max or
    // Reached Min when the step arrives there.
    void StepUp();
    void StepDown();
    void Reset();
};

// ===========================================================================
// CInstIntLoop
// ===========================================================================
class CInstIntLoop : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 64: the current loop value. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 91: pin 2 (Start) runs the loop; a Start arriving while it runs
    // marks the links that carried it as feedback. [any]
    void L2R_TriggerId(int stamp, short index) override;

    // Rounds without NoLim.
    static constexpr int kRoundLimit = 1000;

    int m_current = 0;
    bool m_bRunning = false;
    bool m_bNoLimit = false;

private:
    void Run(int stamp);
    void MarkFeedback(int stamp);
};

// ===========================================================================
// CInstTriggerDiv
// ===========================================================================
class CInstTriggerDiv : public CInstOperatorBase {
public:
    using CInstOperatorBase::CInstOperatorBase;

    // slot 47: the divisor from input 1, the count back to 0. [gui]
    void OnAfterLoad() override;
    // slot 91: 0 counts (every divisor-th passes with its stamp; a divisor
    // of 1 or less passes all); 1 reads the divisor. [any]
    void L2R_TriggerId(int stamp, short index) override;
    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

    int m_divisor = 1;
    int m_count = 0;

private:
    void ReadDivisor();
};
