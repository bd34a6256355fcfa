// The editing side of the value boxes: the press that opens the in-place
// editor, its rectangle over the text box, what the editor reports back and
// the notice that ends an edit in the schematic window's undo history.
#include <cmath>
#include <mutex>

#include "components/data/values/ValueBase.h"
#include "components/data/values/ValueEdit.h"
#include "core/graph/SchematicViewBase.h"
#include "core/graph/SynthBase.h"
#include "core/module/InstCustom.h"
#include "core/symbol/Symbol.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"
#include "platform/window/Wnd.h"

namespace {

// The plain String's box has no spinner strip: its editor reaches the box's
// right edge. Every other box (the String variable too) keeps one square
// free on the right.
constexpr short kPlainStringTypeId = 88;
// The control id given to the editor when StartEdit creates it as a child window.
constexpr UINT kEditorId = 1;

// Cuts toward zero, so 79.5 becomes 79 and -3.7 becomes -3.
int Trunc(float value)
{
    return int(std::trunc(value));
}

} // namespace

// ===========================================================================
// Slots
// ===========================================================================

void CInstValueBase::OnLButtonDown(CMouseEvent* event)
{
    // Only a press of kind 0 opens the editor; other kinds and a null event are ignored.
    if (event && event->kind == 0)
        StartEdit();
}

bool CInstValueBase::OnLButtonDblClk(float x, float y)
{
    // The point is tested in the component's own grid squares, without m_gridX or m_gridY. Right
    // and bottom edges are excluded: an area at 2 with a box 6 wide takes x from 2 to just under
    // 8.
    const CSymbolArea* area = EditArea();
    if (!area)
        return false;
    return float(area->m_x) <= x && x < float(area->m_x) + m_boxWidth && float(area->m_y) <= y &&
           y < float(area->m_y + area->m_height);
}

int CInstValueBase::GetEditMode(int /*x*/, int /*y*/)
{
    return 1;
}

void CInstValueBase::StartEdit()
{
    // Gives up unless there is a text area, a parent module that supplies zoom and view origin,
    // and an engine that supplies the parent window. An editor that is already open also stops it,
    // so a box never has two.
    const CSymbolArea* area = EditArea();
    auto* module = dynamic_cast<CInstCustom*>(GetParent());
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    CWnd* parent = engine ? engine->GetEditBoxParent() : nullptr;
    if (!area || m_pEditWnd || !module || !parent)
        return;
    const float z = module->GetZoom();
    float originX = 0.0f, originY = 0.0f;
    module->GetViewOrigin(originX, originY);
    const float x = z * float(m_gridX + area->m_x) - originX;
    const float y = z * float(m_gridY + area->m_y) - originY;
    const float strip = m_pSymbol->GetTypeId() == kPlainStringTypeId ? 0.0f : z;
    // The rectangle stays inside the box's border. With x 40, zoom 8 and a box 6 wide it runs from
    // 41 to 79, leaving the last square to the spinner; for a plain String it runs to 87.
    const CRect rect(Trunc(x + 1.5f), Trunc(y + 1.5f), Trunc(x + z * m_boxWidth + 0.5f - 1.0f - strip),
                     Trunc(y + z * float(area->m_height) + 0.5f - 1.0f));

    // The editor reports the text it is given as a change: silent from its
    // creation until the focus is set.
    const CString text = IsSeenThroughReference() && !ReferenceItem() ? CString() : ShownText();
    auto* editor = new CPFEdit(this);
    // Stored before Create, so that a report arriving during creation already finds the editor
    // open.
    m_pEditWnd = editor;
    m_bSilent = true;
    if (!editor->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rect, parent, kEditorId)) {
        // Without this reset the check at the top of StartEdit would refuse every later edit. No
        // window exists to make the editor delete itself, so it is deleted here.
        m_pEditWnd = nullptr;
        m_bSilent = false;
        delete editor;
        return;
    }
    editor->SetWindowText(text);
    editor->SetFocus();
    // From 0 to -1 selects the whole text, so the first key typed replaces it.
    editor->SetSel(0, -1);
    m_bSilent = false;
}

