// CInstBase: construction, the non-virtual operations and the slots whose
// base bodies do real work (drawing, loading and saving, copying, type
// propagation, unlinking). The slots whose base answers a neutral value are
// in InstBaseSlots.cpp.
#include "core/graph/InstBase.h"

#include <cmath>

#include "core/graph/FormatVersions.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/Link.h"
#include "core/graph/SynthBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;

namespace {

// Halves go towards positive infinity for either sign: 2.5 gives 3 and -2.5 gives -2, where a
// plain cast to int would give 2 and -2.
int RoundHalfUp(float value)
{
    return int(std::floor(value + 0.5f));
}

// Whether (x, y) lies strictly inside the two cells around a pin's grid
// position (c, r).
bool PinCellHit(float x, float y, int c, int r, float cell)
{
    // Both bounds are strict. With c = 3 and cells of 10 pixels, x hits from just above 20 to just
    // below 40, so the areas of pins one cell apart overlap and the order of the caller's walk
    // decides between them.
    return float(c - 1) * cell < x && x < float(c + 1) * cell && float(r - 1) * cell < y &&
           y < float(r + 1) * cell;
}

// A type pushed into a pin declared StreamBoolean: the boolean member of the
// pushed stream family.
int BooleanStreamFor(int type)
{
    if (type == Poly)
        return PolyBoolean;
    if (type == Mono)
        return MonoBoolean;
    // Any other type, plain Stream included, gives the generic boolean stream, so pushing Stream
    // through an adapted component also makes its boolean inputs generic again.
    return StreamBoolean;
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

CInstBase::CInstBase(CSynthBase* /*root*/, CInstModuleBase* parent, const CSymbol* symbol,
                     BYTE gridX, BYTE gridY)
    : m_pParentInstCustom(parent), m_pSymbol(symbol), m_gridX(gridX), m_gridY(gridY)
{
    pf::CheckGraphChange();
    // The module (type id 1) builds connectors of its own.
    if (!symbol || symbol->GetTypeId() == 1)
        return;
    symbol->CreateOutputs(this, m_outputs, 0, 0);
    // A connector's number is its position in the vector, which is what GetInput and GetOutput
    // look up. It is kept in a byte, so numbers stay distinct only up to 256 connectors.
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_outputs[i]->m_index = BYTE(i);
    symbol->CreateInputs(this, m_inputs, 0, 0);
    for (size_t i = 0; i < m_inputs.size(); ++i)
        m_inputs[i]->m_index = BYTE(i);
}

CInstBase::~CInstBase()
{
    pf::CheckGraphChange();
    // The roots are told while the connectors still exist; after the deletions below, a receiver
    // could no longer look at them.
    CSynthBase::NotifyInstDestroyed(this);
    // Each connector takes its remaining links down with it.
    std::vector<CInConnector*> inputs;
    // The member is emptied before anything is deleted, so code reached from a connector's
    // destructor finds no inputs here instead of pointers to connectors already gone. The outputs
    // are still in place at this point and get the same treatment afterwards.
    inputs.swap(m_inputs);
    for (CInConnector* input : inputs)
        delete input;
    std::vector<COutConnector*> outputs;
    outputs.swap(m_outputs);
    for (COutConnector* output : outputs)
        delete output;
}

// ===========================================================================
// Non-virtual operations
// ===========================================================================

int CInstBase::NextCallId()
{
    CSynthBase* root = GetRoot();
    return root ? root->NextCallId() : pf::NextProcessCallId();
}

bool CInstBase::InTriggerFanOut()
{
    CSynthBase* root = GetRoot();
    return root ? root->GetFanOutDepth() > 0 : true;
}

bool CInstBase::IsHeldBack()
{
    CSynthBase* root = GetRoot();
    return root && root->IsHeld();
}

bool CInstBase::IsInsideModule(const CInstModuleBase* module) const
{
    // The walk starts at the parent, so a module does not count as inside itself. A null module is
    // never matched, because the loop ends before it would compare a null parent.
    for (const CInstBase* parent = m_pParentInstCustom; parent;
         parent = parent->m_pParentInstCustom)
        if (parent == module)
            return true;
    return false;
}

COutConnector* CInstBase::FindOutConnectorAt(float x, float y, float cellSize) const
{
    // Where the areas of two pins overlap, the one earlier in pin order wins.
    for (COutConnector* output : m_outputs)
        if (PinCellHit(x, y, m_gridX + output->m_pinX, m_gridY + output->m_pinY, cellSize))
            return output;
    return nullptr;
}

CInConnector* CInstBase::FindInConnectorAt(float x, float y, float cellSize) const
{
    for (CInConnector* input : m_inputs)
        if (PinCellHit(x, y, m_gridX + input->m_pinX, m_gridY + input->m_pinY, cellSize))
            return input;
    return nullptr;
}

short CInstBase::GetTypeId() const
{
    return m_pSymbol ? m_pSymbol->GetTypeId() : 0;
}

CInConnector* CInstBase::GetInput(int index) const
{
    return pf::ElementOr(m_inputs, index, static_cast<CInConnector*>(nullptr));
}

COutConnector* CInstBase::GetOutput(int index) const
{
    return pf::ElementOr(m_outputs, index, static_cast<COutConnector*>(nullptr));
}

void CInstBase::FirstInputCompile(int stamp, BYTE* dataBase, int stage, pf::CodeSink& code)
{
    // A component without inputs compiles to nothing here, silently; only the offset pass reports
    // the missing input.
    if (CInConnector* input = GetInput(0))
        input->Compile(stamp, dataBase, stage, code);
}

void CInstBase::FirstInputAllocateOffsets(int stamp, int& size)
{
    CInConnector* input = GetInput(0);
    if (!input) {
        ReportMessage("CInstBase::FirstInputAllocateOffsets> no input connector");
        return;
    }
    input->AllocateOffsets(stamp, size);
}

int CInstBase::FirstInputGetOffset(int /*stamp*/)
{
    // Having no links is tested apart because a merged input without sources answers offset 0,
    // which is also a valid place in the data. The -1 lets the caller tell the two cases apart.
    CInConnector* input = GetInput(0);
    if (!input || input->GetLinkCount() == 0)
        return -1;
    return input->GetOffset();
}

void CInstBase::FirstInputInitVoiceData(int stamp, CSoundProcessBase* process, int lane)
{
    if (CInConnector* input = GetInput(0))
        input->InitSound(stamp, process, lane);
}

// ===========================================================================
// Drawing in the schematic
// ===========================================================================

void CInstBase::DrawShadows(Gdiplus::Graphics* graphics, float zoom)
{
    if (m_pSymbol)
        m_pSymbol->DrawShadows(graphics, zoom, m_gridX, m_gridY);
    for (COutConnector* output : m_outputs)
        output->DrawPinShadow(graphics, zoom, m_gridX, m_gridY);
    for (CInConnector* input : m_inputs)
        input->DrawPinShadow(graphics, zoom, m_gridX, m_gridY);
}

void CInstBase::DrawAtGrid(Gdiplus::Graphics* graphics, float zoom, float gx, float gy,
                           int shadowX, int shadowY)
{
    // The symbol is used without a test, so callers must have checked it, as Draw and DrawAt do.
    // All shadows are drawn first to lie under the shapes; the pins follow the shapes, and the
    // caption comes last, on top.
    m_pSymbol->DrawShadows(graphics, zoom, shadowX, shadowY);
    for (COutConnector* output : m_outputs)
        output->DrawPinShadow(graphics, zoom, gx, gy);
    for (CInConnector* input : m_inputs)
        input->DrawPinShadow(graphics, zoom, gx, gy);
    for (const auto& shape : m_pSymbol->GetShapes())
        shape->Draw(graphics, zoom, gx, gy);
    for (COutConnector* output : m_outputs)
        output->DrawPin(graphics, zoom, gx, gy);
    for (CInConnector* input : m_inputs)
        input->DrawPin(graphics, zoom, gx, gy);
    // The caption sits one and a half cells above the grid position: at zoom 10 and gy 4 its y is
    // 25 pixels.
    DrawLabelBox(graphics, 0x80FFFFFF, m_caption, gx * zoom, (gy - 1.5f) * zoom, 1.1f * zoom,
                 int(m_pSymbol->GetExtentWidth() * zoom));
}

void CInstBase::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/,
                     const Gdiplus::RectF* /*clip*/)
{
    if (!m_pSymbol || !graphics)
        return;
    DrawAtGrid(graphics, zoom, m_gridX, m_gridY, m_gridX, m_gridY);
}

void CInstBase::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // The zoom divides below, so zero has to leave here.
    if (!m_pSymbol || !graphics || zoom == 0.0f)
        return;
    const float gx = x / zoom;
    const float gy = y / zoom;
    // The symbol's shadow takes whole grid positions while everything else keeps the fraction. At
    // x = 25 and zoom 10 the pins are drawn at 2.5 and the symbol's shadow at 3.
    DrawAtGrid(graphics, zoom, gx, gy, RoundHalfUp(gx), RoundHalfUp(gy));
}

