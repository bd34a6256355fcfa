/*
 * Puts a text control into the view chain, handling its own part of each call and leaving the rest
 * to CInstGuiBase. A press it takes stops here, painting draws its text before the call goes on,
 * and the hit test asks the base first and its own area only after a miss.
 */
#include "components/gui/controls/TextControl.h"

#include "components/gui/controls/ControlText.h"
#include "core/graph/InConnector.h"

void CInstTextControl::L2R_MouseEvent(int stamp, CMouseEvent* event, short index)
{
    if (pf::gui::TakeControlPress(*this, stamp, event)) {
        OpenControl();
        if (CInConnector* view = GetInput(0))
            view->CaptureMouse(NextCallId());
        return;
    }
    CInstGuiBase::L2R_MouseEvent(stamp, event, index);
}

void CInstTextControl::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
    short index, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    if (!pf::gui::PaintControlText(*this, stamp, graphics, pf::gui::ViewFrame(zoom, x, y), m_text))
        return;
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
}

bool CInstTextControl::L2R_HitTest(int flag, int stamp, float x, float y, short index)
{
    return CInstGuiBase::L2R_HitTest(flag, stamp, x, y, index)
        || pf::gui::ControlAreaContains(*this, stamp, x, y);
}
