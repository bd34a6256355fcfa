/*
 * Draws and drives push buttons, check boxes, radio buttons, static texts or icons and progress
 * bars, and supplies the text measuring and drawing helpers they share. A button's mouse and key
 * handlers track a pressed state and lead to Click, which settles the check first and then sends
 * BN_CLICKED to the parent. State changes do not draw: they invalidate, and OnPaint later builds
 * the picture from style, check, pressed state and focus. Measuring and drawing use the same font
 * lookup and line format, so computed positions match the glyphs. Radio groups are not stored but
 * worked out from the sibling list at each use.
 */
#include "platform/window/controls/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/window/Layer_p.h"
#include "platform/window/Text_p.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

namespace pf::ui::detail {

namespace {

// One measuring surface for the whole run: measuring needs a Graphics.
Gdiplus::Graphics& Measurer()
{
    // Both objects are made on first use and never deleted, so no destructor calls into GDI+ while
    // the process shuts down. The bitmap has to outlive the Graphics made on it.
    static auto* bitmap = new Gdiplus::Bitmap(1, 1, Gdiplus::PixelFormat32bppPARGB);
    static auto* graphics = new Gdiplus::Graphics(bitmap);
    return *graphics;
}

const Gdiplus::StringFormat& LineFormat()
{
    // Without the trailing-spaces flag "a " would measure as wide as "a", and a caret placed by
    // TextWidth would not move past a typed space.
    static const auto* format = new Gdiplus::StringFormat(Gdiplus::StringFormatFlagsMeasureTrailingSpaces
        | Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    return *format;
}

// The line box of MeasureString and DrawString is padded by a sixth of the
// em on each side.
float Padding(const Gdiplus::Font& font)
{
    // Point sizes become pixels at 96 per inch; other units are taken as pixels already. For the 8
    // pt dialog font this is 8 / 6 * 96 / 72, about 1.78 pixels.
    return font.GetSize() / 6.0f * (font.GetUnit() == Gdiplus::UnitPoint ? 96.0f / 72.0f : 1.0f);
}

} // namespace

// The fallback for windows without a usable font. The one instance is never freed, so references
// to it stay valid.
const Gdiplus::Font& DialogFont()
{
    static const auto* font = new Gdiplus::Font("Arial", 8.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    return *font;
}

// Accepts a null window, and falls back to the dialog font both when no font is set and when the
// CFont has no GDI+ font behind it.
const Gdiplus::Font& FontOf(const CWnd* wnd)
{
    const CFont* font = wnd ? wnd->GetFont() : nullptr;
    return font && font->GetGdiplusFont() ? *font->GetGdiplusFont() : DialogFont();
}

float TextWidth(const Gdiplus::Font& font, const std::string& text)
{
    // An empty text has no padding to take off, so it is answered before measuring.
    if (text.empty())
        return 0.0f;
    Gdiplus::RectF box;
    // The layout box is far larger than a line of control text, so the result is the text's own
    // extent and not that of a limit.
    Measurer().MeasureString(text.c_str(), INT(text.size()), &font, Gdiplus::RectF(0, 0, 100000.0f, 10000.0f),
        &LineFormat(), &box);
    // Takes off the padding of both sides, leaving the advance of the glyphs, so that widths can
    // be used as caret and highlight offsets.
    return std::max(0.0f, box.Width - 2 * Padding(font));
}

// Measures a fixed sample, so that one font gives one height for every line, empty lines included.
float LineHeight(const Gdiplus::Font& font)
{
    Gdiplus::RectF box;
    Measurer().MeasureString("Xg", 2, &font, Gdiplus::RectF(0, 0, 100000.0f, 10000.0f), &LineFormat(), &box);
    return box.Height;
}

// Draws so that the glyphs, not the padded box, begin at x. With the 8 pt font and x = 0,
// DrawString is started at about -1.78. This is the counterpart of TextWidth, which leaves the
// padding out.
void DrawLine(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const std::string& text, float x,
    float y, COLORREF colour)
{
    if (text.empty())
        return;
    Gdiplus::SolidBrush brush(ToColor(colour));
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    graphics.DrawString(
        text.c_str(), INT(text.size()), &font, Gdiplus::PointF(x - Padding(font), y), &LineFormat(), &brush);
}

// COLORREF has no alpha, so each colour is made opaque with 255.
Gdiplus::Color ToColor(COLORREF colour)
{
    return Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

} // namespace pf::ui::detail

using namespace pf::ui::detail;

namespace {

// The class brush matters: PaintMarkButton, PaintText and PaintIcon do not fill their background
// and rely on it being erased with the dialog colour.
LPCTSTR ControlClass()
{
    return AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), CreateSolidBrush(kDialogColour));
}

// Centres one line and then shifts it by dx and dy. A text 40 wide in a client 100 wide starts at
// x = 30; one wider than the client gets a negative x and overhangs both sides equally.
void DrawCentred(CDC& dc, const CWnd& wnd, const std::string& text, COLORREF colour, int dx = 0, int dy = 0)
{
    CRect client;
    wnd.GetClientRect(&client);
    const Gdiplus::Font& font = FontOf(&wnd);
    const float x = (float(client.Width()) - TextWidth(font, text)) / 2 + float(dx);
    const float y = (float(client.Height()) - LineHeight(font)) / 2 + float(dy);
    DrawLine(dc.GetGraphics(), font, text, x, y, colour);
}

// A button's caption as shown: "&&" shows one ampersand; a single one only
// marks the mnemonic.
std::string ShownCaption(const CWnd& button)
{
    CString text;
    button.GetWindowText(text);
    std::string shown;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Skips the ampersand and takes the next character as it is: "&OK" gives "OK" and "A&&B"
        // gives "A&B". One at the very end has nothing to mark and is kept.
        if (text[i] == '&' && i + 1 < text.GetLength())
            ++i;
        shown += text[i];
    }
    return shown;
}

// The sibling controls of a group, in creation order: from the nearest
// control at or before `member` with WS_GROUP to the next one.
std::vector<CWnd*> GroupOf(const CWnd& member)
{
    // Without a record or a parent there are no siblings, and the group is empty; callers must
    // cope with that, as MoveInGroup does.
    const WindowRecord* rec = WndAccess::RecordOf(&member);
    if (!rec || !rec->parent)
        return {};
    const std::vector<WindowRecord*>& siblings = rec->parent->children;
    const auto at = std::find(siblings.begin(), siblings.end(), rec);
    if (at == siblings.end())
        return {};
    // Stops at the member itself if it carries WS_GROUP. If no control before it does, the group
    // opens at the first sibling.
    auto first = at;
    while (first != siblings.begin() && !((*first)->style & WS_GROUP))
        --first;
    std::vector<CWnd*> group;
    // The test for first lets the opening control in although it has the style that ends a group.
    // With A and C marked in A, B, C, D, asking for B gives A, B and asking for D gives C, D.
    for (auto it = first; it != siblings.end() && (it == first || !((*it)->style & WS_GROUP)); ++it)
        group.push_back((*it)->wnd);
    return group;
}

// The box of a check box and the circle of a radio button, in pixels.
constexpr int kMarkSize = 13;
// The caption therefore starts at x = 13 + 5 = 18.
constexpr int kMarkGap = 5;

} // namespace

