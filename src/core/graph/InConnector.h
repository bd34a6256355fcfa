// CInConnector: an input pin of a component.
//
// A component reads its inputs through it: the input asks its links, each
// link asks the output at its far end, and the input merges the answers when
// several links meet at it (floats and ints summed, booleans OR-ed, strings
// joined in link order, arrays element by element; every other value comes
// from the first link). Pushes that arrive down a link go to the owning
// component with the input's index. A stream input with several links owns
// a 16-byte sum slot in the compiled section's data and writes the machine
// code that adds the upstream values into it.
//
// Names the other subsystems use, settled here: the upstream half of the
// compile collection walk is the connector slot CollectCompileInsts (the
// "compile insts upstream" request); the window-area and view-area queries
// are the connector slots GetWndArea and GetViewArea; the output dump
// (GetOutputDump) takes no stamp; MoveLink answers whether a link moved.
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
class CInputPinSymbol;
class CInstModuleBase;
class CLink;
class CSoundProcessBase;

namespace pf {
class CodeSink;
}

// The stream sum slot of an input with several links, and the arrays it
// merges. Made on first need, owned by the input.
class CInSumRecord {
public:
    int m_allocationPass = -1; // pass of the last AllocateOffsets with several links
    // Kept apart from the sound pass, as in CBindingRecord.
    int m_initDataPass = -1;   // pass of the last InitData
    int m_initSoundPass = -1;  // pass and lane of the last InitSound
    int m_initLane = 0;
    int m_sumOffset = 0;
    int m_compilePasses[4] = {-1, -1, -1, -1}; // per code stage
    CFloatArray m_mergedFloats;
    CIntArray m_mergedInts;
    CStringArray m_mergedStrings;
    // Held while a merge rebuilds an array. Recursive: a feedback loop may
    // pull the same input again on the same thread.
    std::recursive_mutex m_mergeMutex;
};

// The sum slots of the elements of a bus input with several links.
class CInBusSumTable {
public:
    std::vector<int> m_offsets; // per element, in the order of m_names
    CStringArray m_names;
    CString m_compileNames[4];  // per code stage: element and pass of the last BusCompile
    int m_compilePasses[4] = {-1, -1, -1, -1};
    int m_initSoundPass = -1;
    CString m_initSoundName;
    int m_allocationPass = -1;

    // The offset of the first element of that name; 0 when there is none.
    int OffsetOf(const CString& name) const;
};

// The two records of an input that merges several sources (an input
// connector over its links, a wireless input over its partners' inputs),
// each made on first need and kept until the owner goes. [any]
class CInSumStore {
public:
    CInSumRecord& SumRecord();
    CInBusSumTable& BusSumTable();

    // ----- Operations over the owner's sources in their order, shared by
    // both kinds of owner (defined in InSumStore.h). A source is anything
    // with the connector's stream and bus calls. No source: nothing (0, or
    // null); one: passed through; several: summed into 16-byte slots of the
    // owner, each step once per pass. (engine lock held) [any]
    template <class Sources>
    int GetOffset(const Sources& sources);
    template <class Sources>
    void AllocateOffsets(const Sources& sources, int passStamp, int& offset);
    template <class Sources>
    void InitData(const Sources& sources, int passStamp, CInitDataContext* context);
    template <class Sources>
    void InitSound(const Sources& sources, int passStamp, CSoundProcessBase* process,
                   int lane);
    // `compile` compiles one source's upstream chain for the stage; with
    // several sources, stage 1 also gets the code that sums them.
    template <class Sources, class CompileSource>
    void Compile(const Sources& sources, int passStamp, int stage,
                 pf::CodeSink& code, CompileSource compile);
    template <class Sources>
    int BusGetOffset(const Sources& sources, const CString& busName);
    template <class Sources>
    void BusAllocateOffsets(const Sources& sources, const CString& busName,
                            int passStamp, int& offset);
    template <class Sources>
    void BusInitSound(const Sources& sources, const CString& busName, int passStamp,
                      CSoundProcessBase* process, int lane);
    // One source: its own array (`pull`'s answer); several: merged element
    // by element into the record's array, valid until the next merge.
    template <class Array, class Sources, class Pull>
    Array* MergeArrays(const Sources& sources, Array CInSumRecord::*merged,
                       Pull pull);
    // Appends movaps / addps / movaps for the given upstream offsets (7
    // bytes each).
    static void EmitSum(pf::CodeSink& code, const std::vector<int>& upstream, int sumOffset);

private:
    std::unique_ptr<CInBusSumTable> m_pBusSums;
    std::unique_ptr<CInSumRecord> m_pSums;
    std::mutex m_mutex; // guards making the two records
};

