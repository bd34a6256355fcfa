// CLink joins one output connector (its start) to one input connector (its
// end) inside one module. Files: Link.cpp, and LinkDraw.cpp in the draw
// room. It carries pulls from its end to its start and
// pushes from its start to its end, guards against feedback, keeps its place
// in the link order of both connectors, can be taken out of the graph and
// put back without being destroyed, holds its bend points (CLinkPoints),
// draws itself in the schematic and reads and writes its record of the
// schematic format.
//
// Feedback. Triggers, and string and boolean pulls, count how often one
// stamp passes the link (a pull, how often it asks the start: an answer
// the link kept for its walk is handed out uncounted): from a count of
// 1,000 the link is marked frozen (it draws dashed red), above 1,100 the
// call is dropped (a string pull answers an empty string, a boolean pull
// false); a new stamp of the trigger, or of the string and boolean pulls,
// resets its count and clears the mark. Texts pass whole to memory scale,
// shared by every link that passes them on; where they grow by meeting
// themselves without end (meetings of meetings, loops, a trigger loop
// rebuilding a text) they are cut to a stated length
// (core/graph/LinkTexts_p.h says where).
//
// Every other call keeps a walk round a loop finite, whatever the loop's
// fan-out: a bound on nesting alone would let a loop whose connectors fan
// out be walked once per path, about 2^depth times.
// - A push that visits (paints, hit tests, collections, compile and link
//   notices) and every pull does not cross a link that the same call is
//   already crossing on this thread: the walk has come round a loop and
//   answers its neutral value there; such a call would only recurse until
//   the stack ran out. A visit also passes a link at most as often per
//   stamp as a trigger does (the first and 1,101 repeats; a push that
//   carries no stamp, a program change, as often per walk from its
//   outermost link): a Draw Loop's 1,001 passes go through. A view-area
//   change passes once per stamp: a second pass would tell nobody anything
//   new.
// - A push that carries data (notes, voices, poly refreshes, parameters,
//   mouse records, record sets, bus triggers) goes on round a loop, so that
//   a loop that ends by itself (a note transposed until a filter drops it)
//   is delivered whole; its passes round loops are counted per stamp as a
//   trigger's are, and one that never ends stops there. A component's repeated sends down one link (a chord's
//   hundred notes, each sent on by the next chord) are not a loop and pass
//   uncounted.
// - A pull is counted as a push once its walk has come round a loop; until
//   then pulls are not counted, so that a value that meets itself again
//   through many levels of sums keeps every path.
// - A value pull (floats, strings, booleans, areas, colours, pens, fonts,
//   lists, arrays, bitmaps ... and their bus forms) is answered once per
//   pull walk: a nest of value pulls on one thread, begun by a value pull
//   that no other value pull encloses. The link keeps its answer for the
//   same call, stamp and argument and gives it to the walk's later paths,
//   so a value reached through a chain of diamonds costs one computation
//   per link, not one per path, and every path still gets it. An answer is
//   kept only when no call was cut while it was computed, and no walk sees
//   another's answer: a value changed between walks is pulled afresh. The
//   pulls with effects (redraws, visits, compile passes) are not kept.
// - A chain of diamonds that joins a text with itself doubles it at every
//   meeting, kept answers or not: a text that grew so is cut where it
//   passes the bound of its walk (CLink::PullString). A text edited,
//   split and joined again any number of times comes out whole. A text is
//   also computed once per output in a walk: every other link of its
//   output is handed the same one.
// - Where the thread's stack has no room for another crossing, every call
//   answers its neutral value: a chain nested deeper than the stack allows
//   is cut there (so a loop of components that each take a new stamp ends
//   as well). The program gives the threads that walk the graph stacks for
//   some ten thousand nested links (platform/win32/ThreadStack.h). Unlike a
//   loop's cut, this one does not depend on the path that reached the link,
//   so the answers above it are kept.
// - One walk passes a bounded number of pushes, whatever its components do
//   with them (LinkWalk_p.h); past it the rest is dropped.
// A call cut by these rules marks the link frozen. The mark stays until a
// new trigger stamp, a new string or boolean pull stamp, a reattach or an
// enable clears it. The cuts by the stack, by the push budget and of long
// texts are told to the user once per engine, naming the module.
//
// Flags: bit 0 detached at the end, bit 1 detached at the start (both:
// disabled), bit 2 frozen, bit 3 mouse capture.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/graph/RelaxedAtomic.h"
#include "core/graph/ValueRecords.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CArchive;
class CInConnector;
class CInitDataContext;
class CInstModuleBase;
class COutConnector;
class CSoundProcessBase;