void CInstBase::DrawConnectors(Gdiplus::Graphics* graphics, float zoom)
{
    for (COutConnector* output : m_outputs)
        output->DrawPin(graphics, zoom, m_gridX, m_gridY);
    for (CInConnector* input : m_inputs)
        input->DrawPin(graphics, zoom, m_gridX, m_gridY);
}

bool CInstBase::HitTest(int x, int y, float zoom)
{
    // Without a symbol the extent stays empty and nothing is hit.
    int left = 0, top = 0, width = -1, height = -1;
    GetExtent(left, top, width, height, zoom);
    // Both edges count, so a width of 20 from x = 10 takes in 10 to 30, which is 21 pixel columns.
    // The rectangle comes from the virtual GetExtent, so overriding that slot also moves the area
    // hit here.
    return x >= left && x <= left + width && y >= top && y <= top + height;
}

void CInstBase::DrawSelection(Gdiplus::Graphics* graphics, float zoom, int x, int y)
{
    if (m_pSymbol && graphics)
        m_pSymbol->DrawSelectionFrame(graphics, zoom, x, y);
}

void CInstBase::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    if (!m_pSymbol)
        return;
    // Each value is truncated on its own, so x + width can fall short of the true right edge. At
    // zoom 1.5 an extent starting at 1 and 3 wide gives x = 1 and width = 4, ending at 5 where the
    // exact edge is 6.
    x = int((m_gridX + m_pSymbol->GetExtentX()) * zoom);
    y = int((m_gridY + m_pSymbol->GetExtentY()) * zoom);
    width = int(m_pSymbol->GetExtentWidth() * zoom);
    height = int(m_pSymbol->GetExtentHeight() * zoom);
}