class CInConnector : public CConnectorBase {
public:
    // The type code is not applied: the symbol that builds the connector
    // gives it its pin (SetPinSymbol), other callers use SetType. Index 0.
    CInConnector(CInstBase* owner, int pinX, int pinY, int typeCode = 0);
    // Takes down every link still attached (each leaves its output and its
    // module's link list and is deleted). [gui]
    ~CInConnector() override;
    CInConnector(const CInConnector&) = delete;
    CInConnector& operator=(const CInConnector&) = delete;

    // ----- Type: as COutConnector, from the input pin templates. [gui]
    int SetType(int code);
    void SetPinSymbol(const CInputPinSymbol* pin) { m_pPin.store(pin, std::memory_order_relaxed); }
    // The type and pin as last set. [rt]
    int GetType() const;
    const CInputPinSymbol* GetPinSymbol() const { return m_pPin.load(std::memory_order_relaxed); }

    // The owner, fixed for the connector's life. [rt]
    CInstBase* GetOwner() const { return m_pOwner; }

    // ----- Link list, as COutConnector's with the indices on the input.
    // [gui]
    int AddLink(CLink* link, bool renumber, bool keepStoredOrder);
    void SortLinksByStoredOrder();
    void RemoveLink(CLink* link);
    void DropLink(CLink* link);
    void ReinsertLink(CLink* link);
    // Moves link `from` (-1: the last) to position `to` (-1 or the count
    // after removal: the end) and renumbers; the order in which strings are
    // joined and arrays combined. False, changing nothing, for an index out
    // of range or a move onto itself.
    bool MoveLink(int from, int to);
    void UnlinkAll();
    void RelinkAll();
    // After a link was attached or detached: a trigger with a new stamp when
    // the owner wants one and a link is left, then the owner's slots 49, 162
    // and 183 (new stamps). Nothing outside an engine.
    void OnLinksChanged();
    // OnLinksChanged without the trigger: for a link an undo gives back to
    // an owner that gets its own value back after it.
    void OnLinksChangedWithoutTrigger();
    int GetLinkCount() const { return int(m_links.size()); }
    CLink* GetLink(int position) const;
    const std::vector<CLink*>& GetLinks() const { return m_links.Links(); }

    // ----- Pulls merged over the links. [any]
    float GetFloat(int stamp);
    // GetFloat truncated toward zero (ints are summed as floats).
    int GetInt(int stamp);
    // OR-ed in link order, stopping at the first true.
    bool GetBoolean(int stamp);
    // Joined in link order; the links always ask with mode 0.
    CString GetString(int stamp, int mode);
    // One link: that output's own array; several: merged element by element
    // into an array the input owns, valid until the next pull on this input.
    CFloatArray* GetFloatArray(int stamp);
    CIntArray* GetIntArray(int stamp);
    CStringArray* GetStringArray(int stamp);
    int GetCodeSize(int passStamp, int stage); // (engine lock held)
    float BusGetFloat(CString busName, int stamp);
    int BusGetInt(CString busName, int stamp);
    CString BusGetString(CString busName, int stamp);
    CFloatArray* BusGetFloatArray(CString busName, int stamp);
    CIntArray* BusGetIntArray(CString busName, int stamp);
    CStringArray* BusGetStringArray(CString busName, int stamp);

