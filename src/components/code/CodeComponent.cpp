/*
 * Keeps a component's block, connectors and drawing in step with a text the user writes. A changed
 * text is stored, turned into assembler text where the mode needs it and built into a block by
 * Reparse. RebuildConnectors then fits the connectors to that block; it must come last, because
 * declarations are read from m_pCode and not from the text. Type changes travel along the links in
 * both directions and stop on a stamp already held in m_typeStamp. R2L_AllocateOffsets places the
 * block's variables in the data block, and Events handlers are found by input name.
 */
#include "components/code/CodeComponent.h"

#include <algorithm>

#include "codegen/languages/ParserEntry.h"
#include "core/graph/InConnector.h"
#include "core/module/InstCustom.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SchematicViewBase.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Graphics.h"

namespace {

// Type numbers shared by declarations and connectors. They pair up as plain and boolean forms: 39
// with 44, 5 with 25, 6 with 31. Template stands outside the pairs and marks a connector kept
// without a declaration.
constexpr int kStream = 39;
constexpr int kStreamBoolean = 44;
constexpr int kPoly = 5;
constexpr int kMono = 6;
constexpr int kPolyBoolean = 25;
constexpr int kMonoBoolean = 31;
constexpr int kTemplate = 20;

// The plain stream type of a kind, and its boolean form.
int PlainKind(int type)
{
    switch (type) {
    case kStreamBoolean: return kStream;
    case kPolyBoolean: return kPoly;
    case kMonoBoolean: return kMono;
    default: return type;
    }
}

// Accepts either form of a kind, so 5 and 25 both give 25. Whatever is neither poly nor mono falls
// to StreamBoolean: 20 gives 44 here, while PlainKind leaves 20 as it is.
int BooleanKind(int type)
{
    if (type == kPoly || type == kPolyBoolean)
        return kPolyBoolean;
    if (type == kMono || type == kMonoBoolean)
        return kMonoBoolean;
    return kStreamBoolean;
}

bool IsAdaptingType(int type)
{
    return type == kStream || type == kStreamBoolean;
}

bool Contains(const CStringArray& names, const CString& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

CInstCode::CInstCode(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_pEditor(CreateCodeEditWnd(this)),
      m_pDisplay(CreateCodeEditWnd(this))
{ }

// Frees the spare lists alone; connectors still in m_inputs and m_outputs are not touched here. A
// connector must therefore never stand in both a spare list and a live list.
CInstCode::~CInstCode()
{
    // Connectors taken off may still hold a link restored onto them.
    for (CInConnector* input : m_spareInputs)
        delete input;
    for (COutConnector* output : m_spareOutputs)
        delete output;
}

Gdiplus::ARGB CInstCode::GetPanelColour() const
{
    switch (m_mode) {
    case kModeAssembler: return 0xff006000;
    case kModeCode: return 0xff000060;
    case kModeEvents: return 0xff600000;
    default: return 0;
    }
}

// ===========================================================================
// Declarations
// ===========================================================================

int CInstCode::DeclaredInputCount() const
{
    return m_pCode ? std::min(int(m_pCode->m_inNames.size()), kMaxDeclared) : 0;
}

int CInstCode::DeclaredOutputCount() const
{
    // With output 0 in front, 255 declared outputs take the indexes 1 to 255, the last value the
    // byte m_index can hold.
    return m_pCode ? std::min(int(m_pCode->m_outNames.size()), kMaxDeclared) : 0;
}

int CInstCode::DeclaredInputType(int i) const
{
    // The counts come from the name lists, so the type list is checked against its own size. A
    // name without a type yields 0.
    if (!m_pCode || i < 0 || size_t(i) >= m_pCode->m_inTypes.size())
        return 0;
    return m_pCode->m_inTypes[size_t(i)];
}

int CInstCode::DeclaredOutputType(int j) const
{
    if (!m_pCode || j < 0 || size_t(j) >= m_pCode->m_outTypes.size())
        return 0;
    return m_pCode->m_outTypes[size_t(j)];
}

// Translates a declared type to the one its connector shows now. With m_streamKind 25, declared 39
// becomes 5 and declared 44 becomes 25; a type that does not adapt passes through unchanged.
int CInstCode::MapDeclaredType(int declared) const
{
    if (declared == kStream)
        return PlainKind(m_streamKind);
    if (declared == kStreamBoolean)
        return BooleanKind(m_streamKind);
    return declared;
}

bool CInstCode::IsInputName(const CString& name) const
{
    return m_pCode && Contains(m_pCode->m_inNames, name);
}

bool CInstCode::IsOutputName(const CString& name) const
{
    return m_pCode && Contains(m_pCode->m_outNames, name);
}

// ===========================================================================
// Drawing and the box
// ===========================================================================

Gdiplus::Rect CInstCode::EditRect(float left, float top, float zoom) const
{
    // Leaves about a pixel of the white area free on each side. For left 10, zoom 10 and width 20,
    // x0 is int(11.5) = 11 and x1 is int(209.5) = 209, so the rectangle is 198 wide inside an area
    // of 200.
    const int x0 = int(left + 1.5f);
    const int y0 = int(top + 1.5f);
    const int x1 = int(left + m_areaWidth * zoom - 0.5f);
    const int y1 = int(top + m_areaHeight * zoom - 0.5f);
    return Gdiplus::Rect(x0, y0, x1 - x0, y1 - y0);
}

void CInstCode::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/, const Gdiplus::RectF* /*clip*/)
{
    DrawAt(graphics, m_gridX * zoom, (m_gridY - 1) * zoom, zoom);
    DrawLabelBox(graphics, 0x80ffffff, m_caption, m_gridX * zoom, (m_gridY - 1.5f) * zoom, 1.1f * zoom,
        int(m_areaWidth * zoom));
}

void CInstCode::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // The zoom test also protects the divisions by zoom below.
    if (!graphics || zoom <= 0.0f)
        return;
    const float w = m_areaWidth;
    const float h = m_areaHeight;
    // Pins are placed from the grid position the box stands for.
    const float gx = x / zoom;
    // Undoes the row that Draw takes off: grid row 5 at zoom 10 arrives as y 40, and 40 / 10 + 1
    // is 5 again.
    const float gy = y / zoom + 1.0f;
    Gdiplus::SolidBrush shadow(Gdiplus::Color(0x80808080));
    graphics->FillRectangle(&shadow, x + 0.4f * zoom, y + zoom, (w + 2) * zoom, (h + 0.8f) * zoom);
    for (COutConnector* output : m_outputs)
        output->DrawPinShadow(graphics, zoom, gx, gy);
    for (CInConnector* input : m_inputs)
        input->DrawPinShadow(graphics, zoom, gx, gy);
    // Painted after the shadows and before the pins, which it would otherwise cover. A colour of 0
    // means the mode has no panel.
    if (const Gdiplus::ARGB panel = GetPanelColour()) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(panel)};
        graphics->FillRectangle(&brush, x, y + 0.6f * zoom, (w + 2) * zoom, (h + 0.8f) * zoom);
    }
    for (COutConnector* output : m_outputs)
        output->DrawPin(graphics, zoom, gx, gy);
    for (CInConnector* input : m_inputs)
        input->DrawPin(graphics, zoom, gx, gy);
    Gdiplus::SolidBrush white(Gdiplus::Color(0xffffffff));
    graphics->FillRectangle(&white, x + zoom, y + zoom, w * zoom, h * zoom);
    // The display window is separate from the in-place editor. OnTextChanged stores a typed text
    // without passing it on, so this comparison brings the display up to date, and an unchanged
    // text is not set again at each repaint.
    if (m_pDisplay->GetText() != m_sourceText)
        m_pDisplay->SetText(m_sourceText);
    m_pDisplay->DrawContent(graphics, EditRect(x + zoom, y + zoom, zoom), zoom);
}

