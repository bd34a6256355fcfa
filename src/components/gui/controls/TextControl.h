// What the Edit Control and the Popup List Control share in the view chain:
// one text drawn in the area of input 1, and a window of their own (an edit
// box, a list) opened by a left press in that area.
//
// Threads: the GUI thread, holding the graph mutex, as every view-chain
// call.
#pragma once

#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"

class CInstTextControl : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable<CInstGuiBase>::CInstNamedByGuiTable;

    // slot 101: a left press inside the area while no component holds the
    // engine's capture is taken: the control's window opens and the view
    // chain captures the mouse; every other record goes on down output 0.
    // [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;
    // slot 102: the text (ControlText.h), then on down output 0; nothing
    // and no further without an area. [gui]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
        CInstBase* drawOwner, const Gdiplus::RectF* clip) override;
    // slot 103: the components after it, else the area. [gui]
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override;

    const CString& GetText() const { return m_text; }

protected:
    // Opens the control's window for a taken press. [gui]
    virtual void OpenControl() = 0;

    CString m_text;
};
