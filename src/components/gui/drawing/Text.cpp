/*
 * Keeps one string per text box and answers each kind of pull by parsing that string afresh, so no
 * parsed value can lag behind the text. New text comes from the schematic's editor, a string or
 * MIDI on the input, a stored file, or undo and redo. Apart from loading, each of these then sends
 * a trigger down the output, and whatever pulls in answer reads the new text. m_textMutex is held
 * just to copy the string in or out, never across a parse or a trigger. The second component draws
 * a pulled string while a panel is painted and then hands the paint on.
 */
#include "components/gui/drawing/Text.h"

#include <algorithm>

#include "components/data/text/KeywordObjects.h"
#include "components/data/text/StringParsers.h"
#include "components/data/values/ValueBase.h"
#include "components/gui/PaintInputs_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SchematicViewBase.h"
#include "core/module/InstCustom.h"
#include "components/shared/SmallContainers.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Locks.h"

namespace {

constexpr int kTextInputPin = 0;
constexpr int kTextOutputPin = 0;
constexpr Gdiplus::ARGB kShadowColour = 0x80808080;
constexpr Gdiplus::ARGB kTextFrameColour = 0xFF006000;
constexpr Gdiplus::ARGB kCaptionColour = 0x80FFFFFF;

} // namespace

// ===========================================================================
// CInstText
// ===========================================================================

CInstText::CInstText(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{
}

CInstText::~CInstText()
{
    // The editor was built with a pointer to this object, so it has to be cut off before the
    // members it would call back into are destroyed.
    m_editor.Abandon();
}

CString CInstText::GetText() const
{
    // The result is a copy, so callers can parse or draw it without holding the mutex while
    // another thread replaces the text.
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_text;
}

void CInstText::SetText(const CString& text)
{
    {
        // The lock ends before the request because UpdateEditor takes the same non-recursive mutex
        // through GetText.
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_text = text;
    }
    m_editorUpdate.Request();
}

void CInstText::UpdateEditor()
{
    // Reads the text as it is when the update runs, not as it was when requested, so a late update
    // still shows the newest text.
    m_editor.SetText(GetText());
}

float CInstText::GetSchematicZoom() const
{
    const auto* module = dynamic_cast<const CInstCustom*>(GetParent());
    return module ? module->GetZoom() : 1.0f;
}

// ----- The box ------------------------------------------------------------------------------

Gdiplus::Rect CInstText::TextWindowRect(float gx, float gy, float zoom, float originX, float originY) const
{
    // With gx 2, gy 3, zoom 10, origin 0 and a 10 by 14 area, left and top are both 30. The edges
    // become 31, 31, 129 and 169, which gives a rectangle 98 wide and 138 high. The casts truncate
    // toward zero, so edges at negative positions move right or down instead.
    const float left = (gx + 1.0f) * zoom - originX;
    const float top = gy * zoom - originY;
    const int x0 = int(left + 1.5f);
    const int y0 = int(top + 1.5f);
    const int x1 = int(left + m_width * zoom - 0.5f);
    const int y1 = int(top + m_height * zoom - 0.5f);
    return Gdiplus::Rect(x0, y0, x1 - x0, y1 - y0);
}

void CInstText::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/, const Gdiplus::RectF* /*clip*/)
{
    // The grid row is the first row of the text area, and the box starts one square above it.
    // DrawAt adds that square back when it works out gy.
    DrawAt(graphics, m_gridX * zoom, (m_gridY - 1) * zoom, zoom);
    DrawLabelBox(graphics, kCaptionColour, m_caption, m_gridX * zoom, (m_gridY - 1.5f) * zoom, 1.1f * zoom,
        int(m_width * zoom));
}

