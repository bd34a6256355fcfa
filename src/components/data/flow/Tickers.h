// The tickers, which send a trigger at a fixed rate: Ticker 100 (460) every
// 10 ms, Ticker 40 (459) every 25 ms, Ticker 25 (181) every 40 ms; and the
// Redraw Limiter (478), which holds bursts of triggers back to the 10 ms
// rate on the Ticker 100 machinery.
//
// However many tickers of one class a schematic holds, the class runs one
// system timer: a hidden master ticker of the class (made with no root and
// no parent, so it never registers itself) owns it and, at each expiry, calls
// OnTick of every registered ticker of the class in registration order. The
// front panel's Redraw components derive from CInstTicker100 and override
// OnTick.
//
// Threads and locks: the class lists and masters change and are walked under
// the graph mutex only; the fan-out runs on the GUI thread inside TimerProc,
// which holds it. It takes no engine mutex: a redraw chain would otherwise
// stall audio. The fan-out walks a copy of the list taken at the expiry and
// skips the entries unregistered since, so a tick whose downstream deletes
// or creates a ticker (or deletes the master) is safe.
#pragma once

#include <list>

#include "components/data/flow/Timers.h"

// ===========================================================================
// CInstTickerBase: what the three ticker classes share; each class has its
// own list and master (TickerClass).
// ===========================================================================
class CInstTickerBase;

struct TickerClass {
    std::list<CInstTickerBase*> list; // registered tickers, a ticker as often as it registered
    CInstTimer* master = nullptr;
    int periodMs;
};

class CInstTickerBase : public CInstTimer {
public:
    // Unregisters (the master skips it), then the timer's destructor. [gui]
    ~CInstTickerBase() override;

    // slot 91: tickers have no inputs. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 113: Unregister, then the base's. [gui]
    void UnlinkAll() override;
    // slot 114: the base's, then Register. [gui]
    void RelinkAll() override;

    // The master's own timer stops; any other ticker unregisters. [any]
    void StopTimer() override;
    // The fan-out; only the master's system timer calls it. [gui]
    void OnTimer() override;
    // Appended: a trigger with a new stamp on output 0. Called every period
    // on the GUI thread, holding the graph mutex and no other lock. [gui]
    virtual void OnTick();

    // Appends the ticker to its class list (a second time too); the first
    // registration of a class makes its master and starts its timer. [any]
    void Register();
    // Removes every occurrence of the ticker; when the list is left empty,
    // the master is deleted. Nothing for the master itself. [any]
    void Unregister();

    bool IsMaster() const { return m_class.master == this; }

protected:
    // Registers when the component belongs to an engine. [gui]
    CInstTickerBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
        TickerClass& tickerClass);
    // A master of the same class with this ticker's symbol. [any]
    virtual CInstTickerBase* NewMaster() = 0;

private:
    TickerClass& m_class;
};

// ===========================================================================
// The three ticker classes: CInstTickerClass gives each its own class record
// (Self::kPeriodMs), registration at construction and masters of its kind.
// ===========================================================================
template <class Self> class CInstTickerClass : public CInstTickerBase {
public:
    CInstTickerClass(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
        : CInstTickerBase(root, parent, symbol, gridX, gridY, s_class)
    {
        if (GetRoot())
            Register();
    }
    // The class list and master, for the tests and the Redraw components.
    // (graph lock held) [any]
    static const TickerClass& Class() { return s_class; }

protected:
    CInstTickerBase* NewMaster() override { return new Self(nullptr, nullptr, m_pSymbol, 0, 0); }

private:
    static inline TickerClass s_class{{}, nullptr, Self::kPeriodMs};
};

class CInstTicker100 : public CInstTickerClass<CInstTicker100> {
public:
    static constexpr int kPeriodMs = 10;
    using CInstTickerClass::CInstTickerClass;
};

class CInstTicker40 : public CInstTickerClass<CInstTicker40> {
public:
    static constexpr int kPeriodMs = 25;
    using CInstTickerClass::CInstTickerClass;
};

class CInstTicker25 : public CInstTickerClass<CInstTicker25> {
public:
    static constexpr int kPeriodMs = 40;
    using CInstTickerClass::CInstTickerClass;
};

// ===========================================================================
// CInstRedrawLimiter: on the Ticker 100 list (its master, when it makes one,
// is a plain Ticker 100). A trigger passes at once (with a new stamp) unless one
// is pending; a pending one leaves at the next tick. While the engine's
// redraws are suspended every trigger passes at once and none is held.
// ===========================================================================
class CInstRedrawLimiter : public CInstTicker100 {
public:
    using CInstTicker100::CInstTicker100;

    // slot 91: any pin, OnTriggerRequest. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // The pending trigger, when there is one and redraws are not
    // suspended; pending cleared. [gui]
    void OnTick() override;
    // Appended after OnTick. [any]
    virtual void OnTriggerRequest();

    bool m_bPending = false;

private:
    // A trigger with a new stamp on output 0.
    void Send();
};
