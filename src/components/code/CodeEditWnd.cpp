/*
 * Colours a code component's text by its mode, decides which editor a component gets, and
 * implements the editor that needs no window. Setting the text rebuilds the colour spans and then
 * the per-line runs, which drawing later walks line by line. Opening remembers the text as it
 * stood, typing changes the current text, and closing passes both to the owner.
 */
#include "components/code/CodeEditWnd.h"

#include "codegen/languages/ParserEntry.h"
#include "components/code/CodeComponent.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"

namespace {

CodeEditFactory g_factory = nullptr; // set at start-up on the GUI thread

// A COLORREF as an opaque drawing-layer colour.
Gdiplus::ARGB ArgbOf(DWORD colour)
{
    // A COLORREF keeps red in its low byte and ARGB keeps blue there, so the outer bytes swap and
    // green stays: 0x00332211 becomes 0xff112233.
    return 0xff000000 | Gdiplus::ARGB(colour & 0xff) << 16 | (colour & 0xff00) | (colour >> 16 & 0xff);
}

} // namespace

CColourSpanList ColourCodeComponentText(const CString& mixedCase, int mode)
{
    CString text = mixedCase;
    text.MakeLower();
    CColourSpanList spans;
    switch (mode) {
    case CInstCode::kModeAssembler: {
        // The sizing pass runs for its labels, which the colouring pass needs; the four sizes are
        // dropped.
        int sizes[4] = {0, 0, 0, 0};
        CStringArray labelNames;
        CWordArray labelOffsets;
        SizeCodeText(text, &sizes[0], &sizes[1], &sizes[2], &sizes[3], labelNames, labelOffsets);
        ColourAssemblerText(text, spans, &labelNames, &labelOffsets);
        break;
    }
    case CInstCode::kModeCode: ColourCodeText(text, spans); break;
    case CInstCode::kModeEvents: ColourEventsText(text, spans); break;
    default: break;
    }
    return spans;
}

void SetCodeEditFactory(CodeEditFactory factory)
{
    g_factory = factory;
}

std::unique_ptr<CCodeEditWnd> CreateCodeEditWnd(CInstCode* owner)
{
    // A factory that returns null also ends at the headless editor, so the caller gets an editor
    // either way.
    if (g_factory)
        if (std::unique_ptr<CCodeEditWnd> editor = g_factory(owner))
            return editor;
    return std::make_unique<CHeadlessCodeEditWnd>(owner);
}

// ===========================================================================
// CHeadlessCodeEditWnd
// ===========================================================================

void CHeadlessCodeEditWnd::SetText(const CString& text)
{
    m_text = text;
    RefreshColouring();
}

void CHeadlessCodeEditWnd::RefreshColouring()
{
    // Without an owner the text counts as plain and gets no spans. The runs are built from the
    // spans, so this order matters.
    m_spans = ColourCodeComponentText(m_text, m_pOwner ? m_pOwner->GetMode() : CInstCode::kModeText);
    m_runs = BuildColourRuns(m_text.GetString(), m_text.GetLength(), m_spans);
}

void CHeadlessCodeEditWnd::DrawContent(Gdiplus::Graphics* graphics, const Gdiplus::Rect& pixels, float zoom)
{
    if (!graphics || m_open || pixels.Width <= 0 || pixels.Height <= 0 || zoom <= 0.0f || m_text.IsEmpty())
        return;
    Gdiplus::Font font("Courier New", 0.9f * zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    const float lineHeight = 1.1f * zoom;
    graphics->SetClip(pixels);
    const char* text = m_text.GetString();
    const int length = m_text.GetLength();
    float y = float(pixels.Y);
    int lineStart = 0;
    Gdiplus::SolidBrush black{Gdiplus::Color(0xff000000)};
    size_t line = 0;
    // The test is <= so that a text ending in a line break still gets its empty last line: for
    // "ab\n" the second pass starts at 3, the length, and the next start, 4, ends the loop.
    while (lineStart <= length && y < float(pixels.GetBottom())) {
        int lineEnd = lineStart;
        while (lineEnd < length && text[lineEnd] != '\n' && text[lineEnd] != '\r')
            ++lineEnd;
        if (line < m_runs.size()) {
            float x = float(pixels.X);
            for (const SColourRun& run : m_runs[line]) {
                // Run positions count from the start of the line and include both ends: first 2
                // and last 4 draw three characters.
                const char* first = text + lineStart + run.first;
                const int count = run.last - run.first + 1;
                Gdiplus::SolidBrush brush{Gdiplus::Color(ArgbOf(run.colour))};
                graphics->DrawString(first, count, &font, Gdiplus::PointF(x, y), &brush);
                Gdiplus::RectF box;
                graphics->MeasureString(first, count, &font, Gdiplus::RectF(0, 0, 1e6f, 1e6f), nullptr, &box);
                x += box.Width;
            }
        } else if (lineEnd > lineStart) {
            graphics->DrawString(text + lineStart, lineEnd - lineStart, &font,
                Gdiplus::PointF(float(pixels.X), y), &black);
        }
        // A "\r\n" pair is one break: in "a\r\nb" lineEnd moves from 1 to 2 and the next line
        // starts at 3.
        if (lineEnd < length && text[lineEnd] == '\r' && lineEnd + 1 < length && text[lineEnd + 1] == '\n')
            ++lineEnd;
        lineStart = lineEnd + 1;
        y += lineHeight;
        ++line;
    }
    graphics->ResetClip();
}

bool CHeadlessCodeEditWnd::Open(CSchematicViewBase* parent, const Gdiplus::Rect& pixels)
{
    if (!parent || m_open)
        return false;
    m_rect = pixels;
    m_openedWith = m_text;
    m_open = true;
    return true;
}

void CHeadlessCodeEditWnd::Close()
{
    if (!m_open)
        return;
    // Cleared before the owner is told, so a Close called from within the notification returns at
    // once and the edit is reported once.
    m_open = false;
    if (m_pOwner)
        m_pOwner->NotifyTextEdit(m_openedWith, m_text, false, false);
}

void CHeadlessCodeEditWnd::Type(const CString& text)
{
    m_text = text;
    if (m_pOwner)
        m_pOwner->OnTextChanged();
}
