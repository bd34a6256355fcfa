#include "components/code/CodeEditWnd.h"

#include <algorithm>

#include "codegen/ParserEntry.h"
#include "components/code/CodeComponent.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"

namespace {

CodeEditFactory g_factory = nullptr; // set at start-up on the GUI thread

// The colour of a text position: the last span that covers it wins, as
// later passes draw over earlier ones; black elsewhere.
Gdiplus::ARGB ColourAt(const CColourSpanList& spans, int position)
{
    Gdiplus::ARGB colour = 0xff000000;
    for (const auto& span : spans)
        if (position >= span->m_start && position < span->m_end)
            colour = 0xff000000 | Gdiplus::ARGB(span->m_red) << 16 | Gdiplus::ARGB(span->m_green) << 8
                     | span->m_blue;
    return colour;
}

} // namespace

CColourSpanList ColourCodeComponentText(const CString& text, int mode)
{
    CColourSpanList spans;
    switch (mode) {
    case CInstCode::kModeAssembler: {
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
    m_spans = ColourCodeComponentText(m_text, m_pOwner ? m_pOwner->GetMode() : CInstCode::kModeText);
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
    while (lineStart <= length && y < float(pixels.GetBottom())) {
        int lineEnd = lineStart;
        while (lineEnd < length && text[lineEnd] != '\n' && text[lineEnd] != '\r')
            ++lineEnd;
        // One run per colour along the line.
        float x = float(pixels.X);
        for (int runStart = lineStart; runStart < lineEnd;) {
            const Gdiplus::ARGB colour = ColourAt(m_spans, runStart);
            int runEnd = runStart + 1;
            while (runEnd < lineEnd && ColourAt(m_spans, runEnd) == colour)
                ++runEnd;
            Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
            const Gdiplus::PointF origin(x, y);
            graphics->DrawString(text + runStart, runEnd - runStart, &font, origin, &brush);
            Gdiplus::RectF box;
            graphics->MeasureString(text + runStart, runEnd - runStart, &font, Gdiplus::RectF(0, 0, 1e6f, 1e6f),
                nullptr, &box);
            x += box.Width;
            runStart = runEnd;
        }
        if (lineEnd < length && text[lineEnd] == '\r' && lineEnd + 1 < length && text[lineEnd + 1] == '\n')
            ++lineEnd;
        lineStart = lineEnd + 1;
        y += lineHeight;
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