    // ----- Pulls answered by the first link (null, 0 or false without).
    Gdiplus::RectF* GetArea(int stamp);                        // [any]
    Gdiplus::ARGB* GetColor(int stamp);                        // [any]
    Gdiplus::Pen* GetPen(int stamp, float scale);              // [gui]
    CPointBuffer* GetPointArray(int stamp);                    // [any]
    Gdiplus::Font* GetFont(int stamp, float scale);            // [gui]
    CBitmapHolder* GetPFBitmap(int stamp);                     // [any]
    Gdiplus::StringFormat* GetStringFormat(int stamp);         // [gui]
    CFloatBuffer* GetGraph(int stamp);                         // [any]
    CCode* GetCode(int stamp);                                 // [any]
    CVstParamInfo* GetVstParameter(int stamp, int parameter);  // [any]
    CInstModuleBase* GetInstCustom(int stamp);                 // [any]
    CBitmapArray* GetBitmapArray(int stamp);                   // [any]
    Gdiplus::Bitmap* GetBitmap(int stamp);                     // [any]
    CMemBlock* GetMem(int stamp);                              // [any]
    CMemBlockArray* GetMemArray(int stamp);                    // [any]
    CDatabase* GetDataBase(int stamp);                         // [any]
    float* GetColorMatrix(int stamp);                          // [any]
    // The type code of the first link's output; 0 without links. [any]
    int GetSourceType();
    bool GetVstCanDo(int stamp, CString capability);           // [any]
    Gdiplus::RectF* BusGetArea(CString busName, int stamp);    // [any]
    Gdiplus::ARGB* BusGetColor(CString busName, int stamp);    // [any]
    CFloatBuffer* BusGetFloatList(CString busName, int stamp); // [any]
    Gdiplus::Pen* BusGetPen(CString busName, int stamp, float scale); // [gui]
    float* BusGetColorMatrix(CString busName, int stamp);      // [any]

    // ----- Requests sent up every link.
    void Redraw(int stamp);                                    // [gui]
    void RedrawArea(int stamp, Gdiplus::Region* region);       // [gui]
    void VisitUpstream(int visitKey, CInstPtrArray* list);     // (engine lock held) [any]
    void PresetChange(int stamp, CInstBase* parameter);        // [any]
    void CaptureMouse(int stamp);                              // [gui]
    void ReleaseMouse(int stamp);                              // [gui]
    void SetInOutType(int stamp, int type);                    // [gui]
    void BusSetInOutType(CString busName, int stamp, int type); // [gui]
    void BusGetNames(int stamp, CStringArray* list);           // [any]