namespace pf {
class CodeSink;
namespace walk {
enum class WalkCut : BYTE;
struct TextMaking;
}

// The answer a link keeps for the rest of one pull walk (Link.cpp); walk 0
// keeps nothing.
struct PulledValue {
    uint64_t walk = 0;
    unsigned long letGo = 0; // the thread's let-go count when it was kept
    const char* call = nullptr;
    int stamp = 0;
    int argument = 0; // a scale's bits, a parameter number
    CString bus;      // a bus name or a capability
    float number = 0.0f;
    int integer = 0;
    bool truth = false;
    void* pointer = nullptr;
    CString text;
};
} // namespace pf

// ---------------------------------------------------------------------------
// CLinkPoints: the bend points of a link as x, y byte pairs in grid units.
// At most 16,383 points (32,766 bytes); an index outside the points is
// ignored (or answers 0). The points also keep the drawn route flattened
// (core/draw/LinkRoute.h) for the drawing and the editor's hit tests: every
// change of the points drops it.
class CLinkPoints : public CObject {
public:
    static constexpr int kMaxByteCount = 32766;

    int GetCount() const { return int(m_bytes.size()) / 2; }
    BYTE GetX(int i) const;
    BYTE GetY(int i) const;
    // Appends a point; ignored once the array is full.
    void Add(BYTE x, BYTE y);
    void SetAt(int i, BYTE x, BYTE y);
    // Inserts before point i (never at the end: that is Add); ignored once
    // the array is full.
    void InsertAt(int i, BYTE x, BYTE y);
    void RemoveAt(int i);
    void RemoveAll();
    // Adds dx and dy to every point, wrapping in 8 bits.
    void Offset(int dx, int dy);

    // The flattened route and what else shaped it: the pins in grid squares,
    // the zoom and the curve tension. No points: nothing kept. [gui]
    struct FlatRoute {
        int startX = 0;
        int startY = 0;
        int endX = 0;
        int endY = 0;
        float zoom = 0.0f;
        float tension = 0.0f;
        std::vector<Gdiplus::PointF> points;
    };
    FlatRoute& GetFlatRoute() const { return m_flatRoute; }

private:
    bool HasPoint(int i) const { return i >= 0 && 2 * i < int(m_bytes.size()) - 1; }
    bool IsFull() const { return int(m_bytes.size()) > kMaxByteCount - 2; }

    void DropFlatRoute() { m_flatRoute.points.clear(); }

    std::vector<BYTE> m_bytes;
    mutable FlatRoute m_flatRoute;
};

// ---------------------------------------------------------------------------
// The link records of one content read that named nothing to attach to,
// told once the read is done: one message per kind, with how many links it
// dropped, instead of one box per link (a damaged module may hold
// thousands). A single link of a kind keeps the message a lone failure
// always had. [gui]
class CLinkLoadFailures {
public:
    // Reports what was gathered, then starts over.
    void Report();
    bool IsEmpty() const { return m_outside == 0 && m_noStart == 0 && m_noEnd == 0; }

private:
    friend class CLink;

    int m_outside = 0; // a position past the module's content
    CString m_module;  // the module's name, as the user sees it
    int m_noStart = 0; // an empty entry at the start
    int m_firstStartPosition = 0;
    int m_noEnd = 0; // an empty entry at the end
    CString m_firstEndStartCaption;
    int m_firstEndPosition = 0;
};

// ---------------------------------------------------------------------------
class CLink : public CObject {
public:
    enum Flags : BYTE {
        kDetachedAtEnd = 0x01,
        kDetachedAtStart = 0x02,
        kFrozen = 0x04,
        kCapture = 0x08,
    };