// ===========================================================================
// Loading, saving, copying
// ===========================================================================

bool CInstBase::ProgressCancelled()
{
    // Asking also advances the progress by one step, so a record must ask just once. Without a
    // root or a registered progress the work simply goes on.
    CSynthBase* root = GetRoot();
    CLoadProgressBase* progress = root ? root->GetLoadProgress() : nullptr;
    if (!progress)
        return false;
    if (progress->m_cancelled)
        return true;
    progress->Step();
    return false;
}

// The record is the type id, the two grid bytes, the caption and then the component's own data.
// LoadBin reads the same order, so a change here needs the matching change there and affects files
// already saved.
void CInstBase::SaveBin(CArchive& archive)
{
    if (ProgressCancelled())
        return;
    if (m_pSymbol)
        archive << int16_t(m_pSymbol->GetTypeId());
    archive << m_gridX << m_gridY;
    archive << m_caption;
    SaveData(archive);
}

void CInstBase::LoadBin(CArchive& archive, WORD fileVersion)
{
    if (ProgressCancelled())
        return;
    // Reading starts after the type id, which the caller has already consumed, since it needs the
    // id to create the right component before this can be called on it.
    archive >> m_gridX >> m_gridY;
    archive >> m_caption;
    LoadData(archive, fileVersion);
}