void CInstCode::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    // Without a symbol the four references keep whatever the caller put in them. Otherwise an area
    // of 20 by 18 gives 24 by 20 squares, the same margins SetWidth takes off again.
    if (!m_pSymbol)
        return;
    x = int((m_gridX - 1) * zoom);
    y = int((m_gridY - 1) * zoom);
    width = int((m_areaWidth + 4) * zoom);
    height = int((m_areaHeight + 2) * zoom);
}

void CInstCode::OnLButtonDown(CMouseEvent* event)
{
    if (event && event->kind == 0)
        OpenEditor();
}

bool CInstCode::OnLButtonDblClk(float x, float y)
{
    // The code area starts one square right of the component's column, hence the shift in x but
    // not in y. An area of 20 by 18 accepts x from 1 up to but not including 21, and y from 0 up
    // to but not including 18.
    return x >= 1.0f && x < m_areaWidth + 1.0f && y >= 0.0f && y < m_areaHeight;
}

// The test is written negated because a NaN fails every comparison: size < 1 would let it through,
// while this form turns it into 1. At the upper limit of 253 the outputs stand in column 255,
// which still fits the byte.
float CInstCode::ClampArea(float size)
{
    // A pin column is a byte: the outputs stand at area width + 2. A stored
    // size that is no number counts as the smallest.
    if (!(size >= 1.0f))
        return 1.0f;
    return std::min(size, kMaxArea);
}

