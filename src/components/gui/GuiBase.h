// CInstGuiBase: the pass-through base of the front-panel components that sit
// on a View chain (drawing components, transforms, several mouse components
// and controls), and the capture-link memory it shares with the other nodes
// of the chain.
//
// A View link carries no value: it is a path for the view-chain calls.
// Paints, mouse records, hit tests, cursor queries and the collection
// requests travel down (from the head of the chain, the Module GUI, towards
// the drawing and mouse components); redraw requests, mouse capture and
// release and the questions about the view's area and window position
// travel up. The base has View input 0 and View output 0 (a derived type
// adds its own connectors after them) and passes every one of these calls
// on unchanged: up calls through input 0, down calls through output 0, with
// the same stamp and arguments. A derived component overrides only the
// calls it takes part in and passes them on itself.
//
// The pass-through is pf::gui::ViewPassThrough over a component base:
// CInstGuiBase is it over CInstBase, the Redraw components' base
// (Redraw.h) over the Ticker 100 class.
//
// The base keeps no per-stamp memory: reached along two paths in one pass,
// it receives the call twice.
//
// Threads: every view-chain call runs on the GUI thread, holding the graph
// mutex; none takes another lock.
#pragma once

#include "core/graph/InstBase.h"

class CLink;

namespace pf::gui {

// The link through which the last mouse capture reached a view-chain node
// from below: one of the node's own output links, set by
// R2L_SetMouseCapture and forgotten on release and on the next press. A
// remembered link may be deleted while it is remembered (the editor, or a
// module taken down); the memory is therefore never followed blindly: it
// answers the link only while the node's outputs still hold it and it still
// carries its capture flag, and forgets it otherwise. [gui]
class CaptureLinkMemory {
public:
    void Remember(CLink* link) { m_pLink = link; }
    void Forget() { m_pLink = nullptr; }
    // The remembered link, looked for among the owner's output links by
    // address before anything reads through it; null (and forgotten) once
    // it is no longer there or no longer holds the capture.
    CLink* Get(const CInstBase& owner);
    // The same answer, forgetting nothing.
    CLink* Find(const CInstBase& owner) const;

private:
    CLink* m_pLink = nullptr;
};

// The view-chain slots of a component base, passed on as the header says.
// Instantiated in GuiBase.cpp for CInstBase and CInstTicker100.
template <class Base>
class ViewPassThrough : public Base {
public:
    using Base::Base;

    // ----- The view-chain slots, in slot order. Up calls go to input 0,
    // down calls to output 0.
    // slot 61, up: remembers the link, then passes the capture on. [gui]
    void R2L_SetMouseCapture(int stamp, CLink* link, short index) override;
    // slot 62, up: forgets the link, then passes the release on. [gui]
    void R2L_ReleaseMouseCapture(int stamp, short index) override;
    void R2L_Invalidate(int stamp, short index) override; // slot 86, up [gui]
    // slot 87, up: the region stays the caller's. [gui]
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override;
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index) override; // slot 99, down [gui]
    // slot 101, down: a press (kind 0) also forgets the capture link. [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;
    // slot 102, down. [gui]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override;
    // slot 103, down: what output 0 answers (false without links). [gui]
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override;
    // slot 140, up: what input 0 answers (false without links, the four
    // values as they came). [gui]
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                        short index) override;
    // slot 175, down. [gui]
    void L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short index) override;
    // slot 180, down: what output 0 answers (-1 without links). [gui]
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override;
    // slot 181, up: what input 0 answers (null without links). [gui]
    Gdiplus::RectF* R2L_GetViewArea(int stamp, short index) override;
    void L2R_ViewAreaChanged(int stamp, short index) override; // slot 182, down [gui]

protected:
    // The link the last capture came through, while it is still live and
    // holds the capture; null otherwise (CaptureLinkMemory). The
    // pass-through itself never follows it. [gui]
    CLink* GetCaptureLink() { return m_captureLink.Get(*this); }

private:
    CaptureLinkMemory m_captureLink;
};

extern template class ViewPassThrough<CInstBase>;

} // namespace pf::gui

class CInstGuiBase : public pf::gui::ViewPassThrough<CInstBase> {
public:
    using ViewPassThrough::ViewPassThrough;
    ~CInstGuiBase() override; // slot 1 [gui]
};