// Copies by saving this component to memory and loading the record into a new component of the
// same type, so whatever SaveData and LoadData carry is what the copy gets.
CInstBase* CInstBase::Duplicate(CInstModuleBase* target)
{
    CMemFile file(100000);
    {
        CArchive out(&file, CArchive::store, 4096);
        SaveBin(out);
        // Closing flushes the archive's buffer into the file; read any earlier, the record could
        // be incomplete.
        out.Close();
    }
    file.SeekToBegin();
    if (!target || !m_pSymbol)
        return nullptr;
    CInstBase* copy = target->CreateChildInst(m_pSymbol->GetTypeId(), m_gridX, m_gridY);
    if (!copy)
        return nullptr;
    // The count is taken before the copy is added, so it is the position of the next entry: with
    // five components already there, the copy gets index 5.
    copy->m_indexInParent = short(target->GetContentSize());
    // The copy joins the target before its record is read, so LoadData runs on a component that is
    // already part of the module's content.
    target->AddContentInst(copy);
    CArchive in(&file, CArchive::load, 4096);
    // SaveBin wrote the id but LoadBin does not read it. Left in place, its two bytes would be
    // taken for the grid position and every later field would shift.
    in.ReadWord(); // the type id
    // The record was written a moment ago by this same program, so it is read as the current
    // format.
    copy->LoadBin(in, pf::kSchematicFormatVersion);
    in.Close();
    // Set once more after loading, so the copy carries the source's caption whatever LoadData left
    // there.
    copy->m_caption = m_caption;
    return copy;
}

// ===========================================================================
// Moving
// ===========================================================================

void CInstBase::MoveBy(int dx, int dy, float /*zoom*/)
{
    // The cast wraps at both ends of the grid: 250 moved by 10 becomes 4, and 3 moved by -5
    // becomes 254.
    m_gridX = BYTE(m_gridX + dx);
    m_gridY = BYTE(m_gridY + dy);
}

void CInstBase::MoveTo(int x, int y, float /*zoom*/)
{
    m_gridX = BYTE(x);
    m_gridY = BYTE(y);
}

void CInstBase::MoveByAndNotify(int dx, int dy, float zoom)
{
    MoveBy(dx, dy, zoom);
    // The position is already final, so the base MoveTo stores it unchanged; the call is there to
    // reach an override of MoveTo, which then gets the absolute position.
    MoveTo(m_gridX, m_gridY, zoom);
}

// ===========================================================================
// Propagation of link changes and stream types
// ===========================================================================

void CInstBase::L2R_LinkChanged(int stamp, short /*index*/)
{
    if (stamp == m_lastPropagationStamp)
        return;
    // Stored before anything is pushed on, so that a feedback loop arriving here again with the
    // same stamp stops at the test above instead of recursing without end.
    m_lastPropagationStamp = stamp;
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_outputs[i]->ReLink(stamp);
}

void CInstBase::L2R_RelinkInLinksChanged(int stamp, short /*index*/)
{
    if (stamp == m_lastPropagationStamp)
        return;
    // This is the same store that L2R_LinkChanged and R2L_SetInOutType use. A second kind of
    // propagation sent with a stamp already used for the first would stop here, so each needs a
    // stamp of its own.
    m_lastPropagationStamp = stamp;
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_outputs[i]->RelinkInLinksChanged(stamp);
}