void CInstCode::SetWidth(float width, float height)
{
    m_areaWidth = ClampArea(width - 4.0f);
    m_areaHeight = ClampArea(height - 2.0f);
    // Outputs follow the right edge, so an area 20.7 wide puts them in column int(22.7) = 22.
    // Spare outputs are not moved here; AddOutput corrects their column when they return.
    for (size_t j = 0; j < m_outputs.size(); ++j) {
        m_outputs[j]->m_index = BYTE(j);
        m_outputs[j]->m_pinX = BYTE(int(m_areaWidth + 2.0f));
    }
}

bool CInstCode::IsResizable()
{
    return true;
}

CString CInstCode::GetTypeName()
{
    switch (m_mode) {
    case kModeAssembler: return "Assembler";
    case kModeCode: return "Code";
    case kModeEvents: return "Events";
    default: return "";
    }
}

CString CInstCode::GetHelpText()
{
    switch (m_mode) {
    case kModeAssembler:
        return "Allows you to create a component using x86 compatible assembly language.\n"
               "Inputs and outputs can be created and code can be written to process input data and "
               "send it to the outputs\n"
               "WARNING: incorrect assembler code can cause the application to crash";
    case kModeCode:
        return "Allows you to create a component using our high-level programming language\n"
               "Inputs and outputs can be created and code can be written to process input data and "
               "send it to the outputs";
    default: return "";
    }
}

// ===========================================================================
// Loading and linking
// ===========================================================================

void CInstCode::OnAfterLoad()
{
    const int stamp = NextCallId();
    for (int i = 0; i < int(m_inputs.size()) && i < DeclaredInputCount(); ++i)
        if (!IsAdaptingType(DeclaredInputType(i)))
            L2R_LinkChanged(stamp, short(i));
    // A block kept from the stored form has already given its declarations to the connectors while
    // loading, so neither the text nor the connectors are processed again.
    if (m_bCodeFromFile)
        return;
    Reparse(true);
    // The block built from the text declares what the connectors made at
    // load stand for; the placeholders keep their links.
    RebuildConnectors(true);
}

void CInstCode::OnInLinkChanged(short inIndex)
{
    const int count = int(m_inputs.size());
    if (inIndex >= count) {
        // An index past the live inputs counts on into the spare list, whose front is the input
        // that last stood at index count. With 3 inputs, index 4 means spare 1, so spares 0 and 1
        // both return and the linked one gets its old index 4. The rebuild below leaves them in
        // place, since a linked last input is not taken off.
        const size_t k = size_t(inIndex - count);
        if (k < m_spareInputs.size() && m_spareInputs[k]->GetLinkCount() > 0)
            for (size_t n = 0; n <= k; ++n)
                AddInput(kTemplate);
    }
    RebuildConnectors(false);
}

void CInstCode::OnOutLinkChanged(short outIndex)
{
    // Output 0 and outputs of a fixed type have no kind to reset.
    if (outIndex <= 0 || !IsOutAdapts(outIndex))
        return;
    const int stamp = NextCallId();
    // Must come before the relinking; run afterwards it would overwrite the kind that the
    // remaining links have just settled.
    SetStreamKind(kStream, stamp);
    for (size_t j = 1; j < m_outputs.size(); ++j)
        if (IsOutAdapts(short(j)))
            m_outputs[j]->ReLink(stamp);
}