    // ----- Pushes arriving down a link, passed to the owner with the
    // input's index (nothing without an owner). Named as the link names
    // them.
    void Trigger(int stamp);                                                     // 91 [any]
    void BusTriggerId(CString busName, int stamp);                               // 92 [any]
    void SendMidi(int stamp, int status, int channel, int data1, int data2);     // 93 [midi]
    void MidiAllNotesOff(int stamp);                                             // 94 [midi]
    void PolyRefresh(int stamp, int value);                                      // 95 [any]
    void PolyRefreshLane(int stamp, int value, int lane);                        // 96 [any]
    void BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list);    // 98 [any]
    void GetGuiInsts(int stamp, CInstPtrArray* list);                            // 99 [gui]
    void GetPresetInsts(CInstPtrArray* list);                                    // 100 [gui]
    void MouseEvent(int stamp, CMouseEvent* event);                              // 101 [gui]
    void DrawView(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                  CInstBase* drawOwner, const Gdiplus::RectF* clip);             // 102 [gui]
    bool HitTest(int flag, int stamp, float x, float y);                         // 103 [gui]
    // 104: the input's own type unless it is 0 or Template, else what the
    // owner asks for. [gui]
    int GetWantedType();
    void SetVstParameter(int stamp, int parameter, float value);                 // 106 [any]
    void SetNProgs(int count);                                                   // 107 [gui]
    void SetCurrentProg(int program, int force);                                 // 108 [any]
    void SetProgName(const CString& name);                                       // 109 [gui]
    void SaveCurrentProg();                                                      // 110 [gui]
    void SetLock(int lock);                                                      // 111 [gui]
    CRule* GetRule(int stamp);                                                   // 112 [any]
    void Compile(int stamp);                                                     // 150 [gui]
    void OffsetChange(int stamp);                                                // 151 [gui]
    void ReLink(int stamp);                                                      // 162 [gui]
    void BusReLink(CString busName, int stamp);                                  // 164 [gui]
    void BusOffsetChange(int stamp, CString busName);                            // 165 [gui]
    void GetWirelessOuts(int stamp, CInstPtrArray* list);                        // 175 [gui]
    void RelinkInLinksChanged(int stamp);                                        // 183 [gui]
    void SendRecordSet(int stamp, CRecordset* recordSet);                        // 186 [any]
    bool AmIRunning(int stamp);                                                  // 206 [any]
    void VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source); // 209 [midi]
    void VoiceAttack(int stamp, int voiceId, int note, int velocity);            // 210 [midi]
    void VoiceUpdate(int stamp, int voiceId, int note, int velocity);            // 211 [midi]
    void VoiceRelease(int stamp, int voiceId, int note, int velocity);           // 212 [midi]

    // ----- Connector slots 3 to 7
    // Tries the links in order, putting the four values back before each;
    // true at the first that answers true; on false they are as they came.
    bool GetWndArea(int stamp, float& x, float& y, float& width, float& height) override;
    int GetMouseCursor(int stamp, float x, float y) override; // the owner's slot 180
    Gdiplus::RectF* GetViewArea(int stamp) override;          // the first link
    void ViewAreaChanged(int stamp) override;                 // the owner's slot 182
    // Asks every link (each once per stamp) to walk on upstream.
    void CollectCompileInsts(int stamp, CInstPtrArray* list) override;

    // ----- Stream inputs (types 0, Poly, Mono, Template, PolyBoolean,
    // PolyInt, Mono4, MonoBoolean, Stream, StreamBoolean; other types ignore
    // these calls). (engine lock held) [any]
    // One link: the upstream output's offset; several: the sum slot's; none:
    // 0.
    int GetOffset();
    void AllocateOffsets(int passStamp, int& offset);
    void InitData(int passStamp, CInitDataContext* context);
    void InitSound(int passStamp, CSoundProcessBase* process, int lane);
    // Compiles the upstream chain for a stage; with several links, stage 1
    // also gets the code that sums the upstream slots into the sum slot
    // (movaps, addps per further link, movaps: 7 bytes each).
    void Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code);
    // The owner's slot 97, then the walk upstream (stream types only).
    void GetCompileInsts(int stamp, CInstPtrArray* list);

    // ----- Bus elements (one element name per call). (engine lock held)
    // [any]
    int BusGetOffset(CString busName);
    void BusAllocateOffsets(CString busName, int passStamp, int& offset);
    void BusInitData(CString busName, int passStamp, CInitDataContext* context);
    void BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane);
    void BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code);

    // ----- Queries and drawing
    CString GetName() const;                                               // [any]
    bool GetLinkColour(int& alpha, int& red, int& green, int& blue) const; // [rt]
    // The pin's grid position; the offsets alone without an owner. [any]
    int GetX() const;
    int GetY() const;
    int GetPosX() const;
    int GetPosY() const;
    void DrawPin(Gdiplus::Graphics* graphics, float zoom, float x, float y) const;       // [gui]
    void DrawPinShadow(Gdiplus::Graphics* graphics, float zoom, float x, float y) const; // [gui]
    // The binding dump of the output at the first link; empty without. [any]
    CString GetOutputDump();

    CString m_name;
    short m_pinX; // column of the pin relative to the owner's grid position
    short m_pinY;
    BYTE m_index = 0; // position in the owner's inputs

private:
    bool IsCompileStreamType() const;
    short Index() const { return short(m_index); }

    CLinkList m_links{CLinkList::Side::Input};
    CInstBase* const m_pOwner;
    CInSumStore m_sums;
    std::atomic<const CInputPinSymbol*> m_pPin{nullptr};
};