// ---------------------------------------------------------------------------
// CButton

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, caption, style, rect, parent, id);
}

// Create passes a null class name; the class is settled here, before the window exists.
BOOL CButton::PreCreateWindow(CREATESTRUCT& cs)
{
    TakeOwnClass(cs, "BUTTON", ControlClass());
    return TRUE;
}

void CButton::Click()
{
    if (IsCheckBox()) {
        SetCheck(m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (IsRadioButton()) {
        // The others are cleared before this one is set, so two radio buttons are never checked at
        // once. SetCheck does not notify, so the parent hears of one click only.
        for (CButton* other : GetRadioGroup())
            if (other != this)
                other->SetCheck(BST_UNCHECKED);
        SetCheck(BST_CHECKED);
    }
    // Sent last, so a handler that reads GetCheck sees the new state. The call is synchronous and
    // the handler may destroy this button, so no member is touched after it, here or in the
    // callers of Click.
    if (CWnd* parent = GetParent())
        parent->SendMessage(
            WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID()), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CButton::SetCheck(int check)
{
    // Folds every value other than BST_CHECKED, BST_INDETERMINATE included, to unchecked, so
    // m_check holds just two values.
    const int state = IsPushButton() ? BST_UNCHECKED : (check == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
    if (state == m_check)
        return;
    m_check = state;
    Invalidate(TRUE);
}

std::vector<CButton*> CButton::GetRadioGroup() const
{
    std::vector<CButton*> radios;
    // The cast drops siblings that are not buttons, and the type test drops push buttons and check
    // boxes that share the group.
    for (CWnd* sibling : GroupOf(*this))
        if (auto* button = dynamic_cast<CButton*>(sibling); button && button->IsRadioButton())
            radios.push_back(button);
    return radios;
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BM_GETCHECK:
        return m_check;
    case BM_SETCHECK:
        SetCheck(int(wParam));
        return 0;
    case BM_CLICK:
        Click();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CButton::OnPaint(CPaintDC& dc)
{
    if (IsPushButton())
        PaintPushButton(dc);
    else
        PaintMarkButton(dc);
}

void CButton::PaintPushButton(CPaintDC& dc)
{
    CRect client;
    GetClientRect(&client);
    Gdiplus::Graphics& g = dc.GetGraphics();
    Gdiplus::SolidBrush face(ToColor(m_pressed ? RGB(204, 228, 247) : RGB(225, 225, 225)));
    g.FillRectangle(&face, 0, 0, client.Width(), client.Height());
    const bool focused = CWnd::GetFocus() == this;
    // Focus or being the default turns the frame blue; focus alone also makes it 2 wide.
    Gdiplus::Pen frame(
        ToColor(focused || IsDefault() ? RGB(0, 120, 215) : RGB(173, 173, 173)), focused ? 2.0f : 1.0f);
    // A rectangle's far edge is drawn at x + width, so one is taken off: a button 75 wide gets its
    // edges at 0 and 74.
    g.DrawRectangle(&frame, 0, 0, client.Width() - 1, client.Height() - 1);
    // m_pressed converts to 0 or 1, moving the caption one pixel right and down while the button
    // is held.
    DrawCentred(dc, *this, ShownCaption(*this), IsWindowEnabled() ? RGB(0, 0, 0) : RGB(160, 160, 160),
        m_pressed, m_pressed);
}

void CButton::PaintMarkButton(CPaintDC& dc)
{
    CRect client;
    GetClientRect(&client);
    Gdiplus::Graphics& g = dc.GetGraphics();
    const bool enabled = IsWindowEnabled() != FALSE;
    // The integer division keeps the mark on whole pixels: a client 20 high gives (20 - 13) / 2 =
    // 3.
    const float top = float((client.Height() - kMarkSize) / 2);
    // The outline runs from 0.5 to 12.5; with its pen of width 1 it spans 0 to 13, which is
    // kMarkSize.
    const float size = float(kMarkSize - 1);
    Gdiplus::SolidBrush fill(ToColor(m_pressed ? RGB(204, 228, 247) : RGB(255, 255, 255)));
    Gdiplus::Pen border(ToColor(enabled ? RGB(51, 51, 51) : RGB(188, 188, 188)), 1.0f);
    const Gdiplus::Color markColour = ToColor(enabled ? RGB(0, 0, 0) : RGB(160, 160, 160));
    Gdiplus::SolidBrush mark(markColour);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    if (IsRadioButton()) {
        g.FillEllipse(&fill, 0.5f, top + 0.5f, size, size);
        g.DrawEllipse(&border, 0.5f, top + 0.5f, size, size);
        // The dot is inset by 3 on each side of the circle, hence 0.5 + 3 for its start and 12 - 6
        // for its diameter.
        if (m_check == BST_CHECKED)
            g.FillEllipse(&mark, 3.5f, top + 3.5f, size - 6.0f, size - 6.0f);
    } else {
        g.FillRectangle(&fill, 0.5f, top + 0.5f, size, size);
        g.DrawRectangle(&border, 0.5f, top + 0.5f, size, size);
        if (m_check == BST_CHECKED) {
            Gdiplus::Pen tick(markColour, 2.0f);
            // A short stroke down to the right, then a longer one up to the box's right side; y
            // grows downwards.
            const Gdiplus::PointF points[] = {{3.0f, top + 6.5f}, {5.5f, top + 9.0f}, {10.0f, top + 3.5f}};
            g.DrawLines(&tick, points, 3);
        }
    }
    // Smoothing is for the mark only; left on, it would blur the focus rectangle below.
    g.SetSmoothingMode(Gdiplus::SmoothingModeNone);

    const Gdiplus::Font& font = FontOf(this);
    const std::string caption = ShownCaption(*this);
    const float x = float(kMarkSize + kMarkGap);
    // Rounded down so that the caption starts on a whole pixel row: (20 - 13.5) / 2 = 3.25 becomes
    // 3.
    const float y = std::floor((float(client.Height()) - LineHeight(font)) / 2);
    DrawLine(g, font, caption, x, y, enabled ? RGB(0, 0, 0) : RGB(160, 160, 160));
    if (CWnd::GetFocus() == this) {
        Gdiplus::Pen dotted(ToColor(RGB(0, 0, 0)), 1.0f);
        dotted.SetDashStyle(Gdiplus::DashStyleDot);
        g.DrawRectangle(&dotted, x - 1.5f, y - 0.5f, std::ceil(TextWidth(font, caption)) + 2.0f,
            std::ceil(LineHeight(font)));
    }
}

// Only push buttons report whether they are the default, which lets a dialog move the default
// marking between them.
UINT CButton::OnGetDlgCode()
{
    if (IsRadioButton())
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (IsCheckBox())
        return DLGC_BUTTON;
    return DLGC_BUTTON | (IsDefault() ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

void CButton::OnLButtonDown(UINT, CPoint)
{
    // Focus and capture are taken before m_pressed is set, since OnKillFocus and OnCaptureChanged
    // clear it. The capture brings the release here even when the mouse has left the button.
    SetFocus();
    SetCapture();
    m_pressed = true;
    Invalidate(TRUE);
}

void CButton::OnLButtonUp(UINT, CPoint point)
{
    // Kept in a local because m_pressed is cleared before the capture is released;
    // OnCaptureChanged then finds nothing to cancel.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
    // Releasing the capture can run other handlers, and the window may be gone afterwards.
    if (!m_hWnd)
        return;
    Invalidate(TRUE);
    CRect client;
    GetClientRect(&client);
    // Letting go outside the button cancels the click.
    if (wasPressed && client.PtInRect(point))
        Click();
}

void CButton::OnKeyDown(UINT nChar, UINT, UINT)
{
    // The test of m_pressed ignores the repeats of a held key; the click itself waits for OnKeyUp.
    if (nChar == VK_SPACE && !m_pressed) {
        m_pressed = true;
        Invalidate(TRUE);
    } else if (IsRadioButton() && (nChar == VK_UP || nChar == VK_LEFT)) {
        MoveInGroup(-1);
    } else if (IsRadioButton() && (nChar == VK_DOWN || nChar == VK_RIGHT)) {
        MoveInGroup(+1);
    }
}

void CButton::MoveInGroup(int step)
{
    const std::vector<CButton*> group = GetRadioGroup();
    const auto at = std::find(group.begin(), group.end(), this);
    if (at == group.end())
        return;
    const int count = int(group.size());
    const int start = int(at - group.begin());
    // i stays below count, so the search never returns to this button, and a group of one does
    // nothing.
    for (int i = 1; i < count; ++i) {
        // The second modulo repairs negative remainders: from index 0 of 3 with step -1, -1 % 3 is
        // -1, and (-1 + 3) % 3 gives 2, the last button.
        CButton* next = group[size_t(((start + step * i) % count + count) % count)];
        if (next->IsWindowEnabled() && next->IsWindowVisible()) {
            // The focus moves before the click, so the parent's BN_CLICKED handler already finds
            // it on the new button.
            next->SetFocus();
            next->Click();
            return;
        }
    }
}

void CButton::OnKeyUp(UINT nChar, UINT, UINT)
{
    // Needs a press that began here: a space pressed in another control and released in this one
    // does not click.
    if (nChar == VK_SPACE && m_pressed) {
        m_pressed = false;
        Invalidate(TRUE);
        Click();
    }
}

void CButton::OnSetFocus(CWnd*)
{
    Invalidate(TRUE);
}

void CButton::OnKillFocus(CWnd*)
{
    // Drops a held space, so its release after the focus is gone does not click.
    m_pressed = false;
    Invalidate(TRUE);
}

void CButton::OnCaptureChanged(CWnd*)
{
    // Another window taking the capture cancels the press; in OnLButtonUp the flag is already
    // clear.
    if (m_pressed) {
        m_pressed = false;
        Invalidate(TRUE);
    }
}

void CButton::SetWindowText(LPCTSTR text)
{
    CWnd::SetWindowText(text);
    Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// CStatic

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, text, style, rect, parent, id);
}

BOOL CStatic::PreCreateWindow(CREATESTRUCT& cs)
{
    TakeOwnClass(cs, "STATIC", ControlClass());
    return TRUE;
}

Gdiplus::Bitmap* CStatic::SetIcon(Gdiplus::Bitmap* icon)
{
    Gdiplus::Bitmap* previous = m_pIcon;
    m_pIcon = icon;
    Invalidate(TRUE);
    return previous;
}

LRESULT CStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case STM_SETICON:
        return reinterpret_cast<LRESULT>(SetIcon(reinterpret_cast<Gdiplus::Bitmap*>(wParam)));
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(m_pIcon);
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CStatic::OnPaint(CPaintDC& dc)
{
    if ((GetStyle() & SS_TYPEMASK) == SS_ICON)
        PaintIcon(dc);
    else
        PaintText(dc);
}

void CStatic::PaintIcon(CPaintDC& dc)
{
    // The size test also keeps the divisions below from dividing by zero.
    if (!m_pIcon || m_pIcon->GetWidth() == 0 || m_pIcon->GetHeight() == 0)
        return;
    CRect client;
    GetClientRect(&client);
    const float width = float(m_pIcon->GetWidth()), height = float(m_pIcon->GetHeight());
    // The 1 in the list prevents enlarging. A 64 x 32 bitmap in a 32 x 32 control gives min(1,
    // 0.5, 1) = 0.5 and is drawn 32 x 16.
    const float scale = std::min({1.0f, float(client.Width()) / width, float(client.Height()) / height});
    Gdiplus::Graphics& g = dc.GetGraphics();
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.DrawImage(m_pIcon, 0.0f, 0.0f, std::round(width * scale), std::round(height * scale));
}

void CStatic::PaintText(CPaintDC& dc)
{
    CString text;
    GetWindowText(text);
    const Gdiplus::Font& font = FontOf(this);
    const float lineHeight = LineHeight(font);
    float y = 0;
    // Lines break where the text says.
    int start = 0;
    // The last line sets start to length + 1, which ends the loop. For "a\n", start takes the
    // values 0, 2 and 3, the second pass being the empty line after the break.
    while (start <= text.GetLength()) {
        int end = text.Find('\n', start);
        if (end < 0)
            end = text.GetLength();
        std::string line = text.Mid(start, end - start).std();
        // Removes the rest of a "\r\n" break, which would otherwise be drawn with the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        DrawLine(dc.GetGraphics(), font, line, 0, y, RGB(0, 0, 0));
        y += lineHeight;
        start = end + 1;
    }
}

void CStatic::SetWindowText(LPCTSTR text)
{
    CWnd::SetWindowText(text);
    Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// CProgressCtrl

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style, rect, parent, id);
}

BOOL CProgressCtrl::PreCreateWindow(CREATESTRUCT& cs)
{
    // The grey class brush is the empty part of the bar: OnPaint fills just the finished part.
    TakeOwnClass(cs, "msctls_progress32",
        AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), CreateSolidBrush(RGB(230, 230, 230))));
    return TRUE;
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    m_lower = lower;
    // An upper end below the lower one is raised to it, so SetRange32(10, 5) gives 10 to 10. This
    // also keeps the bounds in the order that std::clamp requires, here and in SetPos.
    m_upper = std::max(upper, lower);
    m_pos = std::clamp(m_pos, m_lower, m_upper);
    Invalidate(TRUE);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

int CProgressCtrl::SetPos(int position)
{
    const int old = m_pos;
    m_pos = std::clamp(position, m_lower, m_upper);
    // Compares after clamping: with the range 0 to 100 and the bar at 100, SetPos(150) changes
    // nothing and repaints nothing.
    if (m_pos != old)
        Invalidate(TRUE);
    return old;
}

void CProgressCtrl::OnPaint(CPaintDC& dc)
{
    CRect client;
    GetClientRect(&client);
    Gdiplus::Graphics& g = dc.GetGraphics();
    const int span = m_upper - m_lower;
    // The 64-bit product cannot overflow for wide controls with large ranges, and an empty range
    // shows no bar. At width 102, range 0 to 100 and position 25, it is 100 * 25 / 100 = 25
    // pixels; the 2 taken off leaves room for the frame.
    const int filled = span > 0 ? int(int64_t(client.Width() - 2) * (m_pos - m_lower) / span) : 0;
    Gdiplus::SolidBrush bar(ToColor(RGB(6, 176, 37)));
    g.FillRectangle(&bar, 1, 1, filled, client.Height() - 2);
    Gdiplus::Pen frame(ToColor(RGB(188, 188, 188)), 1.0f);
    g.DrawRectangle(&frame, 0, 0, client.Width() - 1, client.Height() - 1);
}
