// The module input and output components: each stands inside a module for
// one outer connector of that module.
//
// A module input (CInstAllIn) shows one output inside the module; every pull
// that reaches it goes on at the module's outer input with the same index,
// so the value comes from whatever is linked outside. A module output
// (CInstAllOut) shows one input inside; every push that reaches it goes on
// at the module's outer output. Together with the module's own pass-through
// (CInstCustom) calls cross the module hierarchy unchanged.
//
// Kinds by type id (connector type in brackets): String 2/4 (1), Float 3/5
// (2), Poly 23/24 (5), View 60/61 (7), MIDI 73/74 (4), Mono 75/76 (6),
// Colour 80/81 (13), Area 82/83 (8), Int 91/92 (3), Trigger 112/113 (9),
// Bitmap 114/115 (16), Pointer 122/123 (19), Bus 135/136 (21) and the
// generic "Module Input"/"Module Output" 138/139 (Template, 20), the input
// first. Only the generic kinds store data and follow the types of what is
// linked to them, inside or outside.
//
// Connector-type flags (m_typeFlags): bit 0 the type was fixed by an
// explicit setting; bit 1 the connector follows the stream family (Poly,
// Mono, Mono4, Stream); bit 2 it follows the boolean stream family
// (PolyBoolean, MonoBoolean, StreamBoolean). An explicit setting writes 1
// for any type but Template, 0 for Template, 3 for Stream, 5 for
// StreamBoolean.
//
// Binding: the module gives each component the index of the outer connector
// it stands for (slot 12 for inputs, slot 11 for outputs) when the factory
// creates it through the module and whenever the module renumbers. An
// unbound component (index -1) shows "CInstAllIn::<operation>> m_inIndex==-1"
// (or the CInstAllOut text) on a forwarded call and answers the neutral
// value; an index beyond the module's connectors answers the neutral value.
// Neither ever throws: these calls run on audio, MIDI and timer threads.
//
// A component leaves its module's arrays through UnlinkAll (the content's
// DetachInst) before it is deleted on its own, and then holds its outer
// connector until it is put back or deleted; the content deletes its
// components with the module, which then drops its arrays.
#pragma once

#include "core/graph/InstBase.h"
#include "core/module/ModuleForwarding.h"

class CInstCustom;

// ---------------------------------------------------------------------------
// CInstConnInBase: the binding of a module input.
class CInstConnInBase : public CInstBase {
public:
    CInstConnInBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                    BYTE gridY);

    void SetConnectorOwnerIndexIn(int index) override; // slot 12 [gui]

    // True for the property connectors of a properties link. [gui]
    virtual bool IsPropertyConnector();
    // The value component a property connector answers for; null here.
    // [gui]
    virtual CInstBase* GetPropertyOwner();

    int GetInIndex() const { return m_inIndex; }
    // The module's outer input this component stands for; null while
    // unbound or beyond the module's inputs. [any]
    CInConnector* GetOuterInput() const;

    CInConnector* m_pDetachedConnector = nullptr; // held while detached (UnlinkAll)
    int m_inIndex = -1;
};

// ---------------------------------------------------------------------------
// CInstConnOutBase: the binding of a module output.
class CInstConnOutBase : public CInstBase {
public:
    CInstConnOutBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                     BYTE gridX, BYTE gridY);

    void SetConnectorOwnerIndex(int index) override; // slot 11 [gui]

    virtual bool IsPropertyConnector(); // [gui]

    int GetOutIndex() const { return m_outIndex; }
    // The module's outer output this component stands for; null while
    // unbound or beyond the module's outputs. [any]
    COutConnector* GetOuterOutput() const;

    COutConnector* m_pDetachedConnector = nullptr;
    int m_outIndex = -1;
};