void CInstText::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // Zoom divides x and y below, so zero has to leave here.
    if (!graphics || zoom <= 0.0f)
        return;
    const float w = m_width;
    const float h = m_height;
    // The pins and the text area are placed from the grid position the box
    // stands for.
    const float gx = x / zoom;
    // For a box on grid row 5 at zoom 10, Draw passes y = 40, and 40 / 10 + 1 gives row 5 again.
    const float gy = y / zoom + 1.0f;
    // The order of the fills matters, as each covers what lies under it: shadows first, then the
    // frame, the pins, the white area and the text.
    Gdiplus::SolidBrush shadow{Gdiplus::Color(kShadowColour)};
    // The shadow has the frame's size and lies 0.4 squares right of it and 0.4 below it.
    graphics->FillRectangle(&shadow, x + 0.4f * zoom, y + zoom, (w + 2) * zoom, (h + 0.8f) * zoom);
    CInConnector* input = GetInput(kTextInputPin);
    COutConnector* output = GetOutput(kTextOutputPin);
    if (input)
        input->DrawPinShadow(graphics, zoom, gx, gy);
    if (output)
        output->DrawPinShadow(graphics, zoom, gx, gy);
    Gdiplus::SolidBrush frame{Gdiplus::Color(kTextFrameColour)};
    // The frame reaches from 0.6 to h + 1.4 squares below y and the white area from 1 to h + 1,
    // which leaves a border of 0.4 squares above and below and one full square at each side for
    // the pins.
    graphics->FillRectangle(&frame, x, y + 0.6f * zoom, (w + 2) * zoom, (h + 0.8f) * zoom);
    if (input)
        input->DrawPin(graphics, zoom, gx, gy);
    if (output)
        output->DrawPin(graphics, zoom, gx, gy);
    Gdiplus::SolidBrush white{Gdiplus::Color(0xFFFFFFFF)};
    graphics->FillRectangle(&white, x + zoom, y + zoom, w * zoom, h * zoom);
    // The renderer is handed the text at each draw, so it needs no update request. The origin is 0
    // because x and y are already in the coordinates of the graphics, whereas OpenEditWindow has
    // to subtract the view origin.
    m_renderer.SetText(GetText());
    m_renderer.DrawContent(graphics, TextWindowRect(gx, gy, zoom, 0.0f, 0.0f), zoom);
}

void CInstText::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    // The caller's four values stay as they were in this case.
    if (!m_pSymbol)
        return;
    x = int((m_gridX - 1) * zoom);
    y = int((m_gridY - 1) * zoom);
    width = int((m_width + 4) * zoom);
    height = int((m_height + 2) * zoom);
}

void CInstText::OnLButtonDown(CMouseEvent* event)
{
    if (event && event->kind == 0)
        OpenEditWindow();
}

bool CInstText::OnLButtonDblClk(float x, float y)
{
    // x starts at 1 because the left border is one square wide, y at 0 because the grid row is the
    // first text row. A width of 10 accepts x from 1 up to, but not including, 11.
    return x >= 1.0f && x < m_width + 1.0f && y >= 0.0f && y < m_height;
}

float CInstText::ClampArea(float size)
{
    // A size that is no number counts as the smallest.
    if (!(size >= 1.0f))
        return 1.0f;
    return std::min(size, kMaxArea);
}

void CInstText::SetWidth(float width, float height)
{
    // Takes the size of the whole box, so a width of 14 gives a text area of 10.
    m_width = ClampArea(width - 4.0f);
    m_height = ClampArea(height - 2.0f);
    for (size_t j = 0; j < m_outputs.size(); ++j) {
        m_outputs[j]->m_index = BYTE(j);
        // The pin column drops any fraction: a width of 10.7 puts the pins at 12. The largest
        // width, 253, gives 255, the last value a BYTE can hold.
        m_outputs[j]->m_pinX = BYTE(int(m_width + 2.0f));
    }
}

bool CInstText::IsResizable()
{
    return true;
}

// ----- Stored data --------------------------------------------------------------------------

void CInstText::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    float width = 0.0f, height = 0.0f;
    CString text;
    archive >> width >> height >> text;
    SetText(text);
    // The stored numbers are those of the text area, so the margins that SetWidth takes off are
    // added first: 10 becomes 14 and ends as 10. Going through SetWidth also clamps stored sizes
    // and places the output pins.
    SetWidth(width + 4.0f, height + 2.0f);
}