// ===========================================================================
// What the editor reports
// ===========================================================================

void CInstValueBase::OnEditChange()
{
    // The graph lock is held over both the change and the navigator refresh. With an editor open
    // the text comes from its window; otherwise ApplyText works without one.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (m_pEditWnd) {
        CString text;
        m_pEditWnd->GetWindowText(text);
        ApplyEditedText(text);
    } else {
        ApplyText();
    }
    RefreshNavigatorNow();
}

void CInstValueBase::SendEditNotify(const CString& oldText, const CString& newText, bool tab,
                                    bool clickedOutside)
{
    // Must run while the editor is still registered, because its window handle is the notice's
    // sender.
    if (!m_pEditWnd)
        return;
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    NotifyWindowOfEdit(m_pEditWnd->GetSafeHwnd(), oldText, newText, tab, clickedOutside);
}

bool CInstValueBase::ShowInOpenEditor()
{
    // False tells the caller that no editor is open and nothing was shown.
    if (!m_pEditWnd)
        return false;
    // SetWindowText makes the editor report a change, so the box is silent while its own value is
    // written there.
    m_bSilent = true;
    m_pEditWnd->SetWindowText(m_valueText);
    m_bSilent = false;
    return true;
}

// ===========================================================================
// Helpers
// ===========================================================================

const CSymbolArea* CInstValueBase::EditArea() const
{
    return m_pSymbol ? m_pSymbol->FindArea(CSymbol::kEditAreaName) : nullptr;
}

float CInstValueBase::ModuleZoom() const
{
    // Falls back to a zoom of 1 when the parent is not a CInstCustom, so callers need no check.
    const auto* module = dynamic_cast<const CInstCustom*>(GetParent());
    return module ? module->GetZoom() : 1.0f;
}

CString CInstValueBase::ShownText()
{
    // Through a reference the box shows the name of the referenced item, or the word NULL when
    // there is none. StartEdit opens with an empty text in that last case, so the word itself is
    // never offered for editing.
    if (!IsSeenThroughReference())
        return m_valueText;
    CGuiItemBase* item = ReferenceItem();
    return item ? item->GetName() : CString("NULL");
}

void CInstValueBase::SendOwnChange()
{
    // The output and the control trigger carry the same stamp, which is stored before either is
    // sent.
    m_lastSentStamp = NextCallId();
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(m_lastSentStamp);
    TriggerControl(m_lastSentStamp);
}

void CInstValueBase::RefreshNavigatorNow()
{
    CSynthBase* root = GetRoot();
    if (CSchematicViewBase* view = root ? root->GetSchematicView() : nullptr)
        view->RefreshNavigator(true);
}

void CInstValueBase::RecordOwnEdit(const CString& oldText)
{
    // Call it after m_valueText has its new text, passing the text from before; equal texts leave
    // no notice.
    if (oldText == m_valueText)
        return;
    CSynthBase* root = GetRoot();
    CSchematicViewBase* view = root ? root->GetSchematicView() : nullptr;
    // No editor is involved here, so the sender is the schematic window itself, or null if the
    // view is not a CWnd.
    const auto* window = dynamic_cast<const CWnd*>(view);
    NotifyWindowOfEdit(window ? window->GetSafeHwnd() : nullptr, oldText, m_valueText, false, false);
}

void CInstValueBase::NotifyWindowOfEdit(const void* sender, const CString& oldText, const CString& newText,
                                        bool tab, bool clickedOutside)
{
    CSynthBase* root = GetRoot();
    CSchematicViewBase* view = root ? root->GetSchematicView() : nullptr;
    if (!view)
        return;
    // SendEditNotify and RecordOwnEdit both end here. The notice lives on the stack, for this call
    // only, and the box stays silent while the view handles it.
    CValueChangeNotify notice;
    notice.hwndFrom = sender;
    notice.idFrom = CValueChangeNotify::kValueBoxId;
    notice.oldText = oldText;
    notice.newText = newText;
    notice.component = this;
    notice.flagA = tab;
    notice.flagB = clickedOutside;
    m_bSilent = true;
    view->NotifyValueChange(notice);
    m_bSilent = false;
}
