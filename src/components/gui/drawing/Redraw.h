// The redraw components: Redraw (132) repaints its whole view and Redraw
// Area (131) an area of it when a trigger arrives; Suspend Redraws (477)
// tells whether the engine has suspended repaints (a preset switch).
//
// While the host automates a parameter, triggers can come far faster than
// the screen shows them: then a Redraw or Redraw Area defers its repaint to
// the next tick of the Ticker 100 class (every 10 ms), so any number of
// triggers between two ticks give one repaint, unless its HiRes input asks
// for every one. A deferred Redraw Area repaints the union of its area at
// the trigger and at the tick, so a moving area leaves nothing stale. While
// the engine's redraws are suspended, requests and deferred repaints are
// dropped, not queued.
//
// Threads: triggers on the GUI thread, and on the host's parameter path
// while it automates (holding the graph mutex either way); the tick on the
// GUI thread holding the graph mutex. The pending flag and the stored area
// change only there.
#pragma once

#include <memory>

#include "components/data/flow/Tickers.h"
#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"

namespace Gdiplus {
class Region;
}

namespace pf::gui {
extern template class ViewPassThrough<CInstTicker100>;
}

// ===========================================================================
// CInstRedrawBase: a Ticker 100 that passes every view-chain call on as
// CInstGuiBase does (View input 0, View output 0). Not a type of its own.
// ===========================================================================
class CInstRedrawBase : public pf::gui::ViewPassThrough<CInstTicker100> {
public:
    using ViewPassThrough::ViewPassThrough;

    // slot 47: HiRes from its input. [gui]
    void OnAfterLoad() override;
    // slot 49: HiRes again when its input's links changed. [gui]
    void OnInLinkChanged(short inIndex) override;

    // In place of the ticker's trigger: a deferred repaint, when one waits,
    // inside an engine whose redraws are not suspended; the flag is
    // cleared in any case. [gui]
    void OnTick() override;

    // ----- Appended after the Ticker 100 operations
    // The component's repaint; nothing in the base. [any]
    virtual void RedrawNow();
    // Outside an engine or while its redraws are suspended: nothing (a
    // deferred repaint is dropped). While the host does not automate: at
    // once. Otherwise deferred to the next tick. [any]
    virtual void RequestRedraw();

    bool IsRedrawPending() const { return m_bRedrawPending; }

    // Repaint at every trigger, never deferred.
    bool m_bHiRes = false;

protected:
    // The input of HiRes. [any]
    virtual int HiResInput() const = 0;
    // HiRes from its input's boolean. [any]
    void ReadHiRes(int stamp);

    bool m_bRedrawPending = false;
};

// ===========================================================================
// CInstRedraw (132): input 0 View, 1 DoIt, 2 HiRes; output 0 View. DoIt
// repaints the whole view (R2L_Invalidate up input 0), at once while HiRes
// is set.
// ===========================================================================
class CInstRedraw : public CInstNamedByGuiTable<CInstRedrawBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
    void RedrawNow() override;                           // [any]

protected:
    int HiResInput() const override { return 2; }
};

// ===========================================================================
// CInstRedrawArea (131): input 0 View, 1 Area, 2 DoIt, 3 HiRes; output 0
// View. DoIt repaints the region of the Area (R2L_InvalidateRegion up input
// 0). A trigger deferred during automation captures the area it came with.
// Without an Area and without a captured one the previous region goes up
// again (none when there never was one).
// ===========================================================================
class CInstRedrawArea : public CInstNamedByGuiTable<CInstRedrawBase> {
public:
    CInstRedrawArea(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                    BYTE gridY);
    ~CInstRedrawArea() override; // slot 1: the region goes [gui]

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
    void RedrawNow() override;                           // [any]

    // The region handed up at the last repaint; null before the first.
    const Gdiplus::Region* GetRegion() const { return m_region.get(); }

    Gdiplus::RectF m_storedArea;
    bool m_bAreaCaptured = false;

protected:
    int HiResInput() const override { return 3; }

private:
    // The stored area from the Area of input 1 (joined with a captured
    // one), made the region; the old region stays without either. [any]
    void RebuildRegion(int stamp);

    std::unique_ptr<Gdiplus::Region> m_region;
};

// ===========================================================================
// CInstSuspendRedraws (477): one Boolean output, true while the engine's
// redraws are suspended; false outside an engine.
// ===========================================================================
class CInstSuspendRedraws : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    bool R2L_GetBoolean(int stamp, short index) override; // slot 70 [any]
};