void CInstText::SaveData(CArchive& archive)
{
    // The order has to match the reads in LoadData.
    archive << m_width << m_height << GetText();
}

// ----- Pulls --------------------------------------------------------------------------------

CString CInstText::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return GetText();
}

Gdiplus::RectF* CInstText::R2L_GetArea(int /*stamp*/, short /*index*/)
{
    // The answer points at a member, so the next area pull overwrites it.
    m_area = pf::ParseAreaSpec(GetText());
    return &m_area;
}

Gdiplus::ARGB* CInstText::R2L_GetColor(int /*stamp*/, short /*index*/)
{
    // Pens share this member: a pen pulled later from text without a colour piece takes the colour
    // left here.
    m_colour = pf::ParseColourSpec(GetText());
    return &m_colour;
}

Gdiplus::Pen* CInstText::R2L_GetPen(int /*stamp*/, float scale, short /*index*/)
{
    // The scale goes into the parser here, while R2L_GetFont multiplies the size itself: a size of
    // 2 at scale 10 gives a font of 20.
    const pf::PenSpec spec = pf::ParsePenSpec(GetText(), scale);
    if (spec.hasColour)
        m_colour = spec.colour;
    return m_pPen.Replace(pf::MakeKeywordPen(m_colour, spec.width, spec.dashStyle));
}

bool CInstText::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    return pf::ParseBooleanText(GetText());
}

Gdiplus::Font* CInstText::R2L_GetFont(int /*stamp*/, float scale, short /*index*/)
{
    const pf::FontSpec spec = pf::ParseFontSpec(GetText());
    return m_pFont.Replace(pf::MakeKeywordFont(spec.face, spec.size * scale, spec.style));
}

Gdiplus::StringFormat* CInstText::R2L_GetStringFormat(int /*stamp*/, short /*index*/)
{
    return m_pStringFormat.Replace(pf::MakeKeywordStringFormat(pf::ParseStringFormatSpec(GetText())));
}

CFloatBuffer* CInstText::R2L_GetFloatList(int /*stamp*/, short /*index*/)
{
    return m_pFloatList.Replace(pf::MakeFloatList(GetText()));
}

CFloatArray* CInstText::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    return m_pFloatArray.Replace(pf::MakeFloatArray(GetText()));
}

// ----- Triggers and MIDI --------------------------------------------------------------------

void CInstText::L2R_TriggerId(int stamp, short index)
{
    if (index != kTextInputPin)
        return;
    // The text is set before the trigger goes out, since components that pull in answer to it read
    // GetText.
    SetText(pf::gui::PullString(*this, kTextInputPin, stamp));
    pf::gui::TriggerOutputs(*this, {kTextOutputPin}, stamp);
    pf::data::RepaintWhereShown(*this);
}

void CInstText::L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short /*index*/)
{
    CString text;
    if (pf::MidiEventText(status, channel, data1, data2, text))
        SetText(text);
    // The trigger is sent even when the status gave no new text; only an open editor holds it
    // back.
    if (!m_editorOpen.load())
        pf::gui::TriggerOutputs(*this, {kTextOutputPin}, stamp);
    pf::data::RepaintWhereShown(*this);
}

// ----- Editing ------------------------------------------------------------------------------

void CInstText::OnEditDone(CPtrArray* items)
{
    if (!items || items->empty() || !items->front())
        return;
    // The item is an untyped pointer, so the list must hold a CString first, as the one from
    // GetEditItems does.
    SetText(*static_cast<const CString*>(items->front()));
    pf::gui::TriggerOutputs(*this, {kTextOutputPin});
}

CPtrArray CInstText::GetEditItems()
{
    return CPtrArray{&m_text};
}

int CInstText::GetEditMode(int /*x*/, int /*y*/)
{
    return 1;
}

