/*
 * Maps a range of positions to pixels along a bar and back, and paints the bar from the same
 * figures. The sums run along one axis, counted from the bar's start, so one set serves both
 * directions, and Stretch turns a span back into a rectangle. Draw and HitTest take button, track
 * and thumb from the same helpers, so a press finds the part painted there. The bar scrolls
 * nothing itself: its owner sets rectangle and range, asks for a part or position, and passes the
 * new position back through SetRange.
 */
#include "platform/textedit/TextScrollBar.h"

#include <algorithm>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"

namespace pf::textedit {
namespace {

constexpr int kMinThumb = 8;
const Gdiplus::Color kTrack(240, 240, 240);
const Gdiplus::Color kButton(218, 218, 218);
const Gdiplus::Color kArrow(96, 96, 96);
const Gdiplus::Color kThumb(192, 192, 192);

void Fill(Gdiplus::Graphics& graphics, const CRect& r, const Gdiplus::Color& colour)
{
    Gdiplus::SolidBrush brush(colour);
    graphics.FillRectangle(&brush, r.left, r.top, r.Width(), r.Height());
}

} // namespace

void TextScrollBar::SetRange(int count, int page, int pos)
{
    m_count = std::max(0, count);
    m_page = std::max(1, page);
    // MaxPos reads the count and page stored just above, so the clamp comes last: a count of 10
    // with a page of 4 allows 0 to 6.
    m_pos = std::clamp(pos, 0, MaxPos());
}

int TextScrollBar::ButtonLength() const
{
    // Half the length is the cap, so the buttons cannot overlap: a bar 20 long and 16 thick gets
    // buttons of 10 and no track.
    return std::min(Thickness(), Length() / 2);
}

int TextScrollBar::ThumbLength() const
{
    const int track = TrackLength();
    if (m_count <= 0 || track <= 0)
        return track;
    // The product is taken in 64 bits because a large count would overflow int. A track of 100
    // with 10 of 200 on view gives 5, raised to the minimum of 8 below.
    const int length = int(int64_t(track) * std::min(m_page, m_count) / m_count);
    return std::min(track, std::max(kMinThumb, length));
}

int TextScrollBar::ThumbOffset() const
{
    const int room = TrackLength() - ThumbLength();
    const int max = MaxPos();
    return ButtonLength() + (max > 0 ? int(int64_t(room) * m_pos / max) : 0);
}

int TextScrollBar::PosForThumbAt(CPoint point, int grab) const
{
    const int room = TrackLength() - ThumbLength();
    if (room <= 0)
        return m_pos;
    const int offset = std::clamp(Along(point) - grab - ButtonLength(), 0, room);
    // Adding half the room rounds to the nearest position: with a room of 90 and a MaxPos of 30,
    // offset 47 gives 1455 / 90 = 16.
    return int((int64_t(offset) * MaxPos() + room / 2) / room);
}

TextScrollBar::Part TextScrollBar::HitTest(CPoint point) const
{
    if (!IsShown() || !m_rect.PtInRect(point))
        return Part::None;
    const int along = Along(point);
    if (along < ButtonLength())
        return Part::Back;
    if (along >= Length() - ButtonLength())
        return Part::Forward;
    const int thumb = ThumbOffset();
    if (along < thumb)
        return Part::PageBack;
    return along < thumb + ThumbLength() ? Part::Thumb : Part::PageForward;
}

CRect TextScrollBar::Stretch(int start, int end) const
{
    return m_vertical ? CRect(m_rect.left, m_rect.top + start, m_rect.right, m_rect.top + end)
                      : CRect(m_rect.left + start, m_rect.top, m_rect.left + end, m_rect.bottom);
}

void TextScrollBar::Draw(Gdiplus::Graphics& graphics) const
{
    if (!IsShown())
        return;
    Fill(graphics, m_rect, kTrack);
    const int button = ButtonLength();
    const CRect back = Stretch(0, button);
    const CRect forward = Stretch(Length() - button, Length());
    Fill(graphics, back, kButton);
    Fill(graphics, forward, kButton);
    // The arrows: triangles pointing away from the track.
    Gdiplus::SolidBrush arrow(kArrow);
    const float r = float(std::max(2, Thickness() / 4));
    auto triangle = [&](const CRect& box, float d) {
        const float cx = float(box.left + box.right) / 2.0f;
        const float cy = float(box.top + box.bottom) / 2.0f;
        const Gdiplus::PointF points[3] = {
            m_vertical ? Gdiplus::PointF(cx, cy + d * r / 2) : Gdiplus::PointF(cx + d * r / 2, cy),
            m_vertical ? Gdiplus::PointF(cx - r, cy - d * r / 2) : Gdiplus::PointF(cx - d * r / 2, cy - r),
            m_vertical ? Gdiplus::PointF(cx + r, cy - d * r / 2) : Gdiplus::PointF(cx - d * r / 2, cy + r),
        };
        graphics.FillPolygon(&arrow, points, 3);
    };
    triangle(back, -1.0f);
    triangle(forward, 1.0f);
    // With nothing to scroll the track stays bare.
    if (MaxPos() > 0)
        Fill(graphics, Stretch(ThumbOffset(), ThumbOffset() + ThumbLength()), kThumb);
}

void TextScrollBar::DrawCorner(Gdiplus::Graphics& graphics, const CRect& corner)
{
    Fill(graphics, corner, kTrack);
}

} // namespace pf::textedit