void CInstBase::R2L_SetInOutType(int stamp, int type, short /*index*/)
{
    if (stamp == m_lastPropagationStamp)
        return;
    m_lastPropagationStamp = stamp;
    if (!m_pSymbol)
        return;
    const auto& inputPins = m_pSymbol->GetInputs();
    // Both lengths bound the walk, because a component may hold more or fewer connectors than its
    // symbol has pins.
    for (size_t i = 0; i < inputPins.size() && i < m_inputs.size(); ++i) {
        // The symbol's declared type decides, not the connector's current one, so a pin that has
        // already adapted to Poly can still be changed to Mono later.
        const int declared = inputPins[i]->GetType();
        if (declared != Stream && declared != StreamBoolean)
            continue;
        // For a pushed Poly, a Stream input becomes Poly and a StreamBoolean input becomes
        // PolyBoolean. What SetType answers, not what was asked for, is then passed on through the
        // input.
        const int set = m_inputs[i]->SetType(declared == Stream ? type : BooleanStreamFor(type));
        m_inputs[i]->SetInOutType(stamp, set);
    }
    const auto& outputPins = m_pSymbol->GetOutputs();
    for (size_t i = 0; i < outputPins.size() && i < m_outputs.size(); ++i) {
        const int declared = outputPins[i]->GetType();
        if (declared == Stream || declared == StreamBoolean)
            m_outputs[i]->SetType(type);
    }
}

void CInstBase::OnOutLinkChanged(short outIndex)
{
    if (!m_pSymbol || outIndex < 0)
        return;
    const auto& outputPins = m_pSymbol->GetOutputs();
    if (size_t(outIndex) >= outputPins.size() || size_t(outIndex) >= m_outputs.size())
        return;
    COutConnector* output = m_outputs[size_t(outIndex)];
    // Links that remain still fix the stream type, so only the loss of the last one resets
    // anything.
    if (output->GetLinkCount() != 0)
        return;
    const int declared = outputPins[size_t(outIndex)]->GetType();
    if (declared != Stream && declared != StreamBoolean)
        return;
    // An output still at its declared type never adapted, so there is nothing to undo and no
    // propagation starts.
    if (output->GetType() == declared)
        return;

    const int stamp = NextCallId();
    // The reset covers the whole component, not just this output: if a Stream output that had
    // become Poly loses its last link, inputs and outputs that adapted go back to their declared
    // types as well.
    output->SetType(declared);
    const auto& inputPins = m_pSymbol->GetInputs();
    for (size_t i = 0; i < inputPins.size() && i < m_inputs.size(); ++i) {
        // Inputs already at their declared type are passed over, so the reset travels on only
        // through those that had adapted.
        const int inDeclared = inputPins[i]->GetType();
        if ((inDeclared == Stream || inDeclared == StreamBoolean) &&
            m_inputs[i]->GetType() != inDeclared)
            m_inputs[i]->SetInOutType(stamp, m_inputs[i]->SetType(inDeclared));
    }
    for (size_t i = 0; i < outputPins.size() && i < m_outputs.size(); ++i) {
        const int outDeclared = outputPins[i]->GetType();
        if ((outDeclared == Stream || outDeclared == StreamBoolean) &&
            m_outputs[i]->GetType() != outDeclared)
            m_outputs[i]->SetType(outDeclared);
    }
    // Runs after all the resets because the two tests read current types: an output that was Poly
    // a moment ago passes only once it is back to Stream. Relinking lets what is connected to
    // these outputs respond to the generic type.
    for (size_t i = 0; i < m_outputs.size(); ++i)
        if (IsOutAdapts(short(i)) || IsOutStreamAdapts(short(i)))
            m_outputs[i]->ReLink(stamp);
}

// ===========================================================================
// Graph membership
// ===========================================================================

void CInstBase::UnlinkAll()
{
    for (CInConnector* input : m_inputs)
        input->UnlinkAll();
    for (COutConnector* output : m_outputs)
        output->UnlinkAll();
}

void CInstBase::RelinkAll()
{
    // Undoes UnlinkAll, which detaches links at their far ends; the connectors here are what the
    // links are put back from.
    for (CInConnector* input : m_inputs)
        input->RelinkAll();
    for (COutConnector* output : m_outputs)
        output->RelinkAll();
}

void CInstBase::AfterLoadNoRedraw()
{
    // Fetched once, so the suspension is raised and lowered on the same root even if OnAfterLoad
    // changes the component's parent.
    CSynthBase* root = GetRoot();
    if (root)
        root->RaiseRedrawSuspension();
    OnAfterLoad();
    if (root)
        root->LowerRedrawSuspension();
}