    // The feedback limits: the frozen mark from this count, and dropped
    // calls above the second.
    static constexpr int kFeedbackMark = 1000;
    static constexpr int kFeedbackDrop = 1100;
    // How often a push that carries a stamp passes the link again with one
    // stamp, as a trigger does: the first pass and this many repeats (for a
    // push that carries data, the passes round a loop).
    static constexpr int kMaxPushRepeats = kFeedbackDrop + 1;

    // The pushes (and the mouse capture requests) that count their passes
    // per stamp (per walk where they carry none), each on its own count, and
    // the pulls that count theirs once their walk has come round a loop.
    enum class Walk : BYTE {
        kPaint,
        kHitTest,
        kMouseEvent,
        kMouseCursor,
        kMouseCapture,
        kGuiInsts,
        kWirelessOuts,
        kViewArea,
        kMidi,
        kPolyRefresh,
        kVoices,
        kCompile,
        kOffsetChange,
        kLinkChanged,
        kRelinkInLinks,
        kRecordSet,
        kRunning,
        kRule,
        kVstParameter,
        kBusTrigger,
        kBusCompileInsts,
        kBusReLink,
        kBusOffsetChange,
        kPrograms,
        kLock,
        kPresetInsts,
        kDownstreamType,
        kPull,
        kCount
    };

    // A null module is reported; the link is built all the same. [gui]
    explicit CLink(CInstModuleBase* module);
    // Frees the bend points; does not detach (the operations below do that
    // before they delete a link). [gui]
    ~CLink() override;
    CLink(const CLink&) = delete;
    CLink& operator=(const CLink&) = delete;

    // ----- Virtual slots 3 to 9 (0 to 2 are CObject's)
    // slot 3: the start's window-area request. [gui]
    virtual bool GetWndArea(int stamp, float& x, float& y, float& width, float& height);
    virtual Gdiplus::RectF* GetViewArea(int stamp);                        // slot 4 [gui]
    // slot 5: to the end, once per stamp. [gui]
    virtual void ViewAreaChanged(int stamp);
    virtual CFloatArray* BusGetFloatArray(CString busName, int stamp);     // slot 6 [any]
    virtual CIntArray* BusGetIntArray(CString busName, int stamp);         // slot 7 [any]
    virtual CStringArray* BusGetStringArray(CString busName, int stamp);   // slot 8 [any]
    // slot 9: walks on upstream, once per stamp. (engine lock held) [any]
    virtual void CollectCompileInsts(int stamp, CInstPtrArray* list);

    // ----- Ends
    CInstModuleBase* GetModule() const { return m_pParentInstCustom; }
    COutConnector* GetStart() const { return m_pStart; }
    CInConnector* GetEnd() const { return m_pEnd; }
    // Leaves the present end (if any) and joins the new one at the end of
    // its links, taking that position as the index on the input. [gui]
    void SetEnd(CInConnector* end);
    void SetStart(COutConnector* start);
    // Leave the start (unless detached there), or the end, and the module's
    // link list, then delete the link. [gui]
    void RemoveEverywhere();
    void RemoveFromEnd();

    // ----- Out of the graph and back. Each ends by telling the start
    // (COutConnector::LinksChanged) and then the end
    // (CInConnector::OnLinksChanged); Disable and Enable only with notify,
    // so that a caller can hold a lock around the change alone and tell the
    // connectors after it. [gui]
    void Disable(bool notify);
    void Enable(bool notify = true);
    void DetachFromStart();
    void DetachFromEnd();
    void ReattachToStart();
    void ReattachToEnd();
    // True when the start's or the end's component is a module that is left
    // out of exported products (module flags bit 1). [gui]
    bool TouchesUnsavedModule() const;

