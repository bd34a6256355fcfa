// The preset-structure components: the relays that carry the program
// requests of a Preset Manager (Preset links, connector type 27) into child
// modules without drawn links.
//
// To Child Presets (202) stands in the manager's module on a link from the
// manager and relays every program request to the To Parent Manager
// components inside the child modules; To Parent Manager (203) stands inside
// a child module, linked to the Preset input of Preset Parameters, receives
// the relayed requests and passes the presets' change requests up to the
// nearest manager; Preset Section (192) is a pass-through section of the
// preset tree. None of them holds data of its own.
//
// Threads: the Preset Manager's requests, on the thread that makes them (the
// GUI thread when a program is chosen on the front panel). The relays are
// collected afresh for every request, so relays added or removed since the
// last request are seen at once.
#pragma once

#include "core/graph/InstBase.h"

class CInstCustom;

// ===========================================================================
// CInstToChildPresets
// ===========================================================================
class CInstToChildPresets : public CInstBase {
public:
    // Becomes its module's registered To Child Presets, replacing any
    // earlier one. [gui]
    CInstToChildPresets(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                        BYTE gridX, BYTE gridY);
    // Withdraws the registration when it is still its own. [gui]
    ~CInstToChildPresets() override;

    // The To Parent Manager components the requests go to: the content of
    // the parent module, depth first, leaving out modules with a Preset
    // Manager of their own. Empty outside a module. [gui]
    CInstPtrArray CollectRelays() const;

    // ===== Component slots, in slot order ==================================
    // Program requests arriving on input 0 go down output 0 of every relay;
    // the input index is not passed on.
    void L2R_GetPresetInsts(CInstPtrArray* list, short index) override;    // slot 100 [gui]
    void L2R_SetNProgs(int count, short index) override;                   // slot 107 [gui]
    void L2R_SetCurrentProg(int program, int force, short index) override; // slot 108 [any]
    void L2R_SetProgName(const CString& name, short index) override;       // slot 109 [gui]
    void L2R_SaveCurrentProg(short index) override;                        // slot 110 [gui]
    void L2R_SetLock(int lock, short index) override;                      // slot 111 [gui]
    // slot 113: the base, then the registration is withdrawn (when it is
    // its own); 114: the base, then it registers again. [gui]
    void UnlinkAll() override;
    void RelinkAll() override;
    CString GetTypeName() override; // slot 122: "To Child Presets" [any]
    CString GetHelpText() override; // slot 123 [any]

private:
    template <class F>
    void ForEachRelayOutput(F f) const;
};

// ===========================================================================
// CInstToParentManager
// ===========================================================================
class CInstToParentManager : public CInstBase {
public:
    using CInstBase::CInstBase;

    // slot 90: a preset's change request goes to the input of the To Child
    // Presets that the nearest qualifying module above this one's module
    // registers (its manager reaches it through links); dropped when there
    // is none. Never this module's own manager. [any]
    void R2L_PresetChange(int stamp, CInstBase* parameter, short index) override;
    CString GetTypeName() override; // slot 122: "To Parent Manager" [any]
    CString GetHelpText() override; // slot 123 [any]
    bool Reserved142() override;    // slot 142: true, the module's relay test [gui]
};

// ===========================================================================
// CInstPresetSection
// ===========================================================================
class CInstPresetSection : public CInstBase {
public:
    using CInstBase::CInstBase;

    // The program count, the current program and the collection of presets
    // pass from input 0 down output 0; other program requests stop here.
    void L2R_GetPresetInsts(CInstPtrArray* list, short index) override;    // slot 100 [gui]
    void L2R_SetNProgs(int count, short index) override;                   // slot 107 [gui]
    void L2R_SetCurrentProg(int program, int force, short index) override; // slot 108 [any]
    CString GetTypeName() override; // slot 122: "Preset Section" [any]
};