void CInstText::OpenEditWindow()
{
    // A further press while the editor is open leaves it and its text alone.
    if (m_editor.GetSafeHwnd())
        return;
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    auto* module = dynamic_cast<CInstCustom*>(GetParent());
    auto* window = engine ? dynamic_cast<CWnd*>(engine->m_pSchematicWnd) : nullptr;
    if (!window || !module)
        return;
    const float zoom = module->GetZoom();
    float originX = 0.0f, originY = 0.0f;
    module->GetViewOrigin(originX, originY);
    const Gdiplus::Rect box = TextWindowRect(m_gridX, m_gridY, zoom, originX, originY);
    m_editor.SetText(GetText());
    if (!m_editor.Create(nullptr, nullptr, WS_CHILD, CRect(box.X, box.Y, box.GetRight(), box.GetBottom()), window,
            kEditorId))
        return;
    // Set only once the window exists, so a failed Create does not leave MIDI triggers held back.
    // OnEndEdit clears it.
    m_editorOpen = true;
    m_editor.ShowWindow(SW_SHOW);
    m_editor.SetFocus();
}

void CInstText::OnEditChange()
{
    // The graph mutex comes before the text mutex, the same order as in a pull, which reads the
    // text while the graph is held. The reverse order could deadlock.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    {
        // This scope must close before the trigger, because pulls it causes come back to GetText.
        // The text is stored directly and not through SetText, which would send it back into the
        // editor it came from.
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_text = m_editor.GetText();
    }
    if (GetRoot())
        pf::gui::TriggerOutputs(*this, {kTextOutputPin});
}

void CInstText::OnEndEdit(const CString& oldText, const CString& newText, bool tab, bool clickedOutside)
{
    // Cleared before the early return, so MIDI triggers resume even when there is no view to
    // notify.
    m_editorOpen = false;
    CSynthBase* root = GetRoot();
    CSchematicViewBase* view = root ? root->GetSchematicView() : nullptr;
    if (!view)
        return;
    CValueChangeNotify notice;
    notice.hwndFrom = m_editor.GetSafeHwnd();
    notice.idFrom = CValueChangeNotify::kId;
    notice.oldText = oldText;
    notice.newText = newText;
    notice.component = this;
    notice.flagA = tab;
    notice.flagB = clickedOutside;
    view->NotifyValueChange(notice);
}

// ===========================================================================
// CInstDrawText
// ===========================================================================

namespace {

constexpr int kTextAreaInput = 1;
constexpr int kColourInput = 2;
constexpr int kDrawTextInput = 3;
constexpr int kFontInput = 4;
constexpr int kFormatInput = 5;
constexpr const char* kDefaultFace = "Arial Black";

} // namespace

void CInstDrawText::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                              CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Area and colour are pulled before the test, the text, font and format only when there is
    // something to draw.
    const std::optional<Gdiplus::RectF> area
        = pf::gui::PullDeviceArea(*this, kTextAreaInput, stamp, pf::gui::ViewFrame(zoom, x, y));
    const std::optional<Gdiplus::ARGB> colour = pf::gui::PullColour(*this, kColourInput, stamp);
    if (graphics && area && colour) {
        const CString text = pf::gui::PullString(*this, kDrawTextInput, stamp);
        CInConnector* fontInput = GetInput(kFontInput);
        CInConnector* formatInput = GetInput(kFormatInput);
        // The font is pulled at the paint's zoom so that its size follows the panel. A null answer
        // falls back to the default below, as it does for the format.
        const Gdiplus::Font* font = fontInput ? fontInput->GetFont(NextCallId(), zoom) : nullptr;
        const Gdiplus::StringFormat* format = formatInput ? formatInput->GetStringFormat(NextCallId()) : nullptr;
        const Gdiplus::Font defaultFont(kDefaultFace, zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::StringFormat defaultFormat;
        defaultFormat.SetAlignment(Gdiplus::StringAlignmentCenter);
        defaultFormat.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        const Gdiplus::SolidBrush brush{Gdiplus::Color(*colour)};
        graphics->DrawString(text.GetString(), text.GetLength(), font ? font : &defaultFont, *area,
            format ? format : &defaultFormat, &brush);
    }
    // Passing the paint on comes last, so what is linked after this component draws over the text.
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
}
