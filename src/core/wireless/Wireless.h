// Wireless links: calls that travel between components without a drawn link.
// Files: WirelessOutput.cpp, WirelessInput.cpp, WirelessDraw.cpp; the
// module's searches are in InstCustomWireless.cpp.
//
// A wireless output (CInstWirelessOutput: type id 401 "Wireless Output", 419
// "Module Wireless Output") has one input connector; a wireless input
// (CInstWirelessInput, type id 402) has one output connector. An output and
// an input are partners when the output's input 0 and the input's output 0
// have the same connector type, their captions (the link name) are equal
// byte for byte, and the input lies below the output in the module tree as
// the module's LinkWirelessInputs searches it:
// inputs in the output's own module are not partners, inputs in the modules
// below are, depth first in content order; a module holding its own matching
// plain output shields the modules below it. A Module Wireless Output
// searches from its module's parent down and skips its own module.
//
// Each output keeps its partners in order and passes the pushes (L2R) that
// reach it on through output 0 of every partner; each input keeps the
// outputs that took it as partner and answers pulls (R2L) on its output from
// their input connectors, merging as an input connector merges over its
// links (floats and ints summed, strings joined, arrays element by element;
// a Boolean comes from the first partner alone).
//
// Partners are found only by a relink: the engine-wide one (RelinkEngineWireless,
// after a load or when the engine is asked), and the module's relinks of
// what an edit touched (the module's RelinkWirelessOutputs and
// RelinkWirelessOf). Between relinks the lists stay as they are, also when
// captions or types change.
//
// Threads: the partner lists are graph state. Pushes and pulls walk them on
// the thread that makes them (GUI, MIDI input, timers, workers), and
// relinks, unlinks, creation and destruction change them, always with the
// graph mutex held (the engine-wide relink also under the engine mutex); so
// no walk ever meets a partner while it is being deleted. A walk reads the
// list by position, re-reading it at every step, as link walks do: a
// partner that changes the list inside a push cannot make the walk read past
// its end, and a partner deleted meanwhile has left the list. Walks and edits
// check the contract (pf::CheckGraphWalk, pf::CheckGraphChange). Audio
// threads never walk the graph.
//
// Connector-type flags (m_typeFlags) of both kinds: bit 0 the type was fixed
// by an explicit setting, bit 1 the connector follows the stream family
// (Poly, Mono, Mono4, Stream), bit 2 it follows the boolean stream family
// (PolyBoolean, MonoBoolean, StreamBoolean).
#pragma once

#include <vector>

#include "core/graph/InConnector.h"
#include "core/graph/InstBase.h"

class CInstCustom;
class CInstWirelessInput;
class CInstWirelessOutput;

namespace pf {

// The wireless components of a module's generated sub-graphs, each null
// while its sub-graph is off: the front-panel sub-graph's wireless output
// and wireless input, and the properties sub-graph's wireless output.
struct SubGraphWireless {
    CInstWirelessOutput* frontPanelOutput = nullptr;
    CInstWirelessInput* frontPanelInput = nullptr;
    CInstWirelessOutput* propertiesOutput = nullptr;
};

// The module's switched-on sub-graphs' wireless components; none for null.
// [gui]
SubGraphWireless GetSubGraphWireless(const CInstCustom* module);

// The engine-wide relink (CSynth::RelinkWireless): under the engine mutex,
// every wireless output of the root's list detaches its partners, then every
// one relinks, both in list order (creation order). [gui]
void RelinkEngineWireless(CSynthBase* root);

} // namespace pf

// ===========================================================================
// CInstWirelessOutput
// ===========================================================================
class CInstWirelessOutput : public CInstBase {
public:
    using Partners = std::vector<CInstWirelessInput*>;

    // With a root: appended to the root's wireless-output list and
    // registered (CSynthBase::RegisterInst). [gui]
    CInstWirelessOutput(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                        BYTE gridX, BYTE gridY);
    // Leaves the root's lists, then detaches every partner and every input
    // that was switched off while it was a partner. [gui]
    ~CInstWirelessOutput() override;

    // ----- Matching: same connector type on input 0 (output 0 of an
    // input), captions equal byte for byte. False when a connector is
    // missing. [any]
    bool Matches(CInstWirelessInput* input);
    bool Matches(CInstWirelessOutput* other);

