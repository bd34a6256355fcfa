// The keyboard and the cursor outside the front-panel event chain: Key Down
// (210) and Key Up (211) report the keys of the engine's window, Is Key
// Pressed (253) tells whether a key is held at the moment of the pull, and
// Show Cursor (329) hides and shows the mouse cursor, optionally holding its
// position while hidden.
//
// The keys reach the engine from its window (CSynth::OnKeyDown and
// OnKeyUp), which calls every listed Key Down (Key Up) with the virtual key,
// the repeat count and the key message's flags. A Key Down is listed only
// while its enable input is true, as of the last trigger on any of its
// inputs or the end of the load; unlinked, it is never listed.
//
// The Show Cursor components share one hide: the first to hide the cursor
// hides it, any of them shows it again, so two hides and one show leave the
// cursor visible; the hide belongs to the component that made it, and goes
// with it.
//
// Threads: key handlers on the GUI thread; triggers and pulls on any thread
// that walks the graph (holding the graph mutex), the list changes with
// them. A Show Cursor trigger on another thread is carried over to the GUI
// thread, where the cursor is.
#pragma once

#include "components/data/LivenessToken.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/input/Pointer_p.h"
#include "engine/EngineNeighbours.h"

class CSynth;

// ===========================================================================
// CInstKeyListener: Key Down and Key Up: input 0 enable (Boolean); outputs 0
// key code, 1 repeat count, 2 flags (Int). Not a type of its own.
// ===========================================================================
class CInstKeyListener : public CInstNamedByGuiTable<CInstBase>, public CKeyListenerBase {
public:
    // Key Up listens to the key-up list, Key Down to the key-down list.
    CInstKeyListener(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, bool keyUp);
    // Off its engine's list. [gui]
    ~CInstKeyListener() override;

    // slot 47: on or off the list as input 0 says. [gui]
    void OnAfterLoad() override;
    // slot 64: output 0 the key code, 1 the repeat count, 2 the flags; 0
    // elsewhere. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 91: any input: on or off the list as input 0 says (new stamp).
    // [any]
    void L2R_TriggerId(int stamp, short index) override;

    // ----- CKeyListenerBase: the three values stored, then, in an engine,
    // outputs 0, 1 and 2 triggered with one new stamp. [gui]
    void OnKey(UINT keyCode, UINT repeatCount, UINT flags) override;

    BYTE m_enabled = 0;
    int m_keyCode = 0;
    int m_repeatCount = 0;
    int m_flags = 0;

private:
    CSynth* Engine();
    // Nothing outside an engine.
    void ReadEnable();

    bool m_keyUp;
};

class CInstKeyDown : public CInstKeyListener { // 210
public:
    CInstKeyDown(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
};

class CInstKeyUp : public CInstKeyListener { // 211
public:
    CInstKeyUp(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
};

// ===========================================================================
// CInstIsKeyPressed (253): input 0 the key (String); output 0 pressed
// (Boolean). The text names a virtual key by a leading number (1 to 255);
// else by "CTRL", "CONTROL", "SHIFT" or "ALT" anywhere in it, upper-cased,
// searched in that order; else by the key that types its first character,
// upper-cased, without Shift. A text that names no key answers false.
// ===========================================================================
class CInstIsKeyPressed : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // slot 70: the key of input 0's text (pulled with the stamp) is down.
    // [any]
    bool R2L_GetBoolean(int stamp, short index) override;
    // slot 91: on to output 0 with the stamp, so that a new text triggers
    // what reads the answer. [any]
    void L2R_TriggerId(int stamp, short index) override;

    // The virtual key a text names; 0 for none. [any]
    static int KeyOfText(const CString& text);
};

// ===========================================================================
// CInstShowCursor (329): input 0 show the cursor, input 1 hold its position
// while hidden (Boolean); no outputs. Only a trigger on input 0 acts; the
// hold is read when the cursor is hidden. With input 0 unlinked a trigger
// undoes the shared hide and never hides.
// ===========================================================================
class CInstShowCursor : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    // A hide of its own ends: the cursor shows. [gui]
    ~CInstShowCursor() override;

    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]

    // Whether the components' shared hide is off. [gui]
    static bool IsCursorShown();

    CPoint m_savedCursor;
    BYTE m_holding = 0;

private:
    void Apply(); // the trigger on input 0, on the GUI thread
    static void ShowShared();

    pf::gui::CursorHide m_cursorHide;
    pf::data::LivenessToken m_liveness;
};
