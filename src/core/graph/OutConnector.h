// COutConnector: an output pin of a component.
//
// Pulls (R2L) that arrive from its links are passed to the owning component
// with the output's index; pushes (L2R) that the owner sends go down every
// link, in link order, to the inputs at the far ends. The output converts
// its owner's value between float, int, boolean and string when a pull asks
// for another type, keeps the order of its links, and, when its type is
// Float, Int or Boolean, binds its value into the data blocks of compiled
// stream code so that a new value reaches running code without a recompile.
//
// Names the other subsystems use, settled here: the trigger is the member
// SendTrigger(stamp); the running query is AmIRunning, the cursor query
// GetMouseCursor, the view-area notice ViewAreaChanged (connector slots of
// CConnectorBase); the link count is GetLinkCount.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/graph/ConnectorBase.h"
#include "core/graph/LinkList.h"
#include "core/graph/ValueRecords.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CInitDataContext;
class CInstModuleBase;
class CLink;
class COutputPinSymbol;
class CSlotBinding;
class CSoundProcessBase;

namespace pf {
class CodeSink;
}

// The binding state of a value output, made on first need.
class CBindingRecord {
public:
    std::vector<CSlotBinding*> m_bindings; // every bound slot; guarded by m_mutex
    int m_allocationPass = -1;             // pass of the last AllocateOffsets
    // InitData and InitSound keep their passes apart: with one field a data
    // pass would make the sound pass of the same stamp skip lane 0.
    int m_initDataPass = -1;               // pass of the last InitData
    int m_initSoundPass = -1;              // pass and lane of the last InitSound
    int m_lane = 0;
    int m_dataOffset = 0; // byte offset of the output's 16-byte slot
    float m_value = 0.0f; // the value as last computed
    // Held for the short write loop of SendTrigger and for binding and
    // unbinding, so that a trigger never walks a list being edited.
    std::mutex m_mutex;
};

class COutConnector : public CConnectorBase {
public:
    // The type code is not applied: the symbol that builds the connector
    // gives it its pin (SetPinSymbol), other callers use SetType. Index 0.
    COutConnector(CInstBase* owner, int pinX, int pinY, int typeCode = 0);
    // Takes down every link (each leaves its input and its module's link
    // list and is deleted), then releases every slot binding. [gui]
    ~COutConnector() override;
    COutConnector(const COutConnector&) = delete;
    COutConnector& operator=(const COutConnector&) = delete;

    // ----- Type: the code of the pin template (0 without one). SetType takes
    // the output template of a code 1 to 44 and gives the new type; any
    // other code leaves no pin (type 0). [gui]
    int SetType(int code);
    void SetPinSymbol(const COutputPinSymbol* pin) { m_pPin.store(pin, std::memory_order_relaxed); }
    // The type and pin as last set; pins outlive the components that show
    // them. [rt]
    int GetType() const;
    const COutputPinSymbol* GetPinSymbol() const { return m_pPin.load(std::memory_order_relaxed); }

    // The owner, fixed for the connector's life. [rt]
    CInstBase* GetOwner() const { return m_pOwner; }

    // ----- Link list (the links keep their position as their index on the
    // output). [gui]
    // Appends; with renumber every link gets its position, else with
    // keepStoredOrder the link keeps the index it carries (a reader of
    // stored links calls SortLinksByStoredOrder once they are all in), else
    // only the new link gets its position. Answers the position it was
    // appended at.
    int AddLink(CLink* link, bool renumber, bool keepStoredOrder);
    // Orders the list by the links' indices when a link was added out of
    // that order; equal indices keep the order in which the links were
    // added.
    void SortLinksByStoredOrder();
    // Removes the first occurrence and renumbers the rest; the link's index
    // keeps its position, for ReinsertLink.
    void RemoveLink(CLink* link);
    // Removes a link that is deleted or moves to another output, in
    // constant time.
    void DropLink(CLink* link);
    // Puts a detached link back at the position its index names (the end
    // when the index is beyond it), then renumbers.
    void ReinsertLink(CLink* link);
    // Tells the owner (slot 50), then sends L2R_LinkChanged and
    // L2R_RelinkInLinksChanged down every link, each with a new stamp.
    void LinksChanged();
    // Detach every link from the input at its far end, and reattach it.
    void UnlinkAll();
    void RelinkAll();
    int GetLinkCount() const { return int(m_links.size()); }
    CLink* GetLink(int position) const;
    const std::vector<CLink*>& GetLinks() const { return m_links.Links(); }

    // ----- Values, converted by the output's type (see OutConnector.cpp).
    // Neutral answers without an owner. [any]
    float GetFloat(int stamp);
    int GetInt(int stamp);
    bool GetBoolean(int stamp);
    CString GetString(int stamp, int mode);