    // ----- Partners
    // Detaches, then searches the module tree from the parent module (the
    // parent's parent for the module kind), tells each partner found and,
    // for a View output, orders the partners by their order numbers and
    // renumbers them 0, 1, 2 ... Nothing outside a module. [gui]
    void Relink();
    // Every partner forgets this output, then the list is emptied. [gui]
    void DetachPartners();
    // Appends the input when it matches; whether it did. [gui]
    bool AddPartner(CInstWirelessInput* input);
    // Inserts a matching input at a place (negative: 0; at or beyond the end:
    // appended); nothing when it is a partner already. [gui]
    void InsertPartner(CInstWirelessInput* input, int place);
    // Removes the first occurrence. [gui]
    void RemovePartner(CInstWirelessInput* input);
    // An input switched off (its OnUnlinked) leaves the partners but still
    // names this output; ResumePartner puts it back at its order number
    // when it is switched on again. ForgetInput drops an input that goes
    // away for good. [gui]
    void SuspendPartner(CInstWirelessInput* input);
    void ResumePartner(CInstWirelessInput* input);
    void ForgetInput(CInstWirelessInput* input);
    // The editor's stacking of View partners: moves the partner at the
    // input's order number to a place and renumbers; nothing with fewer than
    // two partners, a place already held, or a place outside the list. [gui]
    void MovePartner(CInstWirelessInput* input, int place);
    // With no partners: whether the input's order number is -1; otherwise
    // whether it is the last place. [gui]
    bool IsLastPartner(CInstWirelessInput* input);
    // The partners in order; valid until the next graph change. [any]
    const Partners& GetPartners() const { return m_partners; }
    int GetPartnerCount() const { return int(m_partners.size()); } // [any]

    // ----- Type tests on input 0 and m_typeFlags. [any]
    bool FollowsStreams();
    bool FollowsBooleanStreams();
    bool IsFixedStream();
    bool IsFixedBooleanStream();

    // Added after the last slot of the component interface: true for the
    // Module Wireless Output (419). [any]
    virtual bool IsModuleWirelessOutput();

    // ===== Drawing (WirelessDraw.cpp) =======================================
    // slots 3 and 4: the component as any other, then the wireless emblem,
    // light green with partners, grey without. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;

    // ===== Component slots, in slot order ==================================
    // slots 23, 24: the type code of input 0 (32 bits) and the flags byte;
    // before version 60 any flags other than 0 read as 1. A type code outside
    // 0 to 44 fails the load (CArchiveException badSchema). [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    // slot 47: a fixed (boolean) stream pushes its type upstream. [gui]
    void OnAfterLoad() override;
    // slot 49: a Template input takes its source's type; an adaptive input
    // without links goes back to Template; linked from a Module Properties
    // GUI (400) with no caption, the caption becomes "Properties". [gui]
    void OnInLinkChanged(short inIndex) override;