bool CInstCode::IsOutAdapts(short outIndex)
{
    // Connector index 1 is declared output 0, because the fixed output 0 has no declaration.
    return outIndex >= 1 && outIndex - 1 < DeclaredOutputCount()
           && IsAdaptingType(DeclaredOutputType(outIndex - 1));
}

void CInstCode::L2R_LinkChanged(int stamp, short index)
{
    if (m_pCode && index >= 0 && index < DeclaredInputCount() && index < int(m_inputs.size())
        && !IsAdaptingType(DeclaredInputType(index))) {
        if (stamp == m_typeStamp)
            return;
        // Stored before calling out, so that a pass returning through the links with the same
        // stamp ends here and does not circle. R2L_SetInOutType shares this field for the same
        // reason.
        m_typeStamp = stamp;
        CInConnector* input = m_inputs[size_t(index)];
        input->SetInOutType(NextCallId(), input->GetType());
        return;
    }
    // Reached by adapting inputs, by placeholders beyond the declarations, and by every input
    // while there is no block.
    CInstDynBase2::L2R_LinkChanged(stamp, index);
}

void CInstCode::R2L_SetInOutType(int stamp, int type, short index)
{
    if (stamp == m_typeStamp)
        return;
    // The stamp is taken even if the output does not adapt, so a later call in the same pass is
    // ignored whichever output it names.
    m_typeStamp = stamp;
    if (IsOutAdapts(index))
        SetStreamKind(type, stamp);
}

// Gives all adapting connectors one common kind. For type 6, declared Stream becomes 6 and
// declared StreamBoolean 31, on outputs and inputs alike. The loops stop at the shorter of
// declarations and connectors, as the two may differ in number between a build and the rebuild of
// the connectors.
void CInstCode::SetStreamKind(int type, int stamp)
{
    const int plain = PlainKind(type);
    const int boolean = BooleanKind(type);
    for (int j = 0; j < DeclaredOutputCount() && size_t(j) + 1 < m_outputs.size(); ++j) {
        const int declared = DeclaredOutputType(j);
        if (declared == kStream)
            m_outputs[size_t(j) + 1]->SetType(plain);
        else if (declared == kStreamBoolean)
            m_outputs[size_t(j) + 1]->SetType(boolean);
    }
    for (int i = 0; i < DeclaredInputCount() && size_t(i) < m_inputs.size(); ++i) {
        const int declared = DeclaredInputType(i);
        if (!IsAdaptingType(declared))
            continue;
        const int wanted = declared == kStream ? plain : boolean;
        m_inputs[size_t(i)]->SetType(wanted);
        // With stamp -1 the change stays inside this component. Otherwise the inputs hand on the
        // caller's stamp, which lets a loop of links come to an end.
        if (stamp != -1)
            m_inputs[size_t(i)]->SetInOutType(stamp, wanted);
    }
    // Kept in the form it was asked for, plain or boolean; PlainKind and BooleanKind give the same
    // pair for both.
    m_streamKind = type;
}

// ===========================================================================
// Connectors
// ===========================================================================

bool CInstCode::IsShown() const
{
    CInstCode* self = const_cast<CInstCode*>(this);
    CSynthBase* root = self->GetRoot();
    return root && root->GetSchematicView() && root->GetShownModule() == GetParent();
}

void CInstCode::AddInput(int type)
{
    const int index = int(m_inputs.size());
    CInConnector* input;
    // The spare list works as a stack: inputs leave from the end of m_inputs and go to its front.
    // The first spare therefore last stood at exactly this index and its row still fits. A new
    // input gets row 2 * index + 3, so 3, 5, 7 and so on.
    if (!m_spareInputs.empty()) {
        input = m_spareInputs.front();
        m_spareInputs.erase(m_spareInputs.begin());
    } else {
        input = new CInConnector(this, 0, 2 * index + 3, type);
    }
    input->SetType(type);
    input->m_index = BYTE(index);
    m_inputs.push_back(input);
}

