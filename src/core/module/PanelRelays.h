// The front-panel chain relays and the developer-mode marker.
//
// A module's front panel is drawn by its Module GUI, whose View output feeds
// the drawing components. To Child MGUIs (187) stands in a parent module on
// the View chain of its Module GUI and relays everything that travels down
// the chain (painting, hit tests, mouse events, the collection of GUI
// components) to the panels of the child modules; To Parent MGUI (188)
// stands inside a child module, linked to the View Input of that module's
// Module GUI: the relayed calls enter the child panel there, and the child
// panel's requests (redraw, redraw a region, mouse capture, window area) go
// back up through it to the To Child MGUIs that serves it. Developer (405)
// has no pins and no behaviour: a module that holds one shows only in the
// developer mode of the toolbox.
//
// Threads: GUI only (painting, hit tests, mouse events and redraw requests
// of the front panel).
#pragma once

#include "core/graph/InstBase.h"

// ===========================================================================
// CInstToChildMGuis
// ===========================================================================
class CInstToChildMGuis : public CInstBase {
public:
    // Becomes its module's registered To Child MGUIs, replacing any earlier
    // one. [gui]
    CInstToChildMGuis(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                      BYTE gridX, BYTE gridY);
    // Withdraws the registration when it is still its own. [gui]
    ~CInstToChildMGuis() override;

    // The relays (To Parent MGUI components of the child modules' panels),
    // in relay order: filled from the parent module when found empty at the
    // start of a relayed call, then reused until it is emptied (UnlinkAll,
    // the module's reload). [gui]
    const CInstPtrArray& GetRelays();

    // ===== Component slots, in slot order ==================================
    // slot 99: the GUI components of every relay's panel. [gui]
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index) override;
    // slot 101: the relays in reverse order (the panel drawn last first).
    // [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;
    // slot 102: every relay's panel, in relay order. [gui]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                   short index, CInstBase* drawOwner, const Gdiplus::RectF* clip) override;
    // slot 103: true at the first relay whose panel reports a hit. [gui]
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override;
    // slot 113: the base, then the registration is withdrawn (when it is its
    // own) and the relay list emptied; 114: the base, then it registers
    // again. [gui]
    void UnlinkAll() override;
    void RelinkAll() override;
    CString GetTypeName() override; // slot 122: "To Child MGUIs" [any]
    CString GetHelpText() override; // slot 123 [any]
    // slot 125: the module reloads: the relay list is emptied. [gui]
    void OnReload() override;

private:
    CInstPtrArray m_relays; // not owned
};

// ===========================================================================
// CInstToParentMgui
// ===========================================================================
class CInstToParentMgui : public CInstBase {
public:
    using CInstBase::CInstBase;

    // The To Child MGUIs that serves this relay: found afresh from the
    // module above this one's module upward (the module's
    // FindChildMGuiList); null when none does. [gui]
    CInstBase* FindServingRelay() const;

    // ===== Component slots, in slot order ==================================
    // Requests of the child panel, sent up the links into the serving To
    // Child MGUIs' input 0; dropped when nothing serves.
    void R2L_SetMouseCapture(int stamp, CLink* link, short index) override; // slot 61 [gui]
    void R2L_Invalidate(int stamp, short index) override;                  // slot 86 [gui]
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override; // slot 87
    CString GetTypeName() override; // slot 122: "To Parent MGUI" [any]
    CString GetHelpText() override; // slot 123 [any]
    // slot 140: the serving relay's window-area answer; false when nothing
    // serves. [gui]
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                        short index) override;
    bool Reserved141() override; // slot 141: true, the Module GUI's relay test [gui]
};

// ===========================================================================
// CInstDeveloper
// ===========================================================================
class CInstDeveloper : public CInstBase {
public:
    using CInstBase::CInstBase;

    CString GetTypeName() override; // slot 122: "Developer" [any]
    CString GetHelpText() override; // slot 123 [any]
};