    // ----- Flags, each an atomic bit. [rt]
    BYTE GetFlags() const { return m_flags.Load(); }
    bool IsFrozen() const { return m_flags.Any(kFrozen); }
    bool HasCapture() const { return m_flags.Any(kCapture); }
    bool IsDetachedAtStart() const { return m_flags.Any(kDetachedAtStart); }
    bool IsDetachedAtEnd() const { return m_flags.Any(kDetachedAtEnd); }
    // Sets or clears the frozen mark; it shows the next time the link is
    // drawn.
    void SetFeedbackFlag(bool on);
    // The last stamp that passed as a trigger (or compile walk). [rt]
    int GetTriggerStamp() const { return m_triggerStamp; }

    // ----- Guarded calls
    void Trigger(int stamp);                  // to the end [any]
    CString GetString(int stamp, int mode);   // to the start, always mode 0 [any]
    bool GetBoolean(int stamp);               // to the start [any]

    // ----- Mouse capture and events (View chains). [gui]
    // Sets the capture flag, then asks the start to capture with this link.
    void CaptureMouse(int stamp);
    // Clears the capture flag, then asks the start to release.
    void ReleaseMouse(int stamp);
    // Kinds 2 and 4 pass only while the link holds the capture; kind 0 ends
    // a capture and passes; other kinds pass.
    void MouseEvent(int stamp, CMouseEvent* event);

    // ----- Compile collection downstream, once per stamp. (engine lock held)
    // [any]
    void GetCompileInsts(int stamp, CInstPtrArray* list);