void CInstCode::AddOutput(int type)
{
    const int index = int(m_outputs.size());
    const int x = int(m_areaWidth + 2.0f);
    COutConnector* output;
    if (!m_spareOutputs.empty()) {
        output = m_spareOutputs.front();
        m_spareOutputs.erase(m_spareOutputs.begin());
        // The area may have been resized while this output was spare, and SetWidth moves the live
        // outputs only.
        output->m_pinX = BYTE(x);
    } else {
        output = new COutConnector(this, x, 2 * index + 1, type);
    }
    output->SetType(type);
    output->m_index = BYTE(index);
    m_outputs.push_back(output);
}

// Takes off at most one input, always the last, so the indexes of the others hold. A linked last
// input stays as a placeholder and thereby keeps the inputs before it too. With 5 inputs, 2
// declared and input 3 linked, three calls remove input 4 and then stop twice at input 3, leaving
// 4 inputs.
void CInstCode::RemoveLastInput()
{
    if (m_inputs.empty())
        return;
    CInConnector* last = m_inputs.back();
    if (last->GetLinkCount() > 0) {
        last->SetType(kTemplate);
        return;
    }
    m_inputs.pop_back();
    // Inserting at the front keeps the spares in index order, which AddInput and OnInLinkChanged
    // rely on.
    m_spareInputs.insert(m_spareInputs.begin(), last);
}

void CInstCode::RebuildConnectors(bool keepExtra)
{
    // Without a block there are no declarations to follow, so the existing connectors and their
    // links stay as they are.
    if (!m_pCode)
        return;
    bool changed = false;

    const int n = DeclaredInputCount();
    const int m = int(m_inputs.size());
    // Missing inputs are added first, so that the loop over the declarations below can index
    // m_inputs without a further check.
    for (int i = m; i < n; ++i) {
        AddInput(DeclaredInputType(i));
        changed = true;
    }
    if (n < m && !keepExtra) {
        for (int k = 0; k < m - n; ++k)
            RemoveLastInput();
        // The size is compared because linked inputs may have refused to go, in which case nothing
        // changed.
        changed = changed || int(m_inputs.size()) != m;
    }
    for (int i = 0; i < n; ++i) {
        CInConnector* input = m_inputs[size_t(i)];
        // The mapped type is compared, not the declared one; otherwise an input declared 39 but
        // currently following kind 5 would count as changed at each rebuild.
        const int type = MapDeclaredType(DeclaredInputType(i));
        const CString& name = m_pCode->m_inNames[size_t(i)];
        changed = changed || input->m_name != name || input->GetType() != type;
        input->SetType(type);
        input->m_index = BYTE(i);
        input->m_name = name;
        // Each input passes its type on under an id of its own. Under a shared one, a component of
        // this class feeding two inputs would accept the first call and ignore the second.
        input->SetInOutType(NextCallId(), type);
    }

    // Counts the outputs after output 0. With 3 outputs and 4 declarations c is 2, so two are
    // added and the list ends at 5.
    const int c = int(m_outputs.size()) - 1;
    const int d = DeclaredOutputCount();
    for (int j = std::max(c, 0); j < d; ++j) {
        AddOutput(DeclaredOutputType(j));
        changed = true;
    }
    if (d < c && !keepExtra) {
        // Output 0 never leaves, whatever the declarations say. As with the inputs, a linked last
        // output becomes a placeholder, and the remaining rounds find it again and change nothing.
        for (int k = 0; k < c - d && m_outputs.size() > 1; ++k) {
            COutConnector* last = m_outputs.back();
            if (last->GetLinkCount() > 0) {
                last->SetType(kTemplate);
                continue;
            }
            m_outputs.pop_back();
            m_spareOutputs.insert(m_spareOutputs.begin(), last);
            changed = true;
        }
    }
    for (int j = 0; j < d; ++j) {
        COutConnector* output = m_outputs[size_t(j) + 1];
        const int type = MapDeclaredType(DeclaredOutputType(j));
        const CString& name = m_pCode->m_outNames[size_t(j)];
        changed = changed || output->m_name != name || output->GetType() != type;
        output->SetType(type);
        output->m_index = BYTE(j + 1);
        output->m_name = name;
    }

    SetStreamKind(m_streamKind, NextCallId());
    // The changes above are made in any case; the repaint is left out when another module is on
    // show.
    if (changed && IsShown())
        if (auto* synth = dynamic_cast<CSynth*>(GetRoot()))
            synth->RepaintInst(this, true);
}

