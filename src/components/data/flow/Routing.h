// What the Selector and the Multiplexer share beyond their growing
// connectors: CInstRoutingBase, which routes pulls, requests and events
// between the chosen input and output and walks the compile lists, the
// running query and the bus elements of a stream section through the
// component's stream inputs and outputs; the stream types they route in
// compiled sections, the slot copy they emit, the flags they clear for
// unselected paths, the reading of a stored connector type, and their
// schematic box.
#pragma once

#include <vector>

#include "components/data/DataComponents.h"
#include "core/graph/InConnector.h"
#include "core/graph/InstBase.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CInitDataContext;
class CInstBase;
class CSoundProcessBase;
class CSynthBase;

namespace Gdiplus {
class Graphics;
}
namespace pf {
class CodeSink;
}

// ===========================================================================
// CInstRoutingBase: the index on input 0, cached, and the calls that cross
// the component between the routed input and the routed output, each
// answered through RoutedInput or passed on through RoutedOutput: 0, false,
// null or empty where there is none.
// ===========================================================================
class CInstRoutingBase : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // ----- Pulls through an output [any], [gui] where marked
    void R2L_SetMouseCapture(int stamp, CLink* link, short index) override;           // slot 61 [gui]
    float R2L_GetFloat(int stamp, short index) override;                              // slot 63
    int R2L_GetInt(int stamp, short index) override;                                  // slot 64
    CString R2L_GetString(int stamp, short index, int mode) override;                 // slot 65
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;                     // slot 66
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;                     // slot 67
    Gdiplus::Pen* R2L_GetPen(int stamp, float scale, short index) override;           // slot 68 [gui]
    CPointBuffer* R2L_GetPointArray(int stamp, short index) override;                 // slot 69
    bool R2L_GetBoolean(int stamp, short index) override;                             // slot 70
    Gdiplus::Font* R2L_GetFont(int stamp, float scale, short index) override;         // slot 71 [gui]
    CBitmapHolder* R2L_GetPFBitmap(int stamp, short index) override;                  // slot 72
    Gdiplus::StringFormat* R2L_GetStringFormat(int stamp, short index) override;      // slot 73 [gui]
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;                  // slot 74
    float R2L_BusGetFloat(CString busName, int stamp, short index) override;          // slot 76
    int R2L_BusGetInt(CString busName, int stamp, short index) override;              // slot 77
    CString R2L_BusGetString(CString busName, int stamp, short index) override;       // slot 78
    Gdiplus::RectF* R2L_BusGetArea(CString busName, int stamp, short index) override; // slot 79
    Gdiplus::ARGB* R2L_BusGetColor(CString busName, int stamp, short index) override; // slot 80
    Gdiplus::Pen* R2L_BusGetPen(CString busName, int stamp, float scale,
        short index) override; // slot 82 [gui]
    // Requests from downstream go to the routed input. [gui]
    void R2L_Invalidate(int stamp, short index) override;                                // slot 86
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override; // slot 87
    // The index evaluated with a new stamp. [any]
    void R2L_PresetChange(int stamp, CInstBase* parameter, short index) override; // slot 90
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
        short index) override;                                                             // slot 140 [gui]
    CBitmapArray* R2L_GetBitmapArray(int stamp, short index) override;                     // slot 153
    Gdiplus::Bitmap* R2L_GetBitmap(int stamp, short index) override;                       // slot 154
    CStringArray* R2L_GetStringArray(int stamp, short index) override;                     // slot 155
    CIntArray* R2L_GetIntArray(int stamp, short index) override;                           // slot 156
    CMemBlock* R2L_GetMem(int stamp, short index) override;                                // slot 157
    CMemBlockArray* R2L_GetMemArray(int stamp, short index) override;                      // slot 158
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override;                       // slot 159
    Gdiplus::RectF* R2L_GetViewArea(int stamp, short index) override;                      // slot 181 [gui]
    CFloatArray* R2L_BusGetFloatArray(CString busName, int stamp, short index) override;   // slot 187
    CIntArray* R2L_BusGetIntArray(CString busName, int stamp, short index) override;       // slot 188
    CStringArray* R2L_BusGetStringArray(CString busName, int stamp, short index) override; // slot 189
    void R2L_BusSetInOutType(CString busName, int stamp, int type, short index) override;  // slot 196 [gui]
    float* R2L_GetColorMatrix(int stamp, short index) override;                            // slot 203
    float* R2L_BusGetColorMatrix(CString busName, int stamp, short index) override;        // slot 204

    // ----- Events from upstream, passed on through the routed output
    void L2R_BusTriggerId(CString busName, int stamp, short index) override; // slot 92 [any]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2,
        short index) override;                                                // slot 93 [midi]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override; // slot 101 [gui]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
        CInstBase* drawOwner, const Gdiplus::RectF* clip) override;                // slot 102 [gui]
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override; // slot 103 [gui]
    void L2R_VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source,
        short index) override; // slot 209 [midi]
    void L2R_VoiceAttack(
        int stamp, int voiceId, int note, int velocity, short index) override; // slot 210 [midi]
    void L2R_VoiceUpdate(
        int stamp, int voiceId, int note, int velocity, short index) override; // slot 211 [midi]
    void L2R_VoiceRelease(
        int stamp, int voiceId, int note, int velocity, short index) override; // slot 212 [midi]

    // The schematic box's extent (pf::data::RoutingExtent). [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override; // slot 13

    // ----- Stream section (stream value types only) [any]
    // Along the stream outputs, then up the stream inputs; once per pass,
    // shared with slot 207. (engine lock held)
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override; // slot 97
    // Once per stamp: true at the first stream output whose downstream runs;
    // false for a repeated stamp.
    bool L2R_AmIRunning(int stamp, short index) override; // slot 206
    // Up the stream inputs first, then along the stream outputs. (engine
    // lock held)
    void R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override; // slot 207
    // Bus layout, initialisation and names through every stream input;
    // compile and offset through the bus input. (engine lock held)
    void R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset,
        short index) override; // slot 52
    void R2L_BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
        short index) override; // slot 54
    void R2L_BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane,
        short index) override; // slot 57
    void R2L_BusInitData(CString busName, int passStamp, CInitDataContext* context,
        short index) override;                                                     // slot 58
    int R2L_BusGetOffset(CString busName, short index) override;                   // slot 60
    void R2L_BusGetNames(int stamp, CStringArray* list, short index) override;     // slot 213

    bool IsStreamType() const;

    // ----- State (public for the tests)
    int m_cachedIndex = -2;               // the last clamped index; -2: not evaluated yet
    int m_valueType = pf::conn::Template; // Template until a link decides it
    bool m_bOffsetsAllocated = false;
    int m_allocationPass = -1;
    int m_compilePasses[4] = {-1, -1, -1, -1};
    int m_compileListPass = -1;
    int m_runningStamp = -1;
    int m_relinkStamp = -1;
    // Kept apart: with one pass memory a data initialisation would make the
    // per-voice initialisation of the same pass skip its lane.
    int m_initDataPass = -1;
    int m_initSoundPass = -1;
    int m_voiceInitLane = 0;

