// CInstBase: the base class of every component of a schematic, the module
// included, and the one virtual interface through which everything talks to
// a component. Files: InstBase.cpp (operations, drawing, records, editing),
// InstBaseSlots.cpp (the other slots' base bodies), InstSlotNames.cpp.
//
// The interface has 215 slots. Slots 0 to 2 are those of CObject (run-time
// class, destructor, serialisation); the others are declared below in slot
// order, grouped by family, each with its number in a comment. Every slot
// has a base body (out of line): a component overrides the slots it needs
// and inherits the rest. Derived classes in this program are compiled with
// -Werror=suggest-override, so an override whose signature drifts from the
// base is a compile error instead of a new, never-called function.
//
// Conventions:
// - R2L slots are pulls that arrive at the component owning an output: the
//   evaluation stamp first (where there is one), the output's index last.
// - L2R slots are pushes that arrive at the component owning an input: the
//   stamp first (L2R_HitTest takes a flag before it) and the input's index
//   last, except L2R_Paint (sixth of eight), L2R_SetCurrentProg (program,
//   force, index) and L2R_GetMouseCursor (second).
// - Bus variants take the bus element's name by value, first, except in
//   L2R_BusOffsetChange and R2L_GetVstCanDo where it is second.
// - Values are answered as pointers to records the answering component
//   keeps (ValueRecords.h); null means no value. Strings come by value.
// - Evaluation stamps are 32-bit values from NextCallId, compared only for
//   equality. Connector indices travel as 16-bit values.
// - Each slot's comment ends with a tag naming the threads that call it,
//   which is also what an override promises:
//   [gui]   the GUI thread, holding the graph mutex (the window layer takes
//           it once per event).
//   [midi]  the MIDI input thread, holding the graph mutex (taken once per
//           message).
//   [any]   any thread but an audio callback (GUI, MIDI input, timers,
//           workers), holding the graph mutex: it may pull, push, allocate
//           and report.
//   [audio] an audio callback: it takes no lock but the engine mutex's
//           bounded wait, allocates and frees nothing, shows nothing, never
//           walks the graph (no pull, push or trigger) and reports through
//           the audio report ring.
//   [rt]    any thread, an audio callback included: it takes no lock,
//           allocates and frees nothing, shows nothing, walks nothing and
//           reads only what stays fixed while the component lives, or
//           atomics.
//   "(engine lock held)" adds that the caller holds the engine mutex. Debug
//   builds check the graph-mutex part where every walk and change passes:
//   the links, the connectors' link lists and the wireless partner lists.
//
// Names the other subsystems use, settled here:
// - The engine root is CSynthBase (the shell's CSynth derives from it); the
//   module is CInstModuleBase (CInstCustom derives from it); a sound process
//   is CSoundProcessBase (CSoundProcess derives from it).
// - The compile slots write machine code into a pf::CodeSink; its position
//   is the write position, advanced by what is written.
// - FirstInputCompile, FirstInputAllocateOffsets, FirstInputGetOffset and
//   FirstInputInitVoiceData are the non-virtual helpers on input 0 that the
//   engine's own section compile calls.
// - There is no slot that recounts wireless relations: editors relink a
//   component's wireless partners through the module.
#pragma once

#include <vector>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/RelaxedAtomic.h"
#include "core/graph/ValueRecords.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CArchive;
class CInitDataContext;
class CInstModuleBase;
class CLink;
class CSoundProcessBase;
class CSymbol;
class CSynthBase;

namespace pf {
class CodeSink;

// The number of slots of the component interface, and the name of each (for
// diagnostics); null outside 0 to 214. [any]
inline constexpr int kInstSlotCount = 215;
const char* InstSlotName(int slot);
} // namespace pf