    // ----- Pulls passed to the owner with the output's index. Neutral
    // answers without an owner.
    Gdiplus::RectF* GetArea(int stamp);                          // [any]
    Gdiplus::ARGB* GetColor(int stamp);                          // [any]
    Gdiplus::Pen* GetPen(int stamp, float scale);                // [gui]
    CPointBuffer* GetPointArray(int stamp);                      // [any]
    Gdiplus::Font* GetFont(int stamp, float scale);              // [gui]
    CBitmapHolder* GetPFBitmap(int stamp);                       // [any]
    Gdiplus::StringFormat* GetStringFormat(int stamp);           // [gui]
    CFloatBuffer* GetGraph(int stamp);                           // [any]
    CCode* GetCode(int stamp);                                   // [any]
    CVstParamInfo* GetVstParameter(int stamp, int parameter);    // [any]
    CInstModuleBase* GetInstCustom(int stamp);                   // [any]
    void Redraw(int stamp);                                      // [gui]
    void RedrawArea(int stamp, Gdiplus::Region* region);         // [gui]
    void VisitUpstream(int visitKey, CInstPtrArray* list);       // (engine lock held) [any]
    void PresetChange(int stamp, CInstBase* parameter);          // [any]
    void CaptureMouse(int stamp, CLink* link);                   // [gui]
    void ReleaseMouse(int stamp);                                // [gui]
    void CompileUpstream(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code); // (engine lock held) [any]
    CBitmapArray* GetBitmapArray(int stamp);                     // [any]
    Gdiplus::Bitmap* GetBitmap(int stamp);                       // [any]
    CStringArray* GetStringArray(int stamp);                     // [any]
    CIntArray* GetIntArray(int stamp);                           // [any]
    CMemBlock* GetMem(int stamp);                                // [any]
    CMemBlockArray* GetMemArray(int stamp);                      // [any]
    CFloatArray* GetFloatArray(int stamp);                       // [any]
    int GetCodeSize(int passStamp, int stage);                   // (engine lock held) [any]
    // Only while the output has at least one link. [gui]
    void SetInOutType(int stamp, int type);
    CDatabase* GetDataBase(int stamp);                           // [any]
    float* GetColorMatrix(int stamp);                            // [any]
    void BusGetNames(int stamp, CStringArray* list);             // [any]

