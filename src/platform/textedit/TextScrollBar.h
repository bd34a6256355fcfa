// TextScrollBar: a scroll bar that a text view draws and runs inside its own
// client area (the window layer has no scroll bar control): an arrow button
// at each end, the track between them and the thumb, whose length shows the
// share of the range on view.
//
// Everything here runs on the GUI thread.
#pragma once

#include "platform/window/WinTypes.h"

namespace Gdiplus {
class Graphics;
}

namespace pf::textedit {

class TextScrollBar {
public:
    enum class Part { None, Back, Forward, PageBack, PageForward, Thumb };

    explicit TextScrollBar(bool vertical) : m_vertical(vertical) { }

    // Places the bar in client coordinates; an empty rectangle hides it.
    void SetRect(const CRect& rect) { m_rect = rect; }
    const CRect& GetRect() const { return m_rect; }
    bool IsShown() const { return !m_rect.IsRectEmpty(); }

    // count: the positions in all; page: how many are on view at once; pos:
    // the first on view, kept within 0 .. count - page.
    void SetRange(int count, int page, int pos);
    int GetPos() const { return m_pos; }

    Part HitTest(CPoint point) const;
    // Pixels along the bar from its start to the thumb's start.
    int ThumbOffset() const;
    // The position that puts the thumb's start `grab` pixels before the
    // pointer.
    int PosForThumbAt(CPoint point, int grab) const;

    void Draw(Gdiplus::Graphics& graphics) const;
    // The square where a vertical and a horizontal bar meet.
    static void DrawCorner(Gdiplus::Graphics& graphics, const CRect& corner);

private:
    int Thickness() const { return m_vertical ? m_rect.Width() : m_rect.Height(); }
    int Length() const { return m_vertical ? m_rect.Height() : m_rect.Width(); }
    int Along(CPoint point) const { return m_vertical ? point.y - m_rect.top : point.x - m_rect.left; }
    // The button's length along the bar (shorter in a bar too short for two
    // square buttons).
    int ButtonLength() const;
    int TrackLength() const { return Length() - 2 * ButtonLength(); }
    int ThumbLength() const;
    int MaxPos() const { return m_count > m_page ? m_count - m_page : 0; }
    // A rectangle from `start` to `end` pixels along the bar.
    CRect Stretch(int start, int end) const;

    bool m_vertical;
    CRect m_rect;
    int m_count = 0;
    int m_page = 1;
    int m_pos = 0;
};

} // namespace pf::textedit
