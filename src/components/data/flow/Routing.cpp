/*
 * Carries calls across a component that joins one chosen input to one chosen output. Pulls and
 * requests from downstream ask the derived class for an input through RoutedInput, events from
 * upstream ask it for an output through RoutedOutput, and a null answer ends the call with an
 * empty result. The stream-section walks ignore the selection and go through StreamInputs and
 * StreamOutputs instead, with stamps kept in the object so that a walk returning to it stops. The
 * free functions at the end serve the derived components: type tests, machine code for a slot
 * copy, a scope that switches an initialisation flag off, and drawing.
 */
#include "components/data/flow/Routing.h"

#include <algorithm>

#include "components/data/values/ValueBase.h"
#include "core/graph/InitDataContext.h"
#include "core/graph/InstBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/lowmem/CodeSink.h"

// ===========================================================================
// CInstRoutingBase
// ===========================================================================

int CInstRoutingBase::SelectClamped(int stamp, int highest)
{
    // The order of the two clamps matters: the lower bound comes last, so a negative `highest`
    // still gives 0. With `highest` 1, an input of 7 gives 1 and an input of -4 gives 0; with
    // `highest` -1, every input gives 0.
    const int index = std::max(std::min(m_inputs[0]->GetInt(stamp), highest), 0);
    // The cache starts at -2, which no clamped index can equal, so the first evaluation always
    // stores its result and asks for a repaint. Later ones do so only when the index moves.
    if (index != m_cachedIndex) {
        m_cachedIndex = index;
        pf::data::RepaintWhereShown(*this);
    }
    // The freshly read index is returned on each call; the cached one only decides about the
    // repaint, so it never replaces reading input 0.
    return index;
}

void CInstRoutingBase::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    pf::data::RoutingExtent(*this, x, y, width, height, zoom);
}

bool CInstRoutingBase::IsStreamType() const
{
    return pf::data::IsRoutedStreamType(m_valueType);
}

void CInstRoutingBase::L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    // The type test comes first, so a component whose type is not a stream type leaves the pass
    // memory untouched and adds nothing to the list.
    if (!IsStreamType() || stamp == m_compileListPass)
        return;
    // The pass is recorded before the walk, because a neighbour may call back into this component
    // during it. Such a call, from either side, finds its own stamp here and returns, which keeps
    // the mutual walk from recursing without end.
    m_compileListPass = stamp;
    for (COutConnector* output : StreamOutputs())
        output->GetCompileInsts(stamp, list);
    for (CInConnector* input : StreamInputs())
        input->CollectCompileInsts(stamp, list);
}

void CInstRoutingBase::R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    if (!IsStreamType() || stamp == m_compileListPass)
        return;
    // This is the same memory the downstream-first walk uses. Whichever of the two is entered
    // first in a pass does the whole walk, and that entry decides whether inputs or outputs are
    // visited first.
    m_compileListPass = stamp;
    for (CInConnector* input : StreamInputs())
        input->CollectCompileInsts(stamp, list);
    for (COutConnector* output : StreamOutputs())
        output->GetCompileInsts(stamp, list);
}

bool CInstRoutingBase::L2R_AmIRunning(int stamp, short /*index*/)
{
    // Only the first call with a stamp gives a real answer. A repeat returns false even if the
    // first returned true, so a caller has to combine the answers of one query and not ask again
    // with the same stamp.
    if (stamp == m_runningStamp)
        return false;
    m_runningStamp = stamp;
    // The search stops at the first running branch, so later outputs may not have been asked with
    // this stamp.
    for (COutConnector* output : StreamOutputs())
        if (output->AmIRunning(stamp))
            return true;
    return false;
}

void CInstRoutingBase::R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset, short /*index*/)
{
    // The same `offset` variable is handed to each input in turn, so the order of StreamInputs is
    // the order in which the inputs see it.
    for (CInConnector* input : StreamInputs())
        input->BusAllocateOffsets(busName, passStamp, offset);
}