    // ----- Pulls to the start (neutral answers without a start). Never on
    // an audio thread: debug builds assert it. [any]
    float GetFloat(int stamp);
    Gdiplus::RectF* GetArea(int stamp);
    Gdiplus::ARGB* GetColor(int stamp);
    Gdiplus::Pen* GetPen(int stamp, float scale);
    CPointBuffer* GetPointArray(int stamp);
    Gdiplus::Font* GetFont(int stamp, float scale);
    CBitmapHolder* GetPFBitmap(int stamp);
    Gdiplus::StringFormat* GetStringFormat(int stamp);
    CFloatBuffer* GetGraph(int stamp);
    CCode* GetCode(int stamp);
    CVstParamInfo* GetVstParameter(int stamp, int parameter);
    CInstModuleBase* GetInstCustom(int stamp);
    CBitmapArray* GetBitmapArray(int stamp);
    Gdiplus::Bitmap* GetBitmap(int stamp);
    CStringArray* GetStringArray(int stamp);
    CIntArray* GetIntArray(int stamp);
    CMemBlock* GetMem(int stamp);
    CMemBlockArray* GetMemArray(int stamp);
    CFloatArray* GetFloatArray(int stamp);
    float* GetColorMatrix(int stamp);
    CDatabase* GetDataBase(int stamp);
    int GetSourceType();
    int GetCodeSize(int passStamp, int stage);
    int GetOffset();
    void Redraw(int stamp);
    void RedrawArea(int stamp, Gdiplus::Region* region);
    void VisitUpstream(int visitKey, CInstPtrArray* list);
    void PresetChange(int stamp, CInstBase* parameter);
    void SetInOutType(int stamp, int type);
    void BusGetNames(int stamp, CStringArray* list);
    CString GetBindingDump();
    void AllocateOffsets(int passStamp, int& offset);
    void CompileUpstream(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code);
    void InitData(int passStamp, CInitDataContext* context);
    void InitSound(int passStamp, CSoundProcessBase* process, int lane);
    // Bus getters and bus compile calls.
    float BusGetFloat(CString busName, int stamp);
    int BusGetInt(CString busName, int stamp);
    CString BusGetString(CString busName, int stamp);
    Gdiplus::RectF* BusGetArea(CString busName, int stamp);
    Gdiplus::ARGB* BusGetColor(CString busName, int stamp);
    CFloatBuffer* BusGetFloatList(CString busName, int stamp);
    Gdiplus::Pen* BusGetPen(CString busName, int stamp, float scale);
    float* BusGetColorMatrix(CString busName, int stamp);
    bool GetVstCanDo(int stamp, CString capability);
    void BusAllocateOffsets(CString busName, int passStamp, int& offset);
    void BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code);
    void BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane);
    void BusInitData(CString busName, int passStamp, CInitDataContext* context);
    int BusGetOffset(CString busName);
    void BusSetInOutType(CString busName, int stamp, int type);

    // ----- Pushes to the end (nothing without an end).
    void SetNProgs(int count);                                                   // [gui]
    void SetCurrentProg(int program, int force);                                 // [any]
    void SetProgName(const CString& name);                                       // [gui]
    void SaveCurrentProg();                                                      // [gui]
    void SetLock(int lock);                                                      // [gui]
    void SetVstParameter(int stamp, int parameter, float value);                 // [any]
    int GetDownstreamType();                                                     // [gui]
    bool HitTest(int flag, int stamp, float x, float y);                         // [gui]
    void DrawView(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                  CInstBase* drawOwner, const Gdiplus::RectF* clip);             // [gui]
    void GetGuiInsts(int stamp, CInstPtrArray* list);                            // [gui]
    void GetPresetInsts(CInstPtrArray* list);                                    // [gui]
    void SendMidi(int stamp, int status, int channel, int data1, int data2);     // [midi]
    void MidiAllNotesOff(int stamp);                                             // [midi]
    void PolyRefresh(int stamp, int value);                                      // [any]
    void PolyRefreshLane(int stamp, int value, int lane);                        // [any]
    void Compile(int stamp);                                                     // [gui]
    void OffsetChange(int stamp);                                                // [gui]
    void ReLink(int stamp);                                                      // [gui]
    void RelinkInLinksChanged(int stamp);                                        // [gui]
    void GetWirelessOuts(int stamp, CInstPtrArray* list);                        // [gui]
    void SendRecordSet(int stamp, CRecordset* recordSet);                        // [any]
    bool AmIRunning(int stamp);                                                  // [any]
    void VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source); // [midi]
    void VoiceAttack(int stamp, int voiceId, int note, int velocity);            // [midi]
    void VoiceUpdate(int stamp, int voiceId, int note, int velocity);            // [midi]
    void VoiceRelease(int stamp, int voiceId, int note, int velocity);           // [midi]
    CRule* GetRule(int stamp);                                                   // [any]
    int GetMouseCursor(int stamp, float x, float y);                             // [gui]
    void BusTriggerId(CString busName, int stamp);                               // [any]
    void BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list);    // [any]
    void BusReLink(CString busName, int stamp);                                  // [gui]
    void BusOffsetChange(int stamp, CString busName);                            // [gui]

    // ----- Bend points, drawing, the stored record
    CLinkPoints* GetPoints() const { return m_pPoints; }
    // The bend points, made when first needed. [gui]
    CLinkPoints& Points();
    // Deletes the bend points: the link is drawn straight again. [gui]
    void DeletePoints();
    // Draws the link in pixels at the zoom; with the drag flag and x, y both
    // above 0 it ends at (x, y). [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, bool drag, float x, float y);
    // [gui]
    void SaveBin(CArchive& archive);
    // Reads the record and attaches the link as it names; a record the
    // module cannot resolve is reported and leaves the link unattached for
    // the content reader to drop. A negative component position throws
    // CArchiveException. From version 62 the link joins its connectors'
    // lists with its stored order: the reader sorts each connector it
    // touched (SortLinksByStoredOrder) once its links are all read. [gui]
    void LoadBin(CArchive& archive, WORD fileVersion);
    // The same, for a reader that asked once per load whether bend points
    // are kept (KeepsLoadedBendPoints: not in run-time mode). [gui]
    void LoadBin(CArchive& archive, WORD fileVersion, bool keepPoints);
    // The same, for the content reader, which tells the user of the records
    // it could not attach once all are read: they go into `failures`. [gui]
    void LoadBin(CArchive& archive, WORD fileVersion, bool keepPoints, CLinkLoadFailures& failures);
    static bool KeepsLoadedBendPoints(CInstModuleBase* module); // [gui]

    // Positions among the start's and the end's links. The lists hand them
    // out lazily (CLinkList): read them through IndexOnOutput and
    // IndexOnInput unless the list was read since its last change.
    BYTE m_indexOnOutput = 0;
    BYTE m_indexOnInput = 0;
    BYTE IndexOnOutput() const; // [gui]
    BYTE IndexOnInput() const;  // [gui]
    // The link's position in its module's content list (kept by
    // CSchematic).
    int32_t m_slotInContent = -1;

