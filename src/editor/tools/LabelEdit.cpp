// CLabelEdit, and the schematic window's side of the name editor: opening
// it over the label component's name, moving it on with Tab, and the
// rename its end records.
#include "editor/tools/LabelEdit.h"

#include <algorithm>
#include <memory>

#include "editor/window/EditorDraw.h"
#include "editor/window/SchematicWnd.h"
#include "editor/undo/UndoValueActions.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/window/Ui.h"

IMPLEMENT_DYNAMIC(CLabelEdit, CInPlaceEdit)

namespace {

// The editor's text line is as high as a caption's: "Arial" at 1.1 squares.
const char kEditLabelFace[] = "Arial";
constexpr float kEditLabelSize = 1.1f;
constexpr float kEditLayoutWidth = 1000.0f;
// Where the text line starts inside the label box, in box heights.
constexpr float kTextTop = 0.21428573f;

float LineHeight(float zoom)
{
    Gdiplus::Bitmap bitmap(1, 1);
    Gdiplus::Graphics graphics(&bitmap);
    return MeasureText(graphics, "Dummy", kEditLabelFace, kEditLabelSize * zoom, 0, kEditLayoutWidth).Height;
}

} // namespace

// ===========================================================================
// CLabelEdit
// ===========================================================================

CLabelEdit::CLabelEdit() = default;

CLabelEdit::~CLabelEdit()
{
    Abandon();
}

int CLabelEdit::OnCreate(LPCREATESTRUCT cs)
{
    if (CInPlaceEdit::OnCreate(cs) == -1)
        return -1;
    m_bEnded = false;
    return 0;
}

void CLabelEdit::EndEdit(bool tab, bool clickedOutside)
{
    // The window's destruction takes the focus away, which ends the edit
    // again: only the first end counts.
    if (!m_hWnd || m_bEnded)
        return;
    m_bEnded = true;
    CString text;
    GetWindowText(text);
    CWnd* parent = GetParent();
    CInPlaceEdit::EndEdit(false, clickedOutside);
    if (auto* window = dynamic_cast<CSchematicWnd*>(parent))
        window->OnLabelEditEnd(text, tab, clickedOutside);
}

void CLabelEdit::Abandon()
{
    if (!m_hWnd)
        return;
    m_bEnded = true;
    CloseSilently();
}

// ===========================================================================
// CSchematicWnd's name editor
// ===========================================================================

void CSchematicWnd::OpenLabelEditor()
{
    const CInstRef inst = m_gestures.labelInst;
    if (m_labelEdit.GetSafeHwnd() || inst.IsEmpty())
        return;
    const float zoom = Zoom();
    Gdiplus::RectF box = m_modifier.ViewToClientRect(inst.GetLabelRect(zoom));
    box.Y += kTextTop * box.Height;
    box.Height = LineHeight(zoom);
    m_gestures.labelEditing = true;
    RepaintLabel(inst);
    CRect rect = CSchematicModifier::RoundRect(box);
    rect.OffsetRect(int(1.0f + zoom / 8.0f), 0);
    rect.top -= int(zoom / 3.0f);
    rect.bottom += int(std::max(1.0f, 8.0f / zoom) - zoom / 9.0f);
    if (!m_labelEdit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rect, this, CLabelEdit::kControlId)) {
        m_gestures.labelEditing = false;
        return;
    }
    m_labelEdit.SetWindowText(inst.GetLabelText());
    m_labelEdit.SetFocus();
    m_labelEdit.SetSel(0, -1);
}

void CSchematicWnd::LabelEditNext()
{
    m_gestures.labelInst = m_modifier.GetNextInst(m_gestures.labelInst);
    RepaintNow();
    OpenLabelEditor();
}

void CSchematicWnd::LabelEditPrev()
{
    m_gestures.labelInst = m_modifier.GetPrevInst(m_gestures.labelInst);
    RepaintNow();
    OpenLabelEditor();
}

void CSchematicWnd::OnLabelEditEnd(const CString& text, bool tab, bool clickedOutside)
{
    const CInstRef inst = m_gestures.labelInst;
    m_gestures.labelEditing = false;
    // The label text, not the caption alone: a Module Input's pin label
    // stands in it, and an unchanged text must record nothing.
    if (!inst.IsEmpty() && text != inst.GetLabelText())
        ExecuteAction(std::make_unique<CUndoSetName>(&m_modifier, inst, text));
    if (tab) {
        m_pHolder = nullptr;
        if (GetKeyState(VK_SHIFT) < 0)
            LabelEditPrev();
        else
            LabelEditNext();
        return;
    }
    m_gestures.labelInst = CInstRef();
    RepaintNow();
    if (!clickedOutside)
        return;
    // The press that ended the edit was the edit's: it reaches the window
    // now, where the pointer is.
    m_pHolder = nullptr;
    CPoint point;
    GetCursorPos(&point);
    ScreenToClient(&point);
    OnMouseMove(0, point);
    OnLButtonDown(MK_LBUTTON, point);
    m_drag.leftDown = false;
}