void CInstRoutingBase::R2L_BusCompile(
    CString busName, int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short /*index*/)
{
    // Unlike the layout, which visits each stream input, code comes from the one input that
    // BusInput names. With no such input nothing is emitted.
    if (CInConnector* input = BusInput())
        input->BusCompile(busName, passStamp, dataBase, stage, code);
}

void CInstRoutingBase::R2L_BusInitSound(
    CString busName, int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    for (CInConnector* input : StreamInputs())
        input->BusInitSound(busName, passStamp, process, lane);
}

void CInstRoutingBase::R2L_BusInitData(CString busName, int passStamp, CInitDataContext* context, short /*index*/)
{
    for (CInConnector* input : StreamInputs())
        input->BusInitData(busName, passStamp, context);
}

int CInstRoutingBase::R2L_BusGetOffset(CString busName, short /*index*/)
{
    CInConnector* input = BusInput();
    // The 0 returned without a bus input looks the same as a real offset of 0, so callers cannot
    // use it to detect a missing input.
    return input ? input->BusGetOffset(busName) : 0;
}

void CInstRoutingBase::R2L_BusGetNames(int stamp, CStringArray* list, short /*index*/)
{
    for (CInConnector* input : StreamInputs())
        input->BusGetNames(stamp, list);
}

// Shared by the value pulls. The template is defined in this source file, so only code here can
// instantiate it. The null pointer in the return type is never dereferenced, since decltype does
// not evaluate its operand.
template <class Pull>
auto CInstRoutingBase::FromRouted(short outIndex, int stamp, Pull pull)
    -> decltype(pull(*static_cast<CInConnector*>(nullptr)))
{
    // The routing is worked out with the pull's own stamp, so a selection that depends on input 0
    // is read in the same evaluation as the value.
    CInConnector* input = RoutedInput(outIndex, stamp);
    using Answer = decltype(pull(*input));
    // `Answer()` value-initialises the result: 0 for numbers, false for bool, null for pointers
    // and an empty CString. Pointer callers must therefore expect null from an unselected path.
    return input ? pull(*input) : Answer();
}

float CInstRoutingBase::R2L_BusGetFloat(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetFloat(busName, stamp); });
}

int CInstRoutingBase::R2L_BusGetInt(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetInt(busName, stamp); });
}

CString CInstRoutingBase::R2L_BusGetString(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetString(busName, stamp); });
}

Gdiplus::RectF* CInstRoutingBase::R2L_BusGetArea(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetArea(busName, stamp); });
}

Gdiplus::ARGB* CInstRoutingBase::R2L_BusGetColor(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetColor(busName, stamp); });
}

Gdiplus::Pen* CInstRoutingBase::R2L_BusGetPen(CString busName, int stamp, float scale, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetPen(busName, stamp, scale); });
}

CFloatArray* CInstRoutingBase::R2L_BusGetFloatArray(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetFloatArray(busName, stamp); });
}

CIntArray* CInstRoutingBase::R2L_BusGetIntArray(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetIntArray(busName, stamp); });
}

CStringArray* CInstRoutingBase::R2L_BusGetStringArray(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetStringArray(busName, stamp); });
}

float* CInstRoutingBase::R2L_BusGetColorMatrix(CString busName, int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.BusGetColorMatrix(busName, stamp); });
}

float CInstRoutingBase::R2L_GetFloat(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetFloat(stamp); });
}

int CInstRoutingBase::R2L_GetInt(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetInt(stamp); });
}

bool CInstRoutingBase::R2L_GetBoolean(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetBoolean(stamp); });
}

CString CInstRoutingBase::R2L_GetString(int stamp, short index, int mode)
{
    // `mode` is the last parameter here but travels on beside the stamp; it plays no part in
    // choosing the input.
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetString(stamp, mode); });
}

Gdiplus::RectF* CInstRoutingBase::R2L_GetArea(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetArea(stamp); });
}

Gdiplus::ARGB* CInstRoutingBase::R2L_GetColor(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetColor(stamp); });
}

Gdiplus::Pen* CInstRoutingBase::R2L_GetPen(int stamp, float scale, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetPen(stamp, scale); });
}