    // Pushes fanned out to output 0 of every partner, in partner order.
    void L2R_TriggerId(int stamp, short index) override;                         // slot 91 [any]
    void L2R_BusTriggerId(CString busName, int stamp, short index) override;     // slot 92 [any]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2,
                       short index) override;                                    // slot 93 [midi]
    void L2R_MidiAllNotesOff(int stamp, short index) override;                   // slot 94 [midi]
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override; // slot 97
    void L2R_BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list,
                                short index) override;                           // slot 98
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index) override;  // slot 99 [gui]
    void L2R_GetPresetInsts(CInstPtrArray* list, short index) override;          // slot 100 [gui]
    // slot 101: partners in reverse order. [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                   short index, CInstBase* drawOwner,
                   const Gdiplus::RectF* clip) override;                         // slot 102 [gui]
    // slot 103: true at the first partner that answers true. [gui]
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override;
    void L2R_SetVstParameter(int stamp, int parameter, float value, short index) override; // slot 106
    void L2R_SetNProgs(int count, short index) override;                         // slot 107 [gui]
    void L2R_SetCurrentProg(int program, int force, short index) override;       // slot 108 [any]
    void L2R_SetProgName(const CString& name, short index) override;             // slot 109 [gui]
    void L2R_SaveCurrentProg(short index) override;                              // slot 110 [gui]
    void L2R_SetLock(int lock, short index) override;                            // slot 111 [gui]
    CRule* L2R_GetRule(int stamp, short index) override; // slot 112: the first partner [any]
    // slot 113, 114: the base, then OnUnlinked / OnRelinked. [gui]
    void UnlinkAll() override;
    void RelinkAll() override;
    CString GetTypeName() override; // slot 122 [any]
    CString GetHelpText() override; // slot 123 [any]
    // slot 131: the base copy; the copy's input then goes back to Template,
    // Stream or StreamBoolean as its flags say. [gui]
    CInstBase* Duplicate(CInstModuleBase* target) override;
    bool IsInAdaptive(short inIndex) override; // slot 132 [any]
    // slot 134: an explicit setting (see WirelessOutput.cpp). [gui]
    void SetInType(short inIndex, int type) override;
    bool IsModuleOutput(short inIndex) override; // slot 136: true [any]
    void L2R_ReLink(int stamp, short index) override;       // slot 150 [gui]
    void L2R_OffsetChange(int stamp, short index) override; // slot 151 [gui]
    // slot 160: leaves the root's lists and detaches the partners; 161:
    // rejoins the lists (partners come back with the next relink). Each acts
    // once per switch. [gui]
    void OnUnlinked() override;
    void OnRelinked() override;
    // slot 162: a fixed (boolean) stream pushes its own type upstream once
    // per stamp; otherwise every partner's output passes the push on. [gui]
    void L2R_LinkChanged(int stamp, short index) override;
    void L2R_BusReLink(CString busName, int stamp, short index) override; // slot 164 [gui]
    // slot 166: from a partner input; see WirelessOutput.cpp. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;
    bool IsWirelessOutput() override; // slot 173: true [rt]
    // slot 175: appends itself once per stamp; not passed on. [gui]
    void L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short index) override;
    bool IsInAdapts(short inIndex) override;       // slot 176 [any]
    bool IsInStreamAdapts(short inIndex) override; // slot 178 [any]
    // slot 180: partners in reverse order, the first answer other than -1.
    // [gui]
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override;
    void L2R_ViewAreaChanged(int stamp, short index) override;      // slot 182 [gui]
    void L2R_RelinkInLinksChanged(int stamp, short index) override; // slot 183 [gui]
    // slot 184: one trigger with a new stamp through every partner, with the
    // root's redraws suspended. [gui]
    void AfterLoadNoRedraw() override;
    // slot 206: true at the first partner that answers true. [any]
    bool L2R_AmIRunning(int stamp, short index) override;
    void L2R_VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source,
                      short index) override;                                            // slot 209
    void L2R_VoiceAttack(int stamp, int voiceId, int note, int velocity, short index) override;  // slot 210
    void L2R_VoiceUpdate(int stamp, int voiceId, int note, int velocity, short index) override;  // slot 211
    void L2R_VoiceRelease(int stamp, int voiceId, int note, int velocity, short index) override; // slot 212

    BYTE m_typeFlags = 0;
    // The last stamp for which a fixed stream pushed its type (and the
    // wireless-output collection's once-per-stamp mark).
    int m_lastLinkStamp = -1;

private:
    // Output 0 of every partner, in partner order; the reversed walk stops
    // once f answers true.
    template <class F>
    void ForEachPartnerOutput(F f) const;
    template <class F>
    void ForEachPartnerOutputReversed(F f) const;
    // The root's lists. [gui]
    void JoinRoot();
    void LeaveRoot();
    void InputPassesTypeUp(int stamp, int type);

    CSynthBase* m_pRoot; // the root this output was built with
    bool m_switchedOff = false;
    // A link-change push or a type push is under way: one that comes back
    // round a wireless loop ends there.
    bool m_inLinkChanged = false;
    bool m_inTypePush = false;
    Partners m_partners;
    std::vector<CInstWirelessInput*> m_suspended; // switched-off inputs naming this output
};

// ===========================================================================
// CInstWirelessInput
// ===========================================================================
class CInstWirelessInput : public CInstBase {
public:
    using Outputs = std::vector<CInstWirelessOutput*>;

    // With a root: registered (CSynthBase::RegisterInst). Wireless inputs
    // are not listed by the root: outputs find them by the search. [gui]
    CInstWirelessInput(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                       BYTE gridX, BYTE gridY);
    // Leaves the registry and every output that names it. [gui]
    ~CInstWirelessInput() override;

    // ----- Partner list. [gui]
    // The wireless match, from this side. [any]
    bool Matches(CInstWirelessOutput* output);
    // Appends a matching output (once) and answers true; false otherwise.
    bool AddOutput(CInstWirelessOutput* output);
    // Removes every occurrence.
    void RemoveOutput(CInstWirelessOutput* output);
    // Empties the list without telling the outputs.
    void ClearOutputs();
    // The outputs in order; valid until the next graph change. [any]
    const Outputs& GetOutputs() const { return m_outputs; }
    int GetPartnerCount() const { return int(m_outputs.size()); } // [any]
    bool IsFirstInOrder() const { return m_order == 0; }