    // Bus variants: the bus element's name first. [any]
    void BusAllocateOffsets(CString busName, int passStamp, int& offset);
    void BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code);
    void BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane);
    void BusInitData(CString busName, int passStamp, CInitDataContext* context);
    int BusGetOffset(CString busName);
    float BusGetFloat(CString busName, int stamp);
    int BusGetInt(CString busName, int stamp);
    CString BusGetString(CString busName, int stamp);
    Gdiplus::RectF* BusGetArea(CString busName, int stamp);
    Gdiplus::ARGB* BusGetColor(CString busName, int stamp);
    CFloatBuffer* BusGetFloatList(CString busName, int stamp);
    Gdiplus::Pen* BusGetPen(CString busName, int stamp, float scale);
    CFloatArray* BusGetFloatArray(CString busName, int stamp);
    CIntArray* BusGetIntArray(CString busName, int stamp);
    CStringArray* BusGetStringArray(CString busName, int stamp);
    void BusSetInOutType(CString busName, int stamp, int type);
    float* BusGetColorMatrix(CString busName, int stamp);
    bool GetVstCanDo(int stamp, CString capability);

    // ----- Pushes down every link in link order.
    // The trigger: raises the engine's fan-out depth around a delivery to
    // several links, and afterwards refreshes the bound slots of a value
    // output. Neither trigger goes anywhere while the engine holds its
    // schematic back (CSynthBase::IsHeld). [any]
    void SendTrigger(int stamp);
    void BusTriggerId(CString busName, int stamp);                               // [any]
    void SendMidi(int stamp, int status, int channel, int data1, int data2);     // [midi]
    void MidiAllNotesOff(int stamp);                                             // [midi]
    void PolyRefresh(int stamp, int value);                                      // [any]
    void PolyRefreshLane(int stamp, int value, int lane);                        // [any]
    void BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list);    // (engine lock held) [any]
    void GetGuiInsts(int stamp, CInstPtrArray* list);                            // [gui]
    void GetPresetInsts(CInstPtrArray* list);                                    // [gui]
    void DrawView(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                  CInstBase* drawOwner, const Gdiplus::RectF* clip);             // [gui]
    void SetVstParameter(int stamp, int parameter, float value);                 // [any]
    void SetNProgs(int count);                                                   // [gui]
    void SetCurrentProg(int program, int force);                                 // [any]
    void SetProgName(const CString& name);                                       // [gui]
    void SaveCurrentProg();                                                      // [gui]
    void SetLock(int lock);                                                      // [gui]
    void Compile(int stamp);                                                     // L2R_ReLink [gui]
    void OffsetChange(int stamp);                                                // [gui]
    void ReLink(int stamp);                                                      // L2R_LinkChanged [gui]
    void BusReLink(CString busName, int stamp);                                  // [gui]
    void BusOffsetChange(int stamp, CString busName);                            // [gui]
    void GetWirelessOuts(int stamp, CInstPtrArray* list);                        // [gui]
    void SendRecordSet(int stamp, CRecordset* recordSet);                        // [any]
    void VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source); // [midi]
    void VoiceAttack(int stamp, int voiceId, int note, int velocity);            // [midi]
    void VoiceUpdate(int stamp, int voiceId, int note, int velocity);            // [midi]
    void VoiceRelease(int stamp, int voiceId, int note, int velocity);           // [midi]

    // ----- Pushes that answer or stop early
    // Asks every link; true when any answered true. [any]
    bool AmIRunning(int stamp);
    // True at the first link that answers true. [gui]
    bool HitTest(int flag, int stamp, float x, float y);
    // From the last link to the first, stopping after the link at which the
    // record became handled. [gui]
    void MouseEvent(int stamp, CMouseEvent* event);
    // The first type other than 0 and Template that a linked input has or
    // its owner asks for; 0 when none. [gui]
    int GetDownstreamType();
    // The rule answered at the end of the first link; null without links.
    // [any]
    CRule* GetRule(int stamp);
    // L2R_RelinkInLinksChanged down every link, for Poly, Mono, Mono4 and
    // Stream outputs only. [gui]
    void RelinkInLinksChanged(int stamp);

    // ----- Compile collection: for the stream types, each link passes the
    // walk on once per stamp to the input at its far end. (engine lock held)
    // [any]
    void GetCompileInsts(int stamp, CInstPtrArray* list);

    // ----- Connector slots 3 to 7
    bool GetWndArea(int stamp, float& x, float& y, float& width, float& height) override;
    int GetMouseCursor(int stamp, float x, float y) override;
    Gdiplus::RectF* GetViewArea(int stamp) override;
    void ViewAreaChanged(int stamp) override;
    void CollectCompileInsts(int stamp, CInstPtrArray* list) override;

    // ----- Stream data of the output. A Float, Int or Boolean output owns a
    // 16-byte slot of the section's data and binds it into sound processes;
    // every other type passes these calls to its owner (slots 51, 59, 55,
    // 56). (engine lock held) [any]
    void AllocateOffsets(int passStamp, int& offset);
    int GetOffset();
    void InitData(int passStamp, CInitDataContext* context);
    void InitSound(int passStamp, CSoundProcessBase* process, int lane);
    // Binds one lane of a process, taking records from the pool in blocks of
    // count. [any]
    void BindSoundProcess(int stamp, CSoundProcessBase* process, int lane, int count);
    // Removes every binding into a process, under the engine mutex when the
    // owner has an engine root. [any]
    void UnbindSoundProcess(CSoundProcessBase* process);
    // "**** Output ****\r\nn=%d\r\n" and "*(%d)=%f\r\n" per binding; only the
    // first line for an output without a binding record. [any]
    CString GetBindingDump();
    // The number of bindings (0 before any). [any]
    int GetBindingCount();

    // ----- Queries and drawing
    // The own name, else the help text of the owner's symbol's output pin
    // at this index, else empty. [any]
    CString GetName() const;
    // The link colour of the pin's graphic; false, outputs unchanged, when
    // there is none. [rt]
    bool GetLinkColour(int& alpha, int& red, int& green, int& blue) const;
    // The pin's grid position; 1 without an owner. [any]
    int GetX() const;
    int GetY() const;
    // The same with an owner required. [any]
    int GetPosX() const;
    int GetPosY() const;
    // The pin at (x + column offset, y + row offset) in grid units, and its
    // shadow at the grid position rounded half up. [gui]
    void DrawPin(Gdiplus::Graphics* graphics, float zoom, float x, float y) const;
    void DrawPinShadow(Gdiplus::Graphics* graphics, float zoom, float x, float y) const;

    CString m_name;
    BYTE m_pinX; // column of the pin relative to the owner's grid position
    BYTE m_pinY; // row of the pin
    BYTE m_index = 0; // position in the owner's outputs

private:
    bool IsValueType() const;
    bool IsCompileStreamType() const;
    short Index() const { return short(m_index); }
    // The binding record, made with the current value when missing.
    CBindingRecord& Binding();
    CBindingRecord* FindBinding() const { return m_pBinding.load(std::memory_order_acquire); }
    void AddBinding(CBindingRecord& record, CSoundProcessBase* process, int lane, int growCount);

    CLinkList m_links{CLinkList::Side::Output};
    CInstBase* const m_pOwner;
    std::atomic<CBindingRecord*> m_pBinding{nullptr}; // owned
    std::atomic<const COutputPinSymbol*> m_pPin{nullptr};
};