CPointBuffer* CInstRoutingBase::R2L_GetPointArray(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetPointArray(stamp); });
}

Gdiplus::Font* CInstRoutingBase::R2L_GetFont(int stamp, float scale, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetFont(stamp, scale); });
}

CBitmapHolder* CInstRoutingBase::R2L_GetPFBitmap(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetPFBitmap(stamp); });
}

Gdiplus::StringFormat* CInstRoutingBase::R2L_GetStringFormat(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetStringFormat(stamp); });
}

CFloatBuffer* CInstRoutingBase::R2L_GetFloatList(int stamp, short index)
{
    // The float list is fetched through the connector's GetGraph, the one pull here whose
    // connector call has a different name.
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetGraph(stamp); });
}

CBitmapArray* CInstRoutingBase::R2L_GetBitmapArray(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetBitmapArray(stamp); });
}

Gdiplus::Bitmap* CInstRoutingBase::R2L_GetBitmap(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetBitmap(stamp); });
}

CStringArray* CInstRoutingBase::R2L_GetStringArray(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetStringArray(stamp); });
}

CIntArray* CInstRoutingBase::R2L_GetIntArray(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetIntArray(stamp); });
}

CMemBlock* CInstRoutingBase::R2L_GetMem(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetMem(stamp); });
}

CMemBlockArray* CInstRoutingBase::R2L_GetMemArray(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetMemArray(stamp); });
}

CFloatArray* CInstRoutingBase::R2L_GetFloatArray(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetFloatArray(stamp); });
}

float* CInstRoutingBase::R2L_GetColorMatrix(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetColorMatrix(stamp); });
}

Gdiplus::RectF* CInstRoutingBase::R2L_GetViewArea(int stamp, short index)
{
    return FromRouted(index, stamp, [&](CInConnector& in) { return in.GetViewArea(stamp); });
}

bool CInstRoutingBase::R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height, short index)
{
    // The four references are captured and filled in by the connector. When no input is routed the
    // result is false and they keep the caller's values, so they may be read only after true.
    return FromRouted(
        index, stamp, [&](CInConnector& in) { return in.GetWndArea(stamp, x, y, width, height); });
}

void CInstRoutingBase::R2L_BusSetInOutType(CString busName, int stamp, int type, short index)
{
    // The selection is evaluated at the caller's stamp, and the bus type goes only to the routed
    // input. Other inputs are not told about it.
    if (CInConnector* input = RoutedInput(index, stamp))
        input->BusSetInOutType(busName, stamp, type);
}

void CInstRoutingBase::R2L_Invalidate(int stamp, short index)
{
    if (CInConnector* input = RoutedInput(index, stamp))
        input->Redraw(stamp);
}

void CInstRoutingBase::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index)
{
    if (CInConnector* input = RoutedInput(index, stamp))
        input->RedrawArea(stamp, region);
}

void CInstRoutingBase::R2L_SetMouseCapture(int stamp, CLink* /*link*/, short index)
{
    // The link argument is dropped; the input connector is given only the stamp to carry the
    // capture further upstream.
    if (CInConnector* input = RoutedInput(index, stamp))
        input->CaptureMouse(stamp);
}

void CInstRoutingBase::R2L_PresetChange(int stamp, CInstBase* parameter, short index)
{
    // Two stamps are in play: a new one from NextCallId for reading the index, and the original
    // for the notice itself. Passing the new one on would break recognition of a repeated notice
    // by its stamp.
    if (CInConnector* input = RoutedInput(index, NextCallId()))
        input->PresetChange(stamp, parameter);
}

void CInstRoutingBase::L2R_BusTriggerId(CString busName, int stamp, short index)
{
    // For events `index` is the input of arrival, not an output number; RoutedOutput turns it into
    // the output to use.
    if (COutConnector* output = RoutedOutput(index, stamp))
        output->BusTriggerId(busName, stamp);
}

void CInstRoutingBase::L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short index)
{
    if (COutConnector* output = RoutedOutput(index, stamp))
        output->SendMidi(stamp, status, channel, data1, data2);
}