    // ----- The GUI components fed through output 0 (panel editor). [gui]
    // Whether the component is among those collected downstream.
    bool HasGuiInst(CInstBase* inst);
    // Their areas (x, y, width, height) in collection order; a zero
    // rectangle for a component without a GUI area.
    void CollectGuiAreas(std::vector<Gdiplus::RectF>& areas);
    // The union of those areas; (0, 0, 0, 0) when there are none.
    Gdiplus::RectF GetGuiAreaUnion();

    // ----- Type tests on output 0 and m_typeFlags. [any]
    bool FollowsStreams();
    bool FollowsBooleanStreams();
    bool IsFixedStream();
    bool IsFixedBooleanStream();

    // ===== Drawing (WirelessDraw.cpp) =======================================
    // slots 3 and 4: the component as any other, then the wireless emblem,
    // light green with partners, grey without. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;

    // ===== Component slots, in slot order ==================================
    // slots 23, 24: the type code of output 0 (byte), the flags byte (before
    // version 60 any flags other than 0 read as 1) and, from version 58, the
    // order number (16 bits). A type code outside 0 to 44 fails the load
    // (CArchiveException badSchema). [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    // slot 50: adapts output 0 to what was linked (see WirelessInput.cpp).
    // [gui]
    void OnOutLinkChanged(short outIndex) override;