CSynthBase* CInstBase::GetRoot()
{
    // The question climbs from parent to parent until a module answers with the root it holds, so
    // a component outside any module gets null.
    return m_pParentInstCustom ? m_pParentInstCustom->GetRoot() : nullptr;
}

// ===========================================================================
// Symbol queries
// ===========================================================================

bool CInstBase::HasTag(const char* tag)
{
    return m_pSymbol && tag && m_pSymbol->HasTag(tag);
}

bool CInstBase::HasPinOfType(int nameIndex)
{
    return m_pSymbol && m_pSymbol->HasPinOfType(nameIndex);
}

// Decides by exclusion after one overriding tag: "high" answers true even when the symbol also has
// "GUI", whereas "GUI" alone answers false. Only a symbol with none of these tags is judged by its
// pins.
bool CInstBase::IsInGroup()
{
    if (m_pSymbol) {
        if (m_pSymbol->HasTag("high"))
            return true;
        static const char* const kOutsideTags[] = {
            "low", "Element", "Maths", "Compare", "Convert", "Flow", "GUI",
            "Code", "Array", "Bitmap", "System", "Wave", "Other",
        };
        for (const char* tag : kOutsideTags)
            if (m_pSymbol->HasTag(tag))
                return false;
    }
    // Asked in this order; the numbers go to the pin test unchanged.
    static const int kOutsidePins[] = {8,  9,  11, 13, 14, 15, 18, 19, 17, 20, 23, 24, 25,
                                       28, 29, 30, 31, 33, 34, 36, 37, 39, 38, 27, 35, 32};
    // The first listed pin type found settles the answer as false. The test goes through the
    // virtual HasPinOfType, so an override there changes the result here.
    for (int pin : kOutsidePins)
        if (HasPinOfType(pin))
            return false;
    // Without a symbol the base pin test fails for every number, so such a component ends up here
    // with true.
    return !HasPinOfType(22);
}

CPtrArray CInstBase::GetEditItems()
{
    AfxMessageBox("Error: GetData", MB_OK);
    return CPtrArray();
}

// ===========================================================================
// Connectors by index
// ===========================================================================

bool CInstBase::IsInAdaptive(short inIndex)
{
    const CInConnector* input = GetInput(inIndex);
    // The current type is read, not the symbol's declared one, so a Template pin that has been
    // given a concrete type no longer counts. An index out of range answers false.
    return input && input->GetType() == Template;
}

bool CInstBase::IsOutAdaptive(short outIndex)
{
    const COutConnector* output = GetOutput(outIndex);
    return output && output->GetType() == Template;
}

bool CInstBase::IsInAdapts(short inIndex)
{
    const CInConnector* input = GetInput(inIndex);
    // As with Template, a Stream input that has become Poly or Mono answers false until it is
    // reset.
    return input && input->GetType() == Stream;
}

bool CInstBase::IsOutAdapts(short outIndex)
{
    const COutConnector* output = GetOutput(outIndex);
    return output && output->GetType() == Stream;
}

bool CInstBase::IsInStreamAdapts(short inIndex)
{
    const CInConnector* input = GetInput(inIndex);
    return input && input->GetType() == StreamBoolean;
}

bool CInstBase::IsOutStreamAdapts(short outIndex)
{
    const COutConnector* output = GetOutput(outIndex);
    return output && output->GetType() == StreamBoolean;
}

void CInstBase::SetInType(short inIndex, int type)
{
    // Sets this one connector and passes nothing on through its links, unlike R2L_SetInOutType; an
    // index out of range is ignored.
    if (CInConnector* input = GetInput(inIndex))
        input->SetType(type);
}

void CInstBase::SetOutType(short outIndex, int type)
{
    if (COutConnector* output = GetOutput(outIndex))
        output->SetType(type);
}

CInConnector* CInstBase::GetInputConnector(short index)
{
    return GetInput(index);
}

CInConnector* CInstBase::AddInputConnector(short index)
{
    return GetInput(index);
}

COutConnector* CInstBase::AddOutputConnector(short index)
{
    // The base creates nothing, so asking for one past the last output gives null and callers must
    // be ready for it.
    return GetOutput(index);
}
