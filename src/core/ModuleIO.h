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

#include "core/InstBase.h"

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

    // Pulls forwarded to the outer input (ModuleForwarding_p.h), on the
    // thread that pulls, as the slot says in CInstBase.
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override; // slot 51
    void R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset,
                                short index) override;                         // slot 52
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
                     short index) override;                                    // slot 53
    void R2L_BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                        pf::CodeSink& code, short index) override;             // slot 54
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override; // slot 55
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
                       short index) override;                                  // slot 56
    void R2L_BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane,
                          short index) override;                               // slot 57
    void R2L_BusInitData(CString busName, int passStamp, CInitDataContext* context,
                         short index) override;                                // slot 58
    int R2L_GetOffset(short index) override;                                   // slot 59
    int R2L_BusGetOffset(CString busName, short index) override;               // slot 60
    void R2L_SetMouseCapture(int stamp, CLink* link, short index) override;    // slot 61
    void R2L_ReleaseMouseCapture(int stamp, short index) override;            // slot 62
    float R2L_GetFloat(int stamp, short index) override;                      // slot 63
    int R2L_GetInt(int stamp, short index) override;                          // slot 64
    CString R2L_GetString(int stamp, short index, int mode) override;         // slot 65
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;             // slot 66
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;             // slot 67
    Gdiplus::Pen* R2L_GetPen(int stamp, float scale, short index) override;   // slot 68
    bool R2L_GetBoolean(int stamp, short index) override;                     // slot 70
    Gdiplus::Font* R2L_GetFont(int stamp, float scale, short index) override; // slot 71
    CBitmapHolder* R2L_GetPFBitmap(int stamp, short index) override;          // slot 72
    Gdiplus::StringFormat* R2L_GetStringFormat(int stamp, short index) override; // slot 73
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;          // slot 74
    float R2L_BusGetFloat(CString busName, int stamp, short index) override;  // slot 76
    int R2L_BusGetInt(CString busName, int stamp, short index) override;      // slot 77
    CString R2L_BusGetString(CString busName, int stamp, short index) override; // slot 78
    Gdiplus::RectF* R2L_BusGetArea(CString busName, int stamp, short index) override; // slot 79
    Gdiplus::ARGB* R2L_BusGetColor(CString busName, int stamp, short index) override; // slot 80
    CFloatBuffer* R2L_BusGetFloatList(CString busName, int stamp, short index) override; // slot 81
    Gdiplus::Pen* R2L_BusGetPen(CString busName, int stamp, float scale,
                                short index) override;                        // slot 82
    bool R2L_GetVstCanDo(int stamp, CString capability, short index) override; // slot 83
    CInstModuleBase* R2L_GetInstCustom(int stamp, short index) override;      // slot 85
    void R2L_Invalidate(int stamp, short index) override;                     // slot 86
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override; // slot 87
    void R2L_PresetChange(int stamp, CInstBase* parameter, short index) override; // slot 90

    // slot 131: the base's copy; a generic copy is then set to Template,
    // Stream or StreamBoolean as its flags say (SetOutType). [gui]
    CInstBase* Duplicate(CInstModuleBase* target) override;
    // slot 133: output Template, or bit 0 clear (so the typed kinds answer
    // true as well). [any]
    bool IsOutAdaptive(short outIndex) override;
    // slot 135: an explicit type setting; see ModuleIO.cpp. [gui]
    void SetOutType(short outIndex, int type) override;
    bool IsModuleInput(short outIndex) override; // slot 137: the generic kind [any]
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                        short index) override; // slot 140
    // slot 113: detaches its own links, then takes its outer connector (with
    // that connector's outside links) out of the module. [gui]
    void UnlinkAll() override;
    // slot 114: puts the outer connector back at the kept index, reattaches
    // its outside links, then its own. [gui]
    void RelinkAll() override;
    CString GetTypeName() override; // slot 122 [any]
    CString GetHelpText() override; // slot 123 [any]

    CBitmapArray* R2L_GetBitmapArray(int stamp, short index) override; // slot 153
    Gdiplus::Bitmap* R2L_GetBitmap(int stamp, short index) override;   // slot 154
    CStringArray* R2L_GetStringArray(int stamp, short index) override; // slot 155
    CIntArray* R2L_GetIntArray(int stamp, short index) override;       // slot 156
    CMemBlock* R2L_GetMem(int stamp, short index) override;            // slot 157
    CMemBlockArray* R2L_GetMemArray(int stamp, short index) override;  // slot 158
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override;   // slot 159
    // slot 166: a stream type pushed upstream; a follower takes it (the
    // boolean family mapped) on both sides and passes it on outside. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;
    bool IsOutAdapts(short outIndex) override;       // slot 177: Stream or bit 1 [any]
    bool IsOutStreamAdapts(short outIndex) override; // slot 179: StreamBoolean or bit 2 [any]
    Gdiplus::RectF* R2L_GetViewArea(int stamp, short index) override; // slot 181
    CDatabase* R2L_GetDataBase(int stamp, short index) override;      // slot 185
    CFloatArray* R2L_BusGetFloatArray(CString busName, int stamp, short index) override;   // slot 187
    CIntArray* R2L_BusGetIntArray(CString busName, int stamp, short index) override;       // slot 188
    CStringArray* R2L_BusGetStringArray(CString busName, int stamp, short index) override; // slot 189
    void R2L_BusSetInOutType(CString busName, int stamp, int type, short index) override;  // slot 196
    float* R2L_GetColorMatrix(int stamp, short index) override;                   // slot 203
    float* R2L_BusGetColorMatrix(CString busName, int stamp, short index) override; // slot 204
    void R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override; // slot 207
    void R2L_BusGetNames(int stamp, CStringArray* list, short index) override;    // slot 213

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

    // Pushes forwarded to the outer output (ModuleForwarding_p.h), on the
    // thread that pushes, as the slot says in CInstBase.
    void L2R_TriggerId(int stamp, short index) override;                     // slot 91
    void L2R_BusTriggerId(CString busName, int stamp, short index) override; // slot 92
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2,
                       short index) override;                                // slot 93
    void L2R_MidiAllNotesOff(int stamp, short index) override;               // slot 94
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override; // slot 97
    void L2R_BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list,
                                short index) override;                       // slot 98
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index) override; // slot 99
    void L2R_GetPresetInsts(CInstPtrArray* list, short index) override;      // slot 100
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override; // slot 101
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                   short index, CInstBase* drawOwner,
                   const Gdiplus::RectF* clip) override;                     // slot 102
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override; // slot 103
    // slot 105: the binding check only. [gui]
    void L2R_Reserved105(int a, int b, int type, short index) override;
    void L2R_SetVstParameter(int stamp, int parameter, float value, short index) override; // slot 106
    void L2R_SetNProgs(int count, short index) override;                     // slot 107
    void L2R_SetCurrentProg(int program, int force, short index) override;   // slot 108
    void L2R_SetProgName(const CString& name, short index) override;         // slot 109
    void L2R_SaveCurrentProg(short index) override;                          // slot 110
    void L2R_SetLock(int lock, short index) override;                        // slot 111
    CRule* L2R_GetRule(int stamp, short index) override;                     // slot 112

    CInstBase* Duplicate(CInstModuleBase* target) override; // slot 131 [gui]
    // slot 132: input Template, or bit 0 clear. [any]
    bool IsInAdaptive(short inIndex) override;
    // slot 134: an explicit setting (ApplyInType with explicitSetting). [gui]
    void SetInType(short inIndex, int type) override;
    bool IsModuleOutput(short inIndex) override; // slot 136: the generic kind [any]

    // slots 150 to 152
    void L2R_ReLink(int stamp, short index) override;
    void L2R_OffsetChange(int stamp, short index) override;
    // slot 152: the binding check only. [gui]
    void L2R_DataChange(int stamp, short index) override;
    // slot 113 and 114: as CInstAllIn's, with the outer output. [gui]
    void UnlinkAll() override;
    void RelinkAll() override;
    CString GetTypeName() override; // slot 122 [any]
    CString GetHelpText() override; // slot 123 [any]

    // slot 162: a fixed stream output passes its own type upstream once per
    // stamp; any other passes the push on outside. [gui]
    void L2R_LinkChanged(int stamp, short index) override;
    void L2R_BusReLink(CString busName, int stamp, short index) override;      // slot 164
    void L2R_BusOffsetChange(int stamp, CString busName, short index) override; // slot 165
    // slot 166: a follower's input 0 takes the type unmapped, so does the
    // outer output, and input 0 passes it on inside. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;
    void L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short index) override; // slot 175
    bool IsInAdapts(short inIndex) override;       // slot 176: Stream or bit 1 [any]
    bool IsInStreamAdapts(short inIndex) override; // slot 178: StreamBoolean or bit 2 [any]
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override; // slot 180
    void L2R_ViewAreaChanged(int stamp, short index) override;                // slot 182
    void L2R_RelinkInLinksChanged(int stamp, short index) override;           // slot 183
    bool L2R_AmIRunning(int stamp, short index) override;                     // slot 206
    void L2R_VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source,
                      short index) override;                                  // slot 209
    void L2R_VoiceAttack(int stamp, int voiceId, int note, int velocity, short index) override;  // slot 210
    void L2R_VoiceUpdate(int stamp, int voiceId, int note, int velocity, short index) override;  // slot 211
    void L2R_VoiceRelease(int stamp, int voiceId, int note, int velocity, short index) override; // slot 212

    int m_lastLinkStamp = -1;
    BYTE m_typeFlags = 0;

private:
    COutConnector* BoundOuterOutput(const char* operation) const;
    CInstCustom* ModuleWithParent() const;
};