void CInstRoutingBase::L2R_MouseEvent(int stamp, CMouseEvent* event, short index)
{
    if (COutConnector* output = RoutedOutput(index, stamp))
        output->MouseEvent(stamp, event);
}

void CInstRoutingBase::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
    short index, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Position, zoom, owner and clip pass through unchanged, so whatever is drawn downstream uses
    // the coordinates of the incoming paint call.
    if (COutConnector* output = RoutedOutput(index, stamp))
        output->DrawView(stamp, graphics, x, y, zoom, drawOwner, clip);
}

bool CInstRoutingBase::L2R_HitTest(int flag, int stamp, float x, float y, short index)
{
    COutConnector* output = RoutedOutput(index, stamp);
    // No routed output counts as a miss.
    return output ? output->HitTest(flag, stamp, x, y) : false;
}

void CInstRoutingBase::L2R_VoiceNew(
    int stamp, int voiceId, int note, int velocity, CInstBase* source, short index)
{
    // Each voice call looks up the output again at its own stamp. If the index changes between a
    // voice's start and its release, the two can leave by different outputs.
    if (COutConnector* output = RoutedOutput(index, stamp))
        output->VoiceNew(stamp, voiceId, note, velocity, source);
}

void CInstRoutingBase::L2R_VoiceAttack(int stamp, int voiceId, int note, int velocity, short index)
{
    if (COutConnector* output = RoutedOutput(index, stamp))
        output->VoiceAttack(stamp, voiceId, note, velocity);
}

void CInstRoutingBase::L2R_VoiceUpdate(int stamp, int voiceId, int note, int velocity, short index)
{
    if (COutConnector* output = RoutedOutput(index, stamp))
        output->VoiceUpdate(stamp, voiceId, note, velocity);
}

void CInstRoutingBase::L2R_VoiceRelease(int stamp, int voiceId, int note, int velocity, short index)
{
    if (COutConnector* output = RoutedOutput(index, stamp))
        output->VoiceRelease(stamp, voiceId, note, velocity);
}