// ===========================================================================
// Text
// ===========================================================================

void CInstCode::TriggerOutput0()
{
    if (GetRoot() && !m_outputs.empty())
        m_outputs[0]->SendTrigger(NextCallId());
}

// In the text and Events modes m_asmText stays untouched. For Code the trigger follows the
// assignment, so a receiver that reads back through R2L_GetString gets the new assembler text.
void CInstCode::UpdateAsmText(const CString& text)
{
    if (m_mode == kModeAssembler) {
        m_asmText = text;
    } else if (m_mode == kModeCode) {
        m_asmText = CompileCodeText(text);
        TriggerOutput0();
    }
}

void CInstCode::OnTextChanged()
{
    m_sourceText = m_pEditor->GetText();
    UpdateAsmText(m_sourceText);
    const bool compileAsYouType = GetAppSettings().m_bCompileAsYouType;
    // With the setting off no block is built, and outside Events mode the connectors below keep
    // following the previous block's declarations. An Events script is read again either way,
    // provided a block exists.
    Reparse(compileAsYouType);
    m_pEditor->RefreshColouring();
    m_pDisplay->RefreshColouring();
    if (CSynthBase* root = GetRoot()) {
        TriggerOutput0();
        if (compileAsYouType)
            root->OnSchematicChanged(true, false, true);
    }
    RebuildConnectors(false);
}

// Unlike OnTextChanged this builds whatever the compile-as-you-type setting says, and it writes
// the text into both windows because it did not come from the editor.
void CInstCode::SetText(const CString& text)
{
    m_sourceText = text;
    UpdateAsmText(text);
    m_pEditor->SetText(text);
    m_pDisplay->SetText(text);
    Reparse(true);
    m_pEditor->RefreshColouring();
    m_pDisplay->RefreshColouring();
    TriggerOutput0();
    RebuildConnectors(false);
}

void CInstCode::Reparse(bool build)
{
    // Plain text is kept and drawn only: no block is assembled from it.
    if (build && m_mode != kModeText) {
        BuildCode();
        // Outside an engine the flag keeps its value even though a block was just built.
        if (GetRoot())
            m_bCodeFromFile = false;
    }
    if (m_mode != kModeEvents || !m_pCode)
        return;
    // The old declarations are cleared before the split, and the scan comes last because it takes
    // m_declText as the split leaves it. The trigger waits until the block holds the new script.
    m_pCode->m_declText = "";
    m_pCode->m_scriptText = m_sourceText;
    SplitEventsText(m_pCode.get());
    ScanEventsText(m_pCode->m_declText, m_pCode.get());
    TriggerOutput0();
}

void CInstCode::OnEditDone(CPtrArray* items)
{
    if (!items || items->empty() || !items->front())
        return;
    // The first item must point to a CString, as the cast cannot check it. The relink follows
    // SetText so that it meets the connectors of the new text.
    SetText(*static_cast<const CString*>(items->front()));
    L2R_RelinkInLinksChanged(NextCallId(), 0);
}

// ===========================================================================
// In-place editor
// ===========================================================================

void CInstCode::OpenEditor()
{
    // An open editor is left alone, so a second press does not load the stored text or place the
    // window again.
    if (m_pEditor->IsOpen())
        return;
    CSynthBase* root = GetRoot();
    auto* module = dynamic_cast<CInstCustom*>(GetParent());
    if (!root || !module)
        return;
    const float z = module->GetZoom();
    float ox = 0.0f, oy = 0.0f;
    module->GetViewOrigin(ox, oy);
    if (m_pEditor->GetText() != m_sourceText)
        m_pEditor->SetText(m_sourceText);
    // DrawAt puts the white area one square right of and below a box that itself starts one row
    // above the grid position, hence m_gridX + 1 but plain m_gridY. Subtracting the view origin
    // turns this into window pixels: column 10 at zoom 10 with origin 30 gives 80.
    m_pEditor->Open(root->GetSchematicView(), EditRect((m_gridX + 1) * z - ox, m_gridY * z - oy, z));
}