protected:
    // The inputs a stream section reaches upstream through. [any]
    virtual std::vector<CInConnector*> StreamInputs() const = 0;
    // The outputs a stream section reaches downstream through. [any]
    virtual std::vector<COutConnector*> StreamOutputs() const = 0;
    // The input bus compiles and offsets read; null when none. [any]
    virtual CInConnector* BusInput() = 0;

    // Input 0 read as int at the stamp, clamped to at most `highest` and then
    // to at least 0; a result that differs from the cached index is cached
    // and the component repainted where shown. [any]
    int SelectClamped(int stamp, int highest);
    // The input a pull or request through output `outIndex` reaches at the
    // stamp; null when none. [any]
    virtual CInConnector* RoutedInput(short outIndex, int stamp) = 0;
    // The output an event arriving on input `inIndex` leaves by at the
    // stamp; null when it goes nowhere. [any]
    virtual COutConnector* RoutedOutput(short inIndex, int stamp) = 0;

private:
    template <class Pull>
    auto FromRouted(short outIndex, int stamp, Pull pull)
        -> decltype(pull(*static_cast<CInConnector*>(nullptr)));
};

namespace pf::data {

// Poly, Mono, PolyBoolean, Mono4, MonoBoolean, Stream and StreamBoolean
// (not PolyInt, not MonoInt). [rt]
bool IsRoutedStreamType(int type);
// A stored connector type; a code outside the connector-type table reads as
// Template. [any]
int StoredConnectorType(int code);
// Whether the engine root is a CSynth whose compiles are blocked. [gui]
bool IsCompileBlocked(CSynthBase* root);

// The copy of a 16-byte value between two slots of the section's data block:
// movaps xmm0,[ebp+from] (0F 28 85 d32), movaps [ebp+to],xmm0 (0F 29 85
// d32). In long mode both address the block through rbp, which the section
// frame sets ("mov ebp,edi"). (engine lock held) [any]
void EmitSlotCopy(pf::CodeSink& code, int fromOffset, int toOffset);

// The active flag of an initialisation request, cleared for a path that is
// not selected and put back at the end of the scope: the request's own flag,
// or the sound process's (whether envelopes register). A null request or a
// process without the flag changes nothing. (engine lock held) [any]
class InactiveScope {
public:
    explicit InactiveScope(CInitDataContext* context);
    explicit InactiveScope(CSoundProcessBase* process);
    ~InactiveScope();
    InactiveScope(const InactiveScope&) = delete;
    InactiveScope& operator=(const InactiveScope&) = delete;

private:
    BYTE* m_flag = nullptr;
    BYTE m_saved = 0;
};

// ----- The schematic box of both components [gui]
// The colour for the routing line when no connector has one.
inline constexpr Gdiplus::ARGB kRoutingLineFallback = 0xC8404040;
// The link colour of the first connector that has one, the given one first.
template <class First, class Rest>
Gdiplus::ARGB RoutingLineColour(const First* first, const std::vector<Rest*>& rest)
{
    int alpha = 0, red = 0, green = 0, blue = 0;
    if (first && first->GetLinkColour(alpha, red, green, blue))
        return Gdiplus::Color::MakeARGB(BYTE(alpha), BYTE(red), BYTE(green), BYTE(blue));
    for (const Rest* connector : rest)
        if (connector->GetLinkColour(alpha, red, green, blue))
            return Gdiplus::Color::MakeARGB(BYTE(alpha), BYTE(red), BYTE(green), BYTE(blue));
    return kRoutingLineFallback;
}
// The box, 6 units wide and `heightUnits` high, at pixel (x, y), over its
// shadow 0.4 units down and right; then a line 0.4 units wide from the left
// edge at grid row `fromRow` to the right edge at grid row `toRow`.
void DrawRoutingBox(Gdiplus::Graphics* graphics, float x, float y, float zoom, float heightUnits,
    float fromRow, float toRow, Gdiplus::ARGB lineColour);
// The pins and the caption over the box, as for any component.
void DrawRoutingPins(CInstBase& inst, Gdiplus::Graphics* graphics, float x, float y, float zoom);
// Left (x - 1) z, top y z, width 8 z, height (2 m + 1) z, m the largest of
// 3, inputs + 1 and outputs + 1.
void RoutingExtent(CInstBase& inst, int& x, int& y, int& width, int& height, float zoom);

} // namespace pf::data