private:
    friend class CLinkList;

    void Notify();
    // Whether a push of `walk` with `stamp` passes the count: the first pass
    // of a stamp always, then up to `repeats` more; a dropped repeat of a
    // walk that allows repeats marks the link frozen. A new stamp leaves the
    // mark: only the trigger and pull paths clear it. [any]
    bool CountsPass(Walk walk, int stamp, int repeats = kMaxPushRepeats);
    // Whether a push that carries data passes the count of `walk`: always
    // unless it `reenters` the link (comes round a loop it is still
    // crossing); the passes round loops with one stamp are counted, and
    // past kMaxPushRepeats of them dropped and the link marked frozen. [any]
    bool CountsDataPass(Walk walk, int stamp, bool reenters);
    // The count of a pull in a walk that has come round a loop, as a push's
    // count, except that a new stamp leaves the mark: the loop that set it
    // is the walk's own. [any]
    bool CountsPullInLoop(int stamp);
    // The feedback count of string and boolean pulls: false when the pull
    // is dropped. [any]
    bool PassesPull(int stamp);
    // The string pull: the text a loop gave with the stamp, else the pull
    // past the count. [any]
    CString PulledString(int stamp);
    // The answer of a string pull past the count. [any]
    CString SpentText(int stamp);
    // How a string pull past the count went: it passed a text, went round
    // a loop of string pulls through this link, or was dropped by the walk
    // (round a loop, or inside a loop that is done).
    enum class Pulled : BYTE { kPassed, kLooped, kDropped };
    CString PullString(int stamp, Pulled& pulled);
    // A round of a loop: whether the loop may go round again; a refused
    // round ends the loop there. [any]
    bool EntersRound();
    // The answer of a string pull that came round (`round`), or went round,
    // a loop through this link, made of what `made` says. [any]
    CString LoopAnswer(CString text, bool round, const pf::walk::TextMaking& made);
    // Cuts a text to `length` characters, marks the link and records `cut`
    // for its notice. [any]
    void CutText(CString& text, long length, pf::walk::WalkCut cut);
    // Cuts a text that grew again and again with one stamp. [any]
    void GuardRegrowth(CString& text);
    struct TextState;
    TextState& Texts();
    void ListInModule();
    void UnlistFromModule();
    // The tail of RemoveEverywhere and RemoveFromEnd once the connector let
    // go; `caller` names it in the warning for a link without a module.
    void LeaveModuleAndDelete(const char* caller);
    // The tails of the detaches and reattaches once the connectors let go or
    // took the link back.
    void FinishDetach(BYTE detachedFlags, bool notify);
    void FinishReattach(bool notify);

    CInstModuleBase* m_pParentInstCustom;
    CInConnector* m_pEnd = nullptr;
    COutConnector* m_pStart = nullptr;
    CLinkPoints* m_pPoints = nullptr;
    pf::Relaxed<short> m_triggerCount{0};
    pf::Relaxed<short> m_pullCount{0};
    pf::Relaxed<int> m_triggerStamp{-1};
    pf::Relaxed<int> m_pullStamp{-1};
    // The last stamp of each counted walk and its repeats.
    struct WalkCount {
        pf::Relaxed<int> stamp{-1};
        pf::Relaxed<short> repeats{0};
    };
    std::array<WalkCount, size_t(Walk::kCount)> m_walkCounts;
    // What the link knows of the strings it passed with m_pullStamp
    // (Link.cpp), made at its first string pull.
    std::unique_ptr<TextState> m_texts;
    pf::RelaxedBits<BYTE> m_flags{0};
    // The answer kept for the pull walk in progress.
    pf::PulledValue m_kept;
    // The link's places in the slots of its connectors' lists.
    int32_t m_slotOnOutput = -1;
    int32_t m_slotOnInput = -1;
};