void CInstCode::NotifyTextEdit(const CString& oldText, const CString& newText, bool flagA, bool flagB)
{
    CSynthBase* root = GetRoot();
    CSchematicViewBase* view = root ? root->GetSchematicView() : nullptr;
    if (!view)
        return;
    CValueChangeNotify notice;
    notice.hwndFrom = m_pEditor.get();
    notice.oldText = oldText;
    notice.newText = newText;
    notice.component = this;
    notice.flagA = flagA;
    notice.flagB = flagB;
    view->NotifyValueChange(notice);
}

// ===========================================================================
// Section passes
// ===========================================================================

void CInstCode::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    // Several outputs can lead a pass here; a second visit with the same stamp would reserve the
    // space twice and move variables already bound.
    if (passStamp == m_allocationStamp)
        return;
    m_allocationStamp = passStamp;
    m_outOffsets.clear();
    for (int j = 0; j < DeclaredOutputCount(); ++j) {
        // Each declared output takes 16 bytes: starting at offset 32, two outputs get 32 and 48,
        // and upstream continues at 64.
        if (m_pCode)
            m_pCode->BindVar(m_pCode->m_outNames[size_t(j)], offset);
        m_outOffsets.push_back(offset);
        offset += 16;
    }
    for (CInConnector* input : m_inputs)
        input->AllocateOffsets(passStamp, offset);
    if (!m_pCode)
        return;
    for (const auto& var : m_pCode->m_vars) {
        // Outputs are already bound above and inputs are bound below, so giving them space here
        // would separate them from their connectors.
        if (IsInputName(var->m_name) || IsOutputName(var->m_name))
            continue;
        m_pCode->BindVar(var->m_name, offset);
        offset += var->GetDataSize();
    }
    // Inputs reserve no space of their own. Their variables are bound to the offsets the
    // connectors report, which is why the upstream pass has to run first.
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        const CString name = int(i) < DeclaredInputCount() ? m_pCode->m_inNames[i] : CString();
        m_pCode->BindVar(name, m_inputs[i]->GetOffset());
    }
    // Set once the block's variables are bound, and not reached without a block. Loading a stored
    // block clears it again.
    m_bAllocated = true;
}

int CInstCode::R2L_GetOffset(short index)
{
    // m_outOffsets starts with declared output 0, so connector index 1 reads entry 0.
    if (index < 1 || size_t(index - 1) >= m_outOffsets.size())
        return 0;
    return m_outOffsets[size_t(index - 1)];
}

// ===========================================================================
// Values and Events
// ===========================================================================

float CInstCode::R2L_GetFloat(int /*stamp*/, short index)
{
    COutConnector* output = GetOutput(index);
    if (!m_pCode || !output)
        return 0.0f;
    return m_pCode->GetEventsVar(output->GetName());
}

CString CInstCode::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    if (!m_pCode)
        return "";
    if (m_mode == kModeEvents)
        return m_pCode->DumpEvents();
    return m_asmText;
}

void CInstCode::L2R_TriggerId(int /*stamp*/, short index)
{
    // The mask turns a negative index into a large one, -1 into 65535, so the single upper
    // comparison below rejects it as well.
    const int pin = index & 0xffff;
    if (m_mode != kModeEvents || !m_pCode || pin >= int(m_inputs.size()))
        return;
    // The handler is found by the connector's name, which RebuildConnectors copies from the
    // declaration; the two must stay equal for a trigger to arrive.
    m_pCode->OnTrigger(m_inputs[size_t(pin)]->GetName());
}

void CInstCode::L2R_MidiEvent(int /*stamp*/, int status, int channel, int data1, int data2, short index)
{
    const int pin = index & 0xffff;
    if (m_mode != kModeEvents || !m_pCode || pin >= int(m_inputs.size()))
        return;
    m_pCode->OnMidiEvent(m_inputs[size_t(pin)]->GetName(), status, channel, data1, data2);
}