// ---------------------------------------------------------------------------
// CInstAllIn: every module input kind.
class CInstAllIn : public CInstConnInBase {
public:
    CInstAllIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
               BYTE gridY);
    // A component deleted while detached takes the outer connector it holds
    // (and that connector's detached links) with it: nothing else owns them
    // then. [gui]
    ~CInstAllIn() override;

    // ----- Type state. [gui] unless stated
    // The generic kind (type id 138).
    bool IsGeneric() const;
    // Bit 0 set, bit 1 clear and output 0 Poly, Mono or Mono4. [any]
    bool IsFixedStream() const;
    // Bit 0 set, bit 2 clear and output 0 PolyBoolean or MonoBoolean. [any]
    bool IsFixedBooleanStream() const;
    // Sets bit 1 for the stream family and bit 2 for the boolean stream
    // family; other types set nothing.
    void AddFollowBits(int type);

    // ----- Component slots, in slot order
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    void OnOutLinkChanged(short outIndex) override;              // slot 50 [gui]

    // Pulls forwarded to the outer input (ModuleForwarding.h), on the
    // thread that pulls, as the slot says in CInstBase.
    PF_MODULE_PULLS(PF_MODULE_OVERRIDE)

    // slot 131: the base's copy; a generic copy is then set to Template,
    // Stream or StreamBoolean as its flags say (SetOutType). [gui]
    CInstBase* Duplicate(CInstModuleBase* target) override;
    // slot 133: output Template, or bit 0 clear (so the typed kinds answer
    // true as well). [any]
    bool IsOutAdaptive(short outIndex) override;
    // slot 135: an explicit type setting; see ModuleIO.cpp. [gui]
    void SetOutType(short outIndex, int type) override;
    bool IsModuleInput(short outIndex) override; // slot 137: the generic kind [any]
    // slot 113: detaches its own links, then takes its outer connector (with
    // that connector's outside links) out of the module. [gui]
    void UnlinkAll() override;
    // slot 114: puts the outer connector back at the kept index, reattaches
    // its outside links, then its own. [gui]
    void RelinkAll() override;
    CString GetTypeName() override; // slot 122 [any]
    CString GetHelpText() override; // slot 123 [any]

    // slot 166: a stream type pushed upstream; a follower takes it (the
    // boolean family mapped) on both sides and passes it on outside. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;
    bool IsOutAdapts(short outIndex) override;       // slot 177: Stream or bit 1 [any]
    bool IsOutStreamAdapts(short outIndex) override; // slot 179: StreamBoolean or bit 2 [any]

    BYTE m_typeFlags = 0;
    // The text the module draws beside the outer input: "<0>" shows none,
    // an empty text the caption.
    CString m_pinLabel;

private:
    // The outer input after the binding check: shows the unbound message
    // (naming `operation`) and answers null when unbound. [any]
    CInConnector* BoundOuterInput(const char* operation) const;
    // The parent module when it lies inside a module itself. [gui]
    CInstCustom* ModuleWithParent() const;
};

// ---------------------------------------------------------------------------
// CInstAllOut: every module output kind.
class CInstAllOut : public CInstConnOutBase {
public:
    CInstAllOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                BYTE gridY);
    ~CInstAllOut() override; // as CInstAllIn's [gui]

    // ----- Type state. [gui] unless stated
    bool IsGeneric() const; // type id 139
    bool IsFixedStream() const;        // as CInstAllIn's, on input 0 [any]
    bool IsFixedBooleanStream() const; // [any]
    void AddFollowBits(int type);
    // A type setting of input 0: with `explicitSetting` the flags are
    // rewritten as for SetInType; without, they stay (the module's own
    // settings). See ModuleIO.cpp.
    void ApplyInType(short inIndex, int type, bool explicitSetting);

    // ----- Component slots, in slot order
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    // slot 47: a fixed Poly, Mono or Mono4 output makes the stream sources
    // inside take its type. [gui]
    void OnAfterLoad() override;
    void OnInLinkChanged(short inIndex) override; // slot 49 [gui]

    // Pushes forwarded to the outer output (ModuleForwarding.h), on the
    // thread that pushes, as the slot says in CInstBase.
    PF_MODULE_PUSHES(PF_MODULE_OVERRIDE)
    // slot 105: the binding check only. [gui]
    void L2R_Reserved105(int a, int b, int type, short index) override;

    CInstBase* Duplicate(CInstModuleBase* target) override; // slot 131 [gui]
    // slot 132: input Template, or bit 0 clear. [any]
    bool IsInAdaptive(short inIndex) override;
    // slot 134: an explicit setting (ApplyInType with explicitSetting). [gui]
    void SetInType(short inIndex, int type) override;
    bool IsModuleOutput(short inIndex) override; // slot 136: the generic kind [any]
    // slot 152: the binding check only. [gui]
    void L2R_DataChange(int stamp, short index) override;
    // slot 113 and 114: as CInstAllIn's, with the outer output. [gui]
    void UnlinkAll() override;
    void RelinkAll() override;
    CString GetTypeName() override; // slot 122 [any]
    CString GetHelpText() override; // slot 123 [any]

    // slot 162, once per stamp: a fixed stream output passes its own type
    // upstream; any other passes the push on outside. [gui]
    void L2R_LinkChanged(int stamp, short index) override;
    // slot 166: a follower's input 0 takes the type unmapped, so does the
    // outer output, and input 0 passes it on inside. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;
    bool IsInAdapts(short inIndex) override;       // slot 176: Stream or bit 1 [any]
    bool IsInStreamAdapts(short inIndex) override; // slot 178: StreamBoolean or bit 2 [any]

    int m_lastLinkStamp = -1;
    BYTE m_typeFlags = 0;

private:
    COutConnector* BoundOuterOutput(const char* operation) const;
    CInstCustom* ModuleWithParent() const;
};
