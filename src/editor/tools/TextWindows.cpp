/*
 * Shows and edits the text of a code component inside the schematic. CPFRichEdit keeps the text in
 * m_view, draws it from there while closed, and opens m_host as a child window for editing.
 * SetText and RefreshColouring turn the text into colour runs per line, which CCodeTextView
 * paints. Host passes edits and the end of editing on to the owner, which may be null.
 */
#include "editor/tools/TextWindows.h"

#include "components/code/CodeComponent.h"
#include "core/graph/SchematicViewBase.h"
#include "core/module/InstCustom.h"

namespace {

constexpr const char* kCodeFace = "Courier New";
// The control id of the editing window among the schematic window's
// children.
constexpr UINT kWindowId = 2;

int FontHeight(float zoom)
{
    return pf::textedit::TextView::FontHeightForZoom(zoom);
}

} // namespace

// ===========================================================================
// CCodeTextView
// ===========================================================================

using pf::textedit::TextView;

IMPLEMENT_DYNAMIC(CCodeTextView, TextView)

void CCodeTextView::SetRuns(std::vector<std::vector<SColourRun>> runs)
{
    m_runs = std::move(runs);
    // The view also draws without a window; the next Draw then picks up the new runs.
    if (m_hWnd)
        Invalidate(FALSE);
}

void CCodeTextView::DrawLineText(pf::textedit::TextLinePainter& painter)
{
    const size_t line = size_t(painter.GetLine());
    if (line >= m_runs.size()) {
        painter.DrawPlain();
        return;
    }
    // run.last is inclusive and DrawBlock takes the end after it: a run from 0 to 4 becomes (0,
    // 5).
    for (const SColourRun& run : m_runs[line])
        painter.DrawBlock(run.first, run.last + 1, run.colour);
}

// ===========================================================================
// CPFRichEdit
// ===========================================================================

void CPFRichEdit::Host::OnViewEdited()
{
    if (CInstCode* owner = m_editor.GetOwner())
        owner->OnTextChanged();
}

void CPFRichEdit::Host::ReportEnd(
    const std::string& textAtFocus, const std::string& text, bool tab, bool clickedOutside)
{
    // Both pointers last only as long as the two strings do.
    if (CInstCode* owner = m_editor.GetOwner())
        owner->NotifyTextEdit(textAtFocus.c_str(), text.c_str(), tab, clickedOutside);
}

CPFRichEdit::CPFRichEdit(CInstCode* owner) : CCodeEditWnd(owner)
{
    m_view.SetTextFont(kCodeFace, FontHeight(1.0f));
}

CPFRichEdit::~CPFRichEdit() = default;

CString CPFRichEdit::GetText() const
{
    return m_view.GetText().c_str();
}

void CPFRichEdit::SetText(const CString& text)
{
    m_view.SetText(text.GetString());
    // Must follow the view's SetText, because the colouring reads the text back from the view.
    RefreshColouring();
}

void CPFRichEdit::RefreshColouring()
{
    const std::string text = m_view.GetText();
    const int mode = m_pOwner ? m_pOwner->GetMode() : CInstCode::kModeText;
    const CColourSpanList spans = ColourCodeComponentText(text.c_str(), mode);
    m_view.SetRuns(BuildColourRuns(text.c_str(), int(text.size()), spans));
}

void CPFRichEdit::DrawContent(Gdiplus::Graphics* graphics, const Gdiplus::Rect& pixels, float zoom)
{
    // While the editor is open its window shows the text, so nothing is drawn here.
    if (!graphics || IsOpen() || pixels.Width <= 0 || pixels.Height <= 0 || zoom <= 0.0f)
        return;
    // Set for every drawing, since the zoom may differ from the last one and Open sets the font of
    // the same view.
    m_view.SetTextFont(kCodeFace, FontHeight(zoom));
    m_view.Draw(*graphics, pixels);
}

bool CPFRichEdit::Open(CSchematicViewBase* parent, const Gdiplus::Rect& pixels)
{
    auto* window = dynamic_cast<CWnd*>(parent);
    // Fails for a view that is no window or has no handle, and when the editor's window exists
    // already.
    if (!window || !window->GetSafeHwnd() || m_host.GetSafeHwnd())
        return false;
    const auto* module = m_pOwner ? dynamic_cast<const CInstCustom*>(m_pOwner->GetParent()) : nullptr;
    m_view.SetTextFont(kCodeFace, FontHeight(module ? module->GetZoom() : 1.0f));
    // CRect takes edges, not sizes: (10, 20) with 100 x 50 becomes (10, 20, 110, 70).
    const CRect rect(pixels.X, pixels.Y, pixels.GetRight(), pixels.GetBottom());
    if (!m_host.Create(nullptr, nullptr, WS_CHILD, rect, window, kWindowId))
        return false;
    // The window was created without WS_VISIBLE and stays hidden until this call.
    m_host.ShowWindow(SW_SHOW);
    m_host.SetFocus();
    return true;
}

void CPFRichEdit::Close()
{
    m_host.EndEdit(false, false);
}

bool CPFRichEdit::IsOpen() const
{
    return m_host.IsEditing();
}

std::unique_ptr<CCodeEditWnd> MakeCodeEditWindow(CInstCode* owner)
{
    return std::make_unique<CPFRichEdit>(owner);
}