class CInstBase : public CObject {
public:
    // Connectors come from the symbol unless it is null or the module's (type
    // id 1): outputs first, numbered 0, 1, 2 ... in pin order, then inputs.
    // The root is for derived classes; the base does not keep it. [gui]
    CInstBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
              BYTE gridY);
    CInstBase(const CInstBase&) = delete;
    CInstBase& operator=(const CInstBase&) = delete;

    // ===== Non-virtual operations ==========================================

    // A new evaluation stamp from the engine root, or from the process-wide
    // counter outside any engine. [any]
    int NextCallId();
    // True while the engine root sends one trigger down several links, and
    // always outside an engine. [any]
    bool InTriggerFanOut();
    // True while the engine root holds its schematic back (CSynthBase::IsHeld):
    // a component that reaches outside the program then does nothing. False
    // outside an engine. [any]
    bool IsHeldBack();
    // True when the module is the parent, the parent's parent, and so on.
    // [any]
    bool IsInsideModule(const CInstModuleBase* module) const;
    // The first connector whose pin cell (c, r) has (c - 1) * cell < x <
    // (c + 1) * cell and the same for y; pixels. Null when none. [gui]
    COutConnector* FindOutConnectorAt(float x, float y, float cellSize) const;
    CInConnector* FindInConnectorAt(float x, float y, float cellSize) const;
    // The symbol's shadow, then those of the output and input pins. [gui]
    void DrawShadows(Gdiplus::Graphics* graphics, float zoom);

    // The stream chain behind input 0, for the engine's own section:
    // compiles one stage, lays out its data, answers the data offset of its
    // value (negative when there is no input) and initialises one lane.
    // (engine lock held) [any]
    void FirstInputCompile(int stamp, BYTE* dataBase, int stage, pf::CodeSink& code);
    void FirstInputAllocateOffsets(int stamp, int& size);
    int FirstInputGetOffset(int stamp);
    void FirstInputInitVoiceData(int stamp, CSoundProcessBase* process, int lane);

    // ----- Fields, read and written by derived classes and the module
    const CSymbol* GetSymbol() const { return m_pSymbol; }
    // The type id of the symbol; 0 without one.
    short GetTypeId() const;
    CInstModuleBase* GetParent() const { return m_pParentInstCustom; }
    void SetParent(CInstModuleBase* parent) { m_pParentInstCustom = parent; }
    int GetInputCount() const { return int(m_inputs.size()); }
    int GetOutputCount() const { return int(m_outputs.size()); }
    // The connector at an index; null outside the array. [any]
    CInConnector* GetInput(int index) const;
    COutConnector* GetOutput(int index) const;

    std::vector<CInConnector*> m_inputs;   // owned, in pin order
    std::vector<COutConnector*> m_outputs; // owned, in pin order
    CInstModuleBase* m_pParentInstCustom;  // null outside any module
    const CSymbol* m_pSymbol;              // not owned
    CString m_caption;
    // The stamp of the last relink, link-changed or type propagation that
    // passed; derived classes use it as their own last-stamp store.
    pf::Relaxed<int> m_lastPropagationStamp{-1};
    short m_indexInParent = -1; // position in the module's content
    BYTE m_gridX;
    BYTE m_gridY;

    // ===== Slots 0 to 2: CObject =========================================
    // 0 GetRuntimeClass: CObject's record. 2 Serialize: does nothing; the
    // schematic uses slots 19 and 20.
    // slot 1: tells every engine root (CSynthBase::NotifyInstDestroyed),
    // then deletes the inputs, then the outputs. [gui]
    ~CInstBase() override;

    // ===== Schematic drawing and hit tests =================================
    // slot 3: symbol, pins and caption at the grid position. `place` and
    // clip serve the module's panel drawing: a component standing in for a
    // module (the Ref) has the module draw its panel at the place's grid
    // position. The base ignores both. [gui]
    virtual void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                      const Gdiplus::RectF* clip);
    // slot 4: the same at a pixel position (grid position = pixels / zoom).
    // [gui]
    virtual void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom);
    virtual void DrawExtra(float x, float y, Gdiplus::Graphics* graphics, float zoom); // slot 5 [gui]
    virtual void DrawConnectors(Gdiplus::Graphics* graphics, float zoom); // slot 6 [gui]
    // slot 7: inside the extent of slot 13, edges included. [gui]
    virtual bool HitTest(int x, int y, float zoom);
    // slot 8: the selection outline at grid position (x, y). [gui]
    virtual void DrawSelection(Gdiplus::Graphics* graphics, float zoom, int x, int y);
    virtual int GetInstKind();                     // slot 9: 2 (the module 3) [rt]
    virtual int MapKindCode(int code);             // slot 10: 0 -> 1, 1 -> 2, else 0 [rt]
    virtual void SetConnectorOwnerIndex(int index);   // slot 11 [gui]
    virtual void SetConnectorOwnerIndexIn(int index); // slot 12 [gui]
    // slot 13: the pixel rectangle of the symbol's extent, truncated;
    // unchanged without a symbol. [gui]
    virtual void GetExtent(int& x, int& y, int& width, int& height, float zoom);
    virtual void Reserved14(); // slot 14: the schematic view leaves the module [gui]
    virtual void Reserved15(); // slot 15: the schematic view enters the module [gui]
    // slot 16: whether the component owns the edit control with this id. [gui]
    virtual bool Reserved16(UINT controlId);
    // slot 17: the owned edit control's text changed. [gui]
    virtual void Reserved17(UINT notification);

    // ===== Voices (1) ======================================================
    // slot 18: drops references to a process before it is deleted. [any]
    virtual void RemoveVoiceRef(CSoundProcessBase* process);

    // ===== Loading and saving ==============================================
    // slot 19: reads the component record after its type id. [gui]
    virtual void LoadBin(CArchive& archive, WORD fileVersion);
    // slot 20: writes the component record with its type id. [gui]
    virtual void SaveBin(CArchive& archive);

    // ===== Schematic mouse and windows =====================================
    virtual void OnLButtonDown(CMouseEvent* event);  // slot 21 [gui]
    // slot 22: whether the component takes the mouse at a point in its local
    // grid units. [gui]
    virtual bool OnLButtonDblClk(float x, float y);
    virtual void LoadData(CArchive& archive, WORD fileVersion); // slot 23 [gui]
    virtual void SaveData(CArchive& archive);                  // slot 24 [gui]
    virtual void OnRedrawTimer();                              // slot 25 [gui]
    virtual void OnAudioBlockInternal(int frames);             // slot 26 [audio]
    // slot 27: components with a window of their own create it. [gui]
    virtual void CreateFrontPanelWindow(CWnd* parent, float zoom, int scrollX, int scrollY);
    virtual void MoveBy(int dx, int dy, float zoom);          // slot 28: wraps modulo 256 [gui]
    virtual void MoveTo(int x, int y, float zoom);            // slot 29 [gui]
    virtual void MoveByAndNotify(int dx, int dy, float zoom); // slot 30: adds, then slot 29 [gui]
    virtual void DestroyFrontPanelWindow();                   // slot 31 [gui]
    virtual void Reserved32(int a, int b, int c);             // slot 32 [gui]

    // ===== Voices (2) ======================================================
    // slot 33: a voice source rebuilds its links to the voice data after a
    // compile. (engine lock held) [any]
    virtual void RebuildVoiceLinks(int compileKey, BYTE* dataBlock);
    // slot 34: a poly section lays out its voice data from the running size.
    // (engine lock held) [any]
    virtual void SetVoiceData(int stamp, int& size);
    virtual void OnVoiceLaneStart(int stamp, CSoundProcessBase* process, int lane); // slot 35 [midi]
    virtual void OnVoiceLaneCopy(int stamp, CSoundProcessBase* process, int lane);  // slot 36 [midi]
    virtual void OnVoiceProcessFree(int stamp, CSoundProcessBase* process);         // slot 37 [midi]
    virtual void OnVoiceProcessNew(CSoundProcessBase* process);                     // slot 38 [midi]

    // ===== Grid, size, panel mouse =========================================
    virtual BYTE GetGridX(); // slot 39 [any]
    virtual BYTE GetGridY(); // slot 40 [any]
    virtual void SetWidth(float width, float height); // slot 41 [gui]
    virtual bool IsResizable();                       // slot 42 [gui]
    virtual void OnLButtonUp(UINT flags, int x, int y); // slot 43 [gui]
    // slot 44: a drag in pixels; the record carries the zoom. [gui]
    virtual void OnMouseMove(UINT flags, int x, int y, CMouseEvent* event);
    virtual void DrawFrontPanel(float x, float y, Gdiplus::Graphics* graphics, float zoom); // slot 45 [gui]
    virtual bool HitTestFrontPanel(float x, float y); // slot 46 [gui]
    virtual void OnAfterLoad();                       // slot 47 [gui]
    virtual bool HasTag(const char* tag);             // slot 48: the symbol's tag test [rt]
    virtual void OnInLinkChanged(short inIndex);      // slot 49 [gui]
    // slot 50: resets adaptive stream connectors once an output lost its
    // last link. [gui]
    virtual void OnOutLinkChanged(short outIndex);

    // ===== Stream compile (R2L) ============================================
    // (engine lock held) [any] for all of them.
    virtual void R2L_AllocateOffsets(int passStamp, int& offset, short index);          // slot 51
    virtual void R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset,
                                        short index);                                  // slot 52
    virtual void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
                             short index);                                             // slot 53
    virtual void R2L_BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                                pf::CodeSink& code, short index);                      // slot 54
    virtual void R2L_InitData(int passStamp, CInitDataContext* context, short index);   // slot 55
    virtual void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
                               short index);                                           // slot 56
    virtual void R2L_BusInitSound(CString busName, int passStamp, CSoundProcessBase* process,
                                  int lane, short index);                              // slot 57
    virtual void R2L_BusInitData(CString busName, int passStamp, CInitDataContext* context,
                                 short index);                                         // slot 58
    virtual int R2L_GetOffset(short index);                                           // slot 59
    virtual int R2L_BusGetOffset(CString busName, short index);                       // slot 60

    // ===== Pulls (R2L) =====================================================
    virtual void R2L_SetMouseCapture(int stamp, CLink* link, short index);    // slot 61 [gui]
    virtual void R2L_ReleaseMouseCapture(int stamp, short index);            // slot 62 [gui]
    virtual float R2L_GetFloat(int stamp, short index);                      // slot 63 [any]
    virtual int R2L_GetInt(int stamp, short index);                          // slot 64 [any]
    virtual CString R2L_GetString(int stamp, short index, int mode);         // slot 65 [any]
    virtual Gdiplus::RectF* R2L_GetArea(int stamp, short index);             // slot 66 [any]
    virtual Gdiplus::ARGB* R2L_GetColor(int stamp, short index);             // slot 67 [any]
    virtual Gdiplus::Pen* R2L_GetPen(int stamp, float scale, short index);   // slot 68 [gui]
    virtual CPointBuffer* R2L_GetPointArray(int stamp, short index);         // slot 69 [any]
    virtual bool R2L_GetBoolean(int stamp, short index);                     // slot 70 [any]
    virtual Gdiplus::Font* R2L_GetFont(int stamp, float scale, short index); // slot 71 [gui]
    virtual CBitmapHolder* R2L_GetPFBitmap(int stamp, short index);          // slot 72 [any]
    virtual Gdiplus::StringFormat* R2L_GetStringFormat(int stamp, short index); // slot 73 [gui]
    virtual CFloatBuffer* R2L_GetFloatList(int stamp, short index);          // slot 74 [any]
    virtual CCode* R2L_GetCodeObject(int stamp, short index);                // slot 75 [any]
    virtual float R2L_BusGetFloat(CString busName, int stamp, short index);  // slot 76 [any]
    virtual int R2L_BusGetInt(CString busName, int stamp, short index);      // slot 77 [any]
    virtual CString R2L_BusGetString(CString busName, int stamp, short index); // slot 78 [any]
    virtual Gdiplus::RectF* R2L_BusGetArea(CString busName, int stamp, short index); // slot 79 [any]
    virtual Gdiplus::ARGB* R2L_BusGetColor(CString busName, int stamp, short index); // slot 80 [any]
    virtual CFloatBuffer* R2L_BusGetFloatList(CString busName, int stamp, short index); // slot 81 [any]
    virtual Gdiplus::Pen* R2L_BusGetPen(CString busName, int stamp, float scale,
                                        short index);                        // slot 82 [gui]
    virtual bool R2L_GetVstCanDo(int stamp, CString capability, short index); // slot 83 [any]
    virtual CVstParamInfo* R2L_GetVstParamName(int stamp, int parameter, short index); // slot 84 [any]
    virtual CInstModuleBase* R2L_GetInstCustom(int stamp, short index);      // slot 85 [any]
    virtual void R2L_Invalidate(int stamp, short index);                     // slot 86 [gui]
    virtual void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index); // slot 87 [gui]
    virtual int R2L_Reserved88(int a, int b);                                // slot 88 [any]
    // slot 89: components of a collecting kind (hosted plug-ins) add
    // themselves, once per visit key (the compile's stamp). (engine lock
    // held) [any]
    virtual void R2L_SetDataBase(int visitKey, CInstPtrArray* list, short index);
    // slot 90: a preset parameter component announces a change. [any]
    virtual void R2L_PresetChange(int stamp, CInstBase* parameter, short index);

    // ===== Pushes (L2R) ====================================================
    virtual void L2R_TriggerId(int stamp, short index);                      // slot 91 [any]
    virtual void L2R_BusTriggerId(CString busName, int stamp, short index);  // slot 92 [any]
    // slot 93: status without the channel bits (128 ... 224), channel 1-16.
    // [midi]
    virtual void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2,
                               short index);
    virtual void L2R_MidiAllNotesOff(int stamp, short index);                // slot 94 [midi]
    virtual void L2R_PolyRefresh(int stamp, int value, short index);         // slot 95 [any]
    virtual void L2R_PolyRefreshLane(int stamp, int value, int lane, short index); // slot 96 [any]
    // slot 97 (engine lock held) [any]
    virtual void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index);
    // slot 98 (engine lock held) [any]
    virtual void L2R_BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list,
                                        short index);
    virtual void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index); // slot 99 [gui]
    virtual void L2R_GetPresetInsts(CInstPtrArray* list, short index);       // slot 100 [gui]
    virtual void L2R_MouseEvent(int stamp, CMouseEvent* event, short index); // slot 101 [gui]
    // slot 102: the index sixth; the draw owner is passed on unchanged; the
    // clip rectangle is in zoomed units or null. [gui]
    virtual void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                           short index, CInstBase* drawOwner, const Gdiplus::RectF* clip);
    // slot 103: x and y in grid squares. [gui]
    virtual bool L2R_HitTest(int flag, int stamp, float x, float y, short index);
    virtual int L2R_GetWantedType(int stamp, short index);                   // slot 104 [gui]
    virtual void L2R_Reserved105(int a, int b, int type, short index);       // slot 105 [gui]
    virtual void L2R_SetVstParameter(int stamp, int parameter, float value, short index); // slot 106 [any]
    virtual void L2R_SetNProgs(int count, short index);                      // slot 107 [gui]
    virtual void L2R_SetCurrentProg(int program, int force, short index);    // slot 108 [any]
    virtual void L2R_SetProgName(const CString& name, short index);          // slot 109 [gui]
    virtual void L2R_SaveCurrentProg(short index);                           // slot 110 [gui]
    virtual void L2R_SetLock(int lock, short index);                         // slot 111 [gui]
    virtual CRule* L2R_GetRule(int stamp, short index);                      // slot 112 [any]

    // ===== Graph membership and editing ====================================
    // slot 113: detaches every link at its far end: inputs' links from their
    // outputs, then outputs' links from their inputs. [gui]
    virtual void UnlinkAll();
    virtual void RelinkAll(); // slot 114: reattaches them in the same order [gui]
    // slot 115: the new value of an edit (a list of value pointers; the first
    // is the value text). [gui]
    virtual void OnEditDone(CPtrArray* items);
    // slot 116: the current edit values; the base shows "Error: GetData" and
    // answers an empty list. [gui]
    virtual CPtrArray GetEditItems();
    virtual void SetEditText(const CString& text); // slot 117 [gui]
    virtual int GetEditMode(int x, int y);         // slot 118: -1 [gui]
    // slot 119: the symbol's pin test; the argument is a name index (the
    // type chooser's numbering, ConnectorTypes.h), not a type code. [any]
    virtual bool HasPinOfType(int nameIndex);
    virtual bool IsValueBox();                     // slot 120 [gui]
    virtual void StartEdit();                      // slot 121 [gui]
    virtual CString GetTypeName();                 // slot 122: the display name [any]
    virtual CString GetHelpText();                 // slot 123 [any]
    virtual bool IsModule();                       // slot 124 [rt]
    virtual void OnReload();                       // slot 125 [gui]
    virtual bool Reserved126();                    // slot 126: true only for type id 120 [gui]
    virtual bool HasFrontPanel();                  // slot 127 [gui]
    // slot 128: per-reference components append their state items. [gui]
    virtual void SetShowInParent(std::vector<CObject*>* items);
    virtual void SetStateValue(int value); // slot 129 [gui]
    virtual bool Reserved130();           // slot 130 [gui]
    // slot 131: a copy in the target module through a memory file; links
    // are not copied. Null without target or symbol. [gui]
    virtual CInstBase* Duplicate(CInstModuleBase* target);
    virtual bool IsInAdaptive(short inIndex);          // slot 132: Template input [any]
    virtual bool IsOutAdaptive(short outIndex);        // slot 133: Template output [any]
    virtual void SetInType(short inIndex, int type);   // slot 134 [gui]
    virtual void SetOutType(short outIndex, int type); // slot 135 [gui]
    virtual bool IsModuleOutput(short inIndex);        // slot 136 [any]
    virtual bool IsModuleInput(short outIndex);        // slot 137 [any]
    // slot 138: whether a new link on the input sends a trigger. [gui]
    virtual bool TriggerOnNewLink(short inIndex);
    virtual void ResetVoices(); // slot 139 (engine lock held) [gui]
    // slot 140: the window rectangle of an area (see CConnectorBase). [gui]
    virtual bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                                short index);
    virtual bool Reserved141(); // slot 141: true only for To Parent MGUI [gui]
    virtual bool Reserved142(); // slot 142: true only for To Parent Manager [gui]
    virtual CInConnector* GetInputConnector(short index); // slot 143 [any]

    // ===== Voices (3) ======================================================
    virtual void AddSoundProcess(CSoundProcessBase* process);                     // slot 144 [midi]
    virtual void EnvelopeStart(int stamp, CSoundProcessBase* process, int lane);   // slot 145 [midi]
    virtual void EnvelopeRelease(int stamp, CSoundProcessBase* process, int lane); // slot 146 [midi]
    virtual bool IsTimerLike();              // slot 147 [gui]
    virtual int GetVoiceDataSize(int stamp); // slot 148 [midi]
    virtual void ReleaseShared();            // slot 149 [gui]

    // ===== Relinking and arrays ============================================
    // slot 150: stream components pass it on once per stamp; audio outputs
    // recompile their section. [gui]
    virtual void L2R_ReLink(int stamp, short index);
    virtual void L2R_OffsetChange(int stamp, short index);                  // slot 151 [gui]
    virtual void L2R_DataChange(int stamp, short index);                    // slot 152 [gui]
    virtual CBitmapArray* R2L_GetBitmapArray(int stamp, short index);       // slot 153 [any]
    virtual Gdiplus::Bitmap* R2L_GetBitmap(int stamp, short index);         // slot 154 [any]
    virtual CStringArray* R2L_GetStringArray(int stamp, short index);       // slot 155 [any]
    virtual CIntArray* R2L_GetIntArray(int stamp, short index);             // slot 156 [any]
    virtual CMemBlock* R2L_GetMem(int stamp, short index);                  // slot 157 [any]
    virtual CMemBlockArray* R2L_GetMemArray(int stamp, short index);        // slot 158 [any]
    virtual CFloatArray* R2L_GetFloatArray(int stamp, short index);         // slot 159 [any]
    virtual void OnUnlinked(); // slot 160: the component left its engine [gui]
    virtual void OnRelinked(); // slot 161: the component rejoined it [gui]
    // slot 162: passes the stamp down every output once per stamp. [gui]
    virtual void L2R_LinkChanged(int stamp, short index);
    // slot 163 (engine lock held) [any]
    virtual int R2L_GetDataSize(int passStamp, int stage, short index);
    virtual void L2R_BusReLink(CString busName, int stamp, short index);      // slot 164 [gui]
    virtual void L2R_BusOffsetChange(int stamp, CString busName, short index); // slot 165 [gui]
    // slot 166: retypes the adaptive stream connectors once per stamp. [gui]
    virtual void R2L_SetInOutType(int stamp, int type, short index);

    // ===== Property panels and queries =====================================
    virtual bool IsSelectorLike(); // slot 167 [gui]
    // slot 168: the control module of the properties link changed. [gui]
    virtual void OnEditChange(int stamp, int index);
    virtual bool GetEditFlag();                  // slot 169 [gui]
    virtual CPropertiesLink* GetEditValue();     // slot 170: the properties link [gui]
    virtual void CloseEdit();                    // slot 171 [gui]
    virtual bool IsWirelessInput();              // slot 172 [rt]
    virtual bool IsWirelessOutput();             // slot 173 [rt]
    virtual bool IsInGroup();                    // slot 174: a tag filter [gui]
    virtual void L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short index); // slot 175 [gui]
    virtual bool IsInAdapts(short inIndex);         // slot 176: Stream input [any]
    virtual bool IsOutAdapts(short outIndex);       // slot 177: Stream output [any]
    virtual bool IsInStreamAdapts(short inIndex);   // slot 178: StreamBoolean input [any]
    virtual bool IsOutStreamAdapts(short outIndex); // slot 179: StreamBoolean output [any]
    // slot 180: the index second; -1 for no cursor. [gui]
    virtual int L2R_GetMouseCursor(int stamp, short index, float x, float y);
    virtual Gdiplus::RectF* R2L_GetViewArea(int stamp, short index); // slot 181 [gui]
    virtual void L2R_ViewAreaChanged(int stamp, short index);        // slot 182 [gui]
    virtual void L2R_RelinkInLinksChanged(int stamp, short index);   // slot 183 [gui]
    // slot 184: slot 47 with the engine root's redraws suspended. [gui]
    virtual void AfterLoadNoRedraw();
    virtual CDatabase* R2L_GetDataBase(int stamp, short index);              // slot 185 [any]
    virtual void L2R_RecordSet(int stamp, CRecordset* recordSet, short index); // slot 186 [any]
    virtual CFloatArray* R2L_BusGetFloatArray(CString busName, int stamp, short index);   // slot 187 [any]
    virtual CIntArray* R2L_BusGetIntArray(CString busName, int stamp, short index);       // slot 188 [any]
    virtual CStringArray* R2L_BusGetStringArray(CString busName, int stamp, short index); // slot 189 [any]
    // slots 190, 191: the connector at an index (components that grow their
    // connectors create it); null at or beyond the count. [gui]
    virtual CInConnector* AddInputConnector(short index);
    virtual COutConnector* AddOutputConnector(short index);
    virtual void Reserved192(int a, int b);                                       // slot 192 [gui]
    virtual void OnVoiceLaneUpdate(int stamp, CSoundProcessBase* process, int lane); // slot 193 [midi]
    virtual void Reserved194(int a, int b, int c);                                // slot 194 [gui]
    virtual void OnAudioBlockInternal2();                                         // slot 195 [audio]
    virtual void R2L_BusSetInOutType(CString busName, int stamp, int type, short index); // slot 196 [gui]
    virtual void CreateBuiltInModule();      // slot 197 [gui]
    virtual CObject* GetBuiltInModuleValue(); // slot 198 [gui]
    virtual void UpdateBuiltInModule();      // slot 199 [gui]
    // slot 200: the engine root; the base asks its parent, the module
    // answers the root it holds. Null outside an engine. [any]
    virtual CSynthBase* GetRoot();
    virtual void OnSamplePosition();   // slot 201 (engine lock held) [gui]
    virtual bool HasFrontPanelFlag();  // slot 202 [gui]
    virtual float* R2L_GetColorMatrix(int stamp, short index);                   // slot 203 [any]
    virtual float* R2L_BusGetColorMatrix(CString busName, int stamp, short index); // slot 204 [any]
    virtual void OnSampleRateChanged(); // slot 205 [gui]
    virtual bool L2R_AmIRunning(int stamp, short index); // slot 206 [any]
    // slot 207 (engine lock held) [any]
    virtual void R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short index);
    virtual bool IsCompiledFor(int stamp); // slot 208 [any]

    // ===== Voice events ====================================================
    virtual void L2R_VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source,
                              short index);                                            // slot 209 [midi]
    virtual void L2R_VoiceAttack(int stamp, int voiceId, int note, int velocity, short index);  // slot 210 [midi]
    virtual void L2R_VoiceUpdate(int stamp, int voiceId, int note, int velocity, short index);  // slot 211 [midi]
    virtual void L2R_VoiceRelease(int stamp, int voiceId, int note, int velocity, short index); // slot 212 [midi]
    virtual void R2L_BusGetNames(int stamp, CStringArray* list, short index); // slot 213 [any]
    virtual int R2L_BusReserved214(CString busName, int a, int b);           // slot 214 [any]

private:
    // The symbol, its pins and the caption at a grid position given as
    // floats (a pixel position divided by the zoom for DrawAt).
    void DrawAtGrid(Gdiplus::Graphics* graphics, float zoom, float gx, float gy, int shadowX,
                    int shadowY);
    // Whether the load progress registered with the engine root has been
    // cancelled; steps it when it has not.
    bool ProgressCancelled();
};