namespace pf::data {

using namespace pf::conn;

bool IsRoutedStreamType(int type)
{
    // Template falls to the default, so a component whose type is still undecided takes no part in
    // the compile lists.
    switch (type) {
    case Poly:
    case Mono:
    case PolyBoolean:
    case Mono4:
    case MonoBoolean:
    case Stream:
    case StreamBoolean:
        return true;
    default:
        return false;
    }
}

int StoredConnectorType(int code)
{
    // Falling back to Template leaves the type undecided, so an unknown code never reaches code
    // that switches on the type.
    return IsPinConnectorType(code) ? code : Template;
}

bool IsCompileBlocked(CSynthBase* root)
{
    // dynamic_cast gives null both for a null root and for a root of another class, and both read
    // as not blocked.
    const auto* engine = dynamic_cast<const CSynth*>(root);
    return engine && engine->m_bCompileBlocked;
}

void EmitSlotCopy(pf::CodeSink& code, int fromOffset, int toOffset)
{
    // In both encodings the byte 85 selects xmm0 and [ebp + 32-bit displacement], so each
    // instruction is 7 bytes and the copy 14. movaps faults on an address that is not a multiple
    // of 16, so the block base plus either offset must be 16-byte aligned. The old content of xmm0
    // is lost.
    const uint8_t load[] = {0x0F, 0x28, 0x85};
    const uint8_t store[] = {0x0F, 0x29, 0x85};
    code.PutBytes(load, sizeof load);
    // The displacement is always written in full, even for small offsets, since the opcode bytes
    // above fix its size at 32 bits. Copying slot 32 to slot 48 loads from [ebp+32] and stores to
    // [ebp+48].
    code.Put32(uint32_t(fromOffset));
    code.PutBytes(store, sizeof store);
    code.Put32(uint32_t(toOffset));
}

// ===========================================================================
// InactiveScope
// ===========================================================================

InactiveScope::InactiveScope(CInitDataContext* context)
{
    if (context)
        m_flag = &context->m_bActive;
    if (m_flag) {
        // The old value is kept rather than assumed to be 1, so scopes can nest. If the flag was
        // 1, the outer scope saves 1 and the inner one saves 0; the inner then restores 0 and the
        // outer 1.
        m_saved = *m_flag;
        *m_flag = 0;
    }
}

InactiveScope::InactiveScope(CSoundProcessBase* process)
{
    // A null process also fails this cast, leaving `m_flag` null and the scope without effect.
    if (auto* soundProcess = dynamic_cast<CSoundProcess*>(process))
        m_flag = &soundProcess->m_bAccepting;
    if (m_flag) {
        m_saved = *m_flag;
        *m_flag = 0;
    }
}

InactiveScope::~InactiveScope()
{
    // The scope holds a bare pointer into the context or process, so that object must outlive it.
    // Copying is deleted because a second copy would restore the flag twice.
    if (m_flag)
        *m_flag = m_saved;
}

// ===========================================================================
// The schematic box
// ===========================================================================

void DrawRoutingBox(Gdiplus::Graphics* graphics, float x, float y, float zoom, float heightUnits,
    float fromRow, float toRow, Gdiplus::ARGB lineColour)
{
    const float width = 6.0f * zoom;
    const float height = heightUnits * zoom;
    const float shadowOffset = 0.4f * zoom;
    const Gdiplus::SolidBrush shadow{Gdiplus::Color(0x80808080)};
    // Painting order matters: shadow, body, then line, each covering what came before. At zoom 10
    // the box is 60 pixels wide and its shadow is shifted by 4.
    FillRoundRectangle(graphics, &shadow, x + shadowOffset, y + shadowOffset, width, height, zoom);
    const Gdiplus::SolidBrush body{Gdiplus::Color(0xFF606060)};
    FillRoundRectangle(graphics, &body, x, y, width, height, zoom);
    const Gdiplus::Pen line{Gdiplus::Color(lineColour), 0.4f * zoom};
    // The rows are absolute grid rows scaled by the zoom, not offsets from the box's `y`: row 12
    // at zoom 10 is drawn at pixel 120 wherever the box starts.
    graphics->DrawLine(&line, x, fromRow * zoom, x + width, toRow * zoom);
}

void DrawRoutingPins(CInstBase& inst, Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // The pins are given their origin in grid units along with the zoom, so the pixel position is
    // divided back. The zoom must not be 0.
    const float gx = x / zoom;
    const float gy = y / zoom;
    for (COutConnector* output : inst.m_outputs)
        output->DrawPin(graphics, zoom, gx, gy);
    for (CInConnector* input : inst.m_inputs)
        input->DrawPin(graphics, zoom, gx, gy);
    // Without a symbol there is no extent to ask for, so the caption gets 8 units, the same width
    // RoutingExtent reports.
    const float captionWidth = inst.GetSymbol() ? inst.GetSymbol()->GetExtentWidth() : 8.0f;
    // The caption starts 1.5 units above the box: with `y` 100 and zoom 10 it is placed at 85,
    // with a size of 11.
    DrawLabelBox(
        graphics, 0x80FFFFFF, inst.m_caption, x, y - 1.5f * zoom, 1.1f * zoom, int(captionWidth * zoom));
}

void RoutingExtent(CInstBase& inst, int& x, int& y, int& width, int& height, float zoom)
{
    // With 2 inputs and 3 outputs this takes the largest of 3, 3 and 4, so the height is 9 units,
    // or 90 pixels at zoom 10. The floor of 3 keeps the height at 7 units or more.
    const int rows = std::max({3, inst.GetInputCount() + 1, inst.GetOutputCount() + 1});
    // The extent begins one unit left of the grid position and is two units wider than the 6-unit
    // box. The conversion to float comes before the subtraction, and column 0 gives a negative
    // left edge. Results are truncated to whole pixels.
    x = int((float(inst.m_gridX) - 1.0f) * zoom);
    y = int(float(inst.m_gridY) * zoom);
    width = int(8.0f * zoom);
    height = int(float(2 * rows + 1) * zoom);
}

} // namespace pf::data