    // Stream compile: only while output 0 has the type 0, Poly, Mono,
    // Template, PolyBoolean, PolyInt or Mono4; with one partner the call goes
    // to its input, with several to every one, summed into a slot of this
    // component. (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;  // slot 51
    void R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset,
                                short index) override;                          // slot 52
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
                     short index) override;                                     // slot 53
    void R2L_BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                        pf::CodeSink& code, short index) override;              // slot 54
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override; // slot 55
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
                       short index) override;                                   // slot 56
    void R2L_BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane,
                          short index) override;                                // slot 57
    void R2L_BusInitData(CString busName, int passStamp, CInitDataContext* context,
                         short index) override;                                 // slot 58
    int R2L_GetOffset(short index) override;                                    // slot 59
    int R2L_BusGetOffset(CString busName, short index) override;                // slot 60

    // Pulls answered from the partners' inputs (neutral without partners).
    void R2L_SetMouseCapture(int stamp, CLink* link, short index) override;    // slot 61 [gui]
    void R2L_ReleaseMouseCapture(int stamp, short index) override;            // slot 62 [gui]
    float R2L_GetFloat(int stamp, short index) override;                      // slot 63: sum [any]
    // slot 64: the sum of the partners' ints, each already truncated. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 65: joined in partner order, each asked with mode 0. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;             // slot 66 [any]
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;             // slot 67 [any]
    Gdiplus::Pen* R2L_GetPen(int stamp, float scale, short index) override;   // slot 68 [gui]
    // slot 70: the first partner alone; the others are not asked. [any]
    bool R2L_GetBoolean(int stamp, short index) override;
    Gdiplus::Font* R2L_GetFont(int stamp, float scale, short index) override; // slot 71 [gui]
    CBitmapHolder* R2L_GetPFBitmap(int stamp, short index) override;          // slot 72 [any]
    Gdiplus::StringFormat* R2L_GetStringFormat(int stamp, short index) override; // slot 73 [gui]
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;          // slot 74 [any]
    float R2L_BusGetFloat(CString busName, int stamp, short index) override;  // slot 76 [any]
    int R2L_BusGetInt(CString busName, int stamp, short index) override;      // slot 77 [any]
    CString R2L_BusGetString(CString busName, int stamp, short index) override; // slot 78 [any]
    Gdiplus::RectF* R2L_BusGetArea(CString busName, int stamp, short index) override; // slot 79
    Gdiplus::ARGB* R2L_BusGetColor(CString busName, int stamp, short index) override; // slot 80
    CFloatBuffer* R2L_BusGetFloatList(CString busName, int stamp, short index) override; // slot 81
    Gdiplus::Pen* R2L_BusGetPen(CString busName, int stamp, float scale,
                                short index) override;                        // slot 82 [gui]
    bool R2L_GetVstCanDo(int stamp, CString capability, short index) override; // slot 83 [any]
    CInstModuleBase* R2L_GetInstCustom(int stamp, short index) override;      // slot 85 [any]
    void R2L_Invalidate(int stamp, short index) override;                     // slot 86 [gui]
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override; // slot 87
    void R2L_PresetChange(int stamp, CInstBase* parameter, short index) override; // slot 90 [any]
    // slot 113, 114: the base, then OnUnlinked / OnRelinked. [gui]
    void UnlinkAll() override;
    void RelinkAll() override;
    CString GetTypeName() override; // slot 122 [any]
    CString GetHelpText() override; // slot 123 [any]
    // slot 131: the base copy; an adaptive copy goes back to Template, a
    // stream follower to Stream. [gui]
    CInstBase* Duplicate(CInstModuleBase* target) override;
    bool IsOutAdaptive(short outIndex) override; // slot 133 [any]
    // slot 135: an explicit setting (see WirelessInput.cpp). [gui]
    void SetOutType(short outIndex, int type) override;
    bool IsModuleInput(short outIndex) override; // slot 137: true [any]
    // slot 140: the partners in order, the four values put back before each;
    // true at the first that answers true. [gui]
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                        short index) override;
    CBitmapArray* R2L_GetBitmapArray(int stamp, short index) override; // slot 153 [any]
    Gdiplus::Bitmap* R2L_GetBitmap(int stamp, short index) override;   // slot 154 [any]
    // slots 155, 156, 159: one partner: its input's own array; several: the
    // arrays combined element by element into an array this component owns,
    // valid until the next such pull. [any]
    CStringArray* R2L_GetStringArray(int stamp, short index) override;
    CIntArray* R2L_GetIntArray(int stamp, short index) override;
    CMemBlock* R2L_GetMem(int stamp, short index) override;            // slot 157 [any]
    CMemBlockArray* R2L_GetMemArray(int stamp, short index) override;  // slot 158 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override;
    // slot 160: leaves the registry; every output drops this input from its
    // partners while this input still names them. 161: rejoins, and every
    // output puts it back at its order number. Each acts once per switch.
    // [gui]
    void OnUnlinked() override;
    void OnRelinked() override;
    // slot 166: sent up from downstream; see WirelessInput.cpp. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;
    bool IsWirelessInput() override;                 // slot 172: true [rt]
    bool IsOutAdapts(short outIndex) override;       // slot 177 [any]
    bool IsOutStreamAdapts(short outIndex) override; // slot 179 [any]
    Gdiplus::RectF* R2L_GetViewArea(int stamp, short index) override; // slot 181 [gui]
    // slot 184: output 0, when linked, sends one trigger with a new stamp,
    // with the root's redraws suspended. [gui]
    void AfterLoadNoRedraw() override;
    CFloatArray* R2L_BusGetFloatArray(CString busName, int stamp, short index) override;   // slot 187
    CIntArray* R2L_BusGetIntArray(CString busName, int stamp, short index) override;       // slot 188
    CStringArray* R2L_BusGetStringArray(CString busName, int stamp, short index) override; // slot 189
    void R2L_BusSetInOutType(CString busName, int stamp, int type, short index) override;  // slot 196
    float* R2L_GetColorMatrix(int stamp, short index) override;                   // slot 203 [any]
    float* R2L_BusGetColorMatrix(CString busName, int stamp, short index) override; // slot 204 [any]
    void R2L_BusGetNames(int stamp, CStringArray* list, short index) override;    // slot 213 [any]

    // The place among the partners of a View wireless output; -1 until it is
    // loaded or renumbered.
    short m_order = -1;
    BYTE m_typeFlags = 0;

private:
    // Input 0 of every partner output; null entries for outputs without one
    // are left out.
    std::vector<CInConnector*> PartnerInputs() const;
    CInConnector* FirstPartnerInput() const;
    // Calls f with input 0 of every partner, in partner order.
    template <class F>
    void ForEachPartnerInput(F f) const;
    bool IsStreamCompileType();
    // Sends the type upstream through the first partner's input, with a new
    // stamp; nothing without partners.
    void FirstPartnerPassesTypeUp(int type);
    void RelinkOutput();
    void TakeCaptionFromPropertiesGui();

    CSynthBase* m_pRoot; // the root this input was built with
    bool m_switchedOff = false;
    CInSumStore m_sums;
    Outputs m_outputs;
};
