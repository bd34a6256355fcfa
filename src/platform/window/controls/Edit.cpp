/*
 * Holds a UTF-8 text and edits it through selection, clipboard, keys and mouse, in boxes of one or
 * several lines. Positions are byte offsets into m_text; m_anchor is the fixed end of the
 * selection and m_caret the moving one, so either may be larger. Insert, DeleteRange and
 * SetWindowText change the text and finish in Changed, which scrolls, repaints and sends
 * EN_CHANGE, while mere caret moves scroll and repaint without it. Lines are not stored: Lines
 * splits the text at each call, and hit testing, scrolling and painting build on it, so line
 * indexes and offsets hold only until the next change.
 */
#include "platform/window/controls/Edit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Pen.h"
#include "platform/window/Layer_p.h"
#include "platform/window/Text_p.h"
#include "platform/window/input/Clipboard.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)

using namespace pf::ui::detail;

namespace {

// True for UTF-8 bytes of the form 10xxxxxx, which never start a character. In C3 A9 the first
// byte gives C0 and the second 80, so only the second counts.
bool IsContinuation(char ch)
{
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

bool IsWordCharacter(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    // Every byte from 0x80 up counts as part of a word, so a multi-byte character is judged the
    // same by its first or last byte and is never split. The unsigned cast is needed because
    // std::isalnum is undefined for negative values other than EOF.
    return c >= 0x80 || std::isalnum(c) || c == '_';
}

// Encodes one code point in one to four bytes: 0xE9 becomes C3 A9, since 0xE9 >> 6 is 3 and 0xE9 &
// 0x3F is 0x29. Values from 0x110000 up give an empty string.
std::string Utf8Of(UINT codePoint)
{
    std::string out;
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x110000) {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
    return out;
}

constexpr COLORREF kSelectionColour = RGB(0, 120, 215);
constexpr COLORREF kSelectedTextColour = RGB(255, 255, 255);

} // namespace

CEdit::CEdit() = default;
CEdit::~CEdit() = default;

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style, rect, parent, id);
}

BOOL CEdit::PreCreateWindow(CREATESTRUCT& cs)
{
    // CS_DBLCLKS is what makes the system send double clicks, which OnLButtonDblClk needs. There
    // is no background brush because OnPaint fills the whole client.
    TakeOwnClass(cs, "EDIT", AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_IBEAM), nullptr));
    // The initial text goes straight into m_text, without EN_CHANGE, and replaces whatever was set
    // before creation.
    m_text = cs.lpszName ? cs.lpszName : "";
    return TRUE;
}

// ---------------------------------------------------------------------------
// Text and selection

void CEdit::SetWindowText(LPCTSTR text)
{
    m_text = text ? text : "";
    // The old offsets and scroll values may lie beyond the new text, so they are reset before
    // Changed uses them.
    m_anchor = m_caret = 0;
    m_scrollX = 0;
    m_firstLine = 0;
    Changed();
}

void CEdit::GetWindowText(CString& text) const
{
    text = m_text;
}

void CEdit::SetSel(int start, int end, BOOL)
{
    const int length = int(m_text.size());
    // A negative start removes the selection and leaves the caret where it is.
    if (start < 0) {
        m_anchor = m_caret;
    } else {
        // A negative or too large end means the end of the text, so SetSel(0, -1) selects
        // everything.
        if (end < 0 || end > length)
            end = length;
        start = std::min(start, length);
        // Positions inside a character move to its start.
        while (start > 0 && IsContinuation(m_text[size_t(start)]))
            --start;
        // There is no character to step back into at the very end of the text, hence the test
        // against length.
        while (end > 0 && end < length && IsContinuation(m_text[size_t(end)]))
            --end;
        // start may be greater than end here; the caret goes to end either way, and GetSel sorts
        // the two.
        m_anchor = start;
        m_caret = end;
    }
    ScrollToCaret();
    Invalidate(TRUE);
}

void CEdit::SetSel(DWORD selection, BOOL noScroll)
{
    // The SHORT casts bring back the sign: a high word of 0xFFFF becomes -1 and so means the end
    // of the text. Positions above 32767 cannot be passed in this form.
    SetSel(SHORT(LOWORD(selection)), SHORT(HIWORD(selection)), noScroll);
}

void CEdit::GetSel(int& start, int& end) const
{
    start = std::min(m_anchor, m_caret);
    end = std::max(m_anchor, m_caret);
}

// Each end keeps just its low 16 bits; for texts longer than 65535 bytes use the form with two
// ints.
DWORD CEdit::GetSel() const
{
    int start = 0, end = 0;
    GetSel(start, end);
    return MAKELONG(WORD(start), WORD(end));
}

// Works on read-only boxes too: ES_READONLY is tested by the user's commands, such as Paste, Clear
// and OnChar, and not by Insert.
void CEdit::ReplaceSel(LPCTSTR text, BOOL)
{
    Insert(text ? text : "");
}

BOOL CEdit::SetReadOnly(BOOL readOnly)
{
    // The first argument is the style to remove and the second the one to add.
    ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
    Invalidate(TRUE);
    return TRUE;
}

void CEdit::SetRect(LPCRECT rect)
{
    // A null rect stores an empty one, which makes FormatRect go back to the client area.
    m_format = rect ? CRect(*rect) : CRect();
    ScrollToCaret();
    Invalidate(TRUE);
}

void CEdit::GetRect(LPRECT rect) const
{
    *rect = FormatRect();
}

int CEdit::GetLineCount() const
{
    return int(Lines().size());
}

void CEdit::Copy()
{
    int start = 0, end = 0;
    GetSel(start, end);
    // Text of a password box is never put on the clipboard, and an empty selection leaves the
    // clipboard as it was.
    if (end > start && !(GetStyle() & ES_PASSWORD))
        pf::SetClipboardText(m_text.substr(size_t(start), size_t(end - start)));
}

void CEdit::Cut()
{
    if (IsReadOnly())
        return;
    Copy();
    Clear();
}

void CEdit::Paste()
{
    if (IsReadOnly())
        return;
    std::string text = pf::GetClipboardText();
    if (!IsMultiLine()) {
        // One line only: the text up to its first line break.
        const size_t br = text.find_first_of("\r\n");
        if (br != std::string::npos)
            text.resize(br);
    }
    Insert(text);
}

void CEdit::Clear()
{
    int start = 0, end = 0;
    GetSel(start, end);
    // Tests read-only itself because WM_CLEAR arrives here directly. Without a selection nothing
    // is deleted, unlike the Delete key, which then takes the next character.
    if (end > start && !IsReadOnly())
        DeleteRange(start, end);
}

// Hands its choice to OnPaint through the colours of the DC; the null brush means that the DC's
// background colour is to be used.
HBRUSH CEdit::CtlColor(CDC* dc, UINT)
{
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(IsReadOnly() ? RGB(240, 240, 240) : RGB(255, 255, 255));
    return nullptr;
}

// ---------------------------------------------------------------------------
// Layout

std::vector<CEdit::Line> CEdit::Lines() const
{
    // Each entry holds the offsets of a line without its break: "ab\r\ncd" gives {0, 2} and {4,
    // 6}. There is at least one line, even for an empty text, which callers rely on when they
    // index the result.
    std::vector<Line> lines;
    const int length = int(m_text.size());
    int start = 0;
    for (;;) {
        // A failed search gives npos, which turns into -1 as an int, the same value a single-line
        // box gets without searching.
        int br = IsMultiLine() ? int(m_text.find('\n', size_t(start))) : -1;
        if (br < 0) {
            lines.push_back({start, length});
            return lines;
        }
        // Testing br > start keeps an empty line from looking at a byte of the line before it.
        const int end = (br > start && m_text[size_t(br - 1)] == '\r') ? br - 1 : br;
        lines.push_back({start, end});
        start = br + 1;
    }
}

int CEdit::LineOf(int position) const
{
    const std::vector<Line> lines = Lines();
    // The first line whose end is not before the position wins, so a position right at a line's
    // end belongs to that line and not to the next.
    for (size_t i = 0; i < lines.size(); ++i)
        if (position <= lines[i].end)
            return int(i);
    return int(lines.size()) - 1;
}

CRect CEdit::FormatRect() const
{
    // A rectangle given with SetRect wins; otherwise the client less one pixel on each side is
    // used.
    if (!m_format.IsRectEmpty())
        return m_format;
    CRect client;
    GetClientRect(&client);
    client.DeflateRect(1, 1);
    return client;
}

// The distance from the start of the position's line, before scrolling; callers subtract m_scrollX
// to get a place in the box.
float CEdit::XOf(int position) const
{
    const Line line = Lines()[size_t(LineOf(position))];
    return TextWidth(FontOf(this), m_text.substr(size_t(line.start), size_t(position - line.start)));
}

int CEdit::PositionAt(CPoint point) const
{
    const std::vector<Line> lines = Lines();
    const CRect format = FormatRect();
    const float lineHeight = LineHeight(FontOf(this));
    int index = m_firstLine + int(std::floor(float(point.y - format.top) / lineHeight));
    // Points above the first or below the last line go to the nearest line.
    index = std::clamp(index, 0, int(lines.size()) - 1);
    const Line& line = lines[size_t(index)];
    // Adding the scroll turns the box coordinate into one that XOf values can be compared with.
    const float x = float(point.x - format.left) + m_scrollX;
    int best = line.start;
    float bestDistance = std::fabs(x);
    // Tries each character boundary of the line. On an empty line Next jumps over the break past
    // line.end, and at the end of the text it does not advance; the two conditions stop the loop
    // in these cases.
    for (int p = Next(line.start); p <= line.end && p > line.start; p = Next(p)) {
        const float distance = std::fabs(XOf(p) - x);
        // A tie keeps the earlier position.
        if (distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
        // Needed on the last line: Next(length) returns length again, and the loop would not end.
        if (p == line.end)
            break;
    }
    return best;
}

int CEdit::Next(int position) const
{
    const int length = int(m_text.size());
    if (position >= length)
        return length;
    // A line break moves as one step.
    if (m_text[size_t(position)] == '\r' && position + 1 < length && m_text[size_t(position + 1)] == '\n')
        return position + 2;
    // Leaves the first byte and then passes its continuation bytes, so the result is a character
    // start or the end of the text: from 0 in C3 A9 it gives 2.
    ++position;
    while (position < length && IsContinuation(m_text[size_t(position)]))
        ++position;
    return position;
}

int CEdit::Previous(int position) const
{
    if (position <= 0)
        return 0;
    // The counterpart of the step in Next: a "\r\n" is passed whole, so the caret does not stop
    // inside it.
    if (m_text[size_t(position - 1)] == '\n' && position >= 2 && m_text[size_t(position - 2)] == '\r')
        return position - 2;
    --position;
    while (position > 0 && IsContinuation(m_text[size_t(position)]))
        --position;
    return position;
}

// Goes back over separators first and then over the word before them, looking at the byte before
// the position. In "foo bar" both 3 and 4 give 0, and 7 gives 4.
int CEdit::WordStart(int position) const
{
    while (position > 0 && !IsWordCharacter(m_text[size_t(position - 1)]))
        position = Previous(position);
    while (position > 0 && IsWordCharacter(m_text[size_t(position - 1)]))
        position = Previous(position);
    return position;
}

// Passes the rest of the word and then the separators behind it, up to the next word or a line
// break: in "foo bar", 0 gives 4.
int CEdit::WordEnd(int position) const
{
    const int length = int(m_text.size());
    while (position < length && IsWordCharacter(m_text[size_t(position)]))
        position = Next(position);
    while (position < length && !IsWordCharacter(m_text[size_t(position)]) && m_text[size_t(position)] != '\r'
        && m_text[size_t(position)] != '\n')
        position = Next(position);
    return position;
}

void CEdit::ScrollToCaret()
{
    // Without a window there is no client area to scroll in; the text can be set before creation.
    if (!m_hWnd)
        return;
    const CRect format = FormatRect();
    const float x = XOf(m_caret);
    // One column is kept for the caret: in a format 100 wide, a caret at 150 sets the scroll to
    // 150 - 99 = 51 and appears at 99.
    if (x - m_scrollX > float(format.Width() - 1))
        m_scrollX = x - float(format.Width() - 1);
    if (x < m_scrollX)
        m_scrollX = x;
    // A single-line box without ES_AUTOHSCROLL stays at its left edge, wherever the caret is.
    if (!(GetStyle() & (ES_AUTOHSCROLL | ES_MULTILINE)))
        m_scrollX = 0;
    if (IsMultiLine()) {
        const float lineHeight = LineHeight(FontOf(this));
        // At least one line counts as visible, so a box lower than a line still follows the caret.
        const int visible = std::max(1, int(float(format.Height()) / lineHeight));
        const int line = LineOf(m_caret);
        if (line < m_firstLine)
            m_firstLine = line;
        if (line >= m_firstLine + visible)
            m_firstLine = line - visible + 1;
    }
}

// ---------------------------------------------------------------------------
// Changes

void CEdit::MoveCaret(int position, bool extend)
{
    m_caret = std::clamp(position, 0, int(m_text.size()));
    // With extend the anchor stays, and the selection grows or shrinks to the new caret.
    if (!extend)
        m_anchor = m_caret;
    ScrollToCaret();
    Invalidate(TRUE);
}

void CEdit::Insert(const std::string& text)
{
    int start = 0, end = 0;
    GetSel(start, end);
    // Replaces the selection, or just inserts when it is empty. The caret then stands behind the
    // new text with nothing selected.
    m_text.replace(size_t(start), size_t(end - start), text);
    m_anchor = m_caret = start + int(text.size());
    Changed();
}

// The range must satisfy 0 <= start <= end <= size and lie on character boundaries; nothing is
// checked here.
void CEdit::DeleteRange(int start, int end)
{
    m_text.erase(size_t(start), size_t(end - start));
    m_anchor = m_caret = start;
    Changed();
}

void CEdit::Changed()
{
    if (!m_hWnd)
        return;
    ScrollToCaret();
    Invalidate(TRUE);
    // Sent last, when text, selection and scroll agree: the parent's handler runs at once and may
    // read, change or destroy the box.
    Notify(EN_CHANGE);
}

void CEdit::Notify(UINT code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(
            WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID()), WORD(code)), reinterpret_cast<LPARAM>(m_hWnd));
}

// ---------------------------------------------------------------------------
// Messages

LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case EM_SETSEL:
        SetSel(int(wParam), int(lParam));
        return 0;
    case EM_GETSEL: {
        int start = 0, end = 0;
        GetSel(start, end);
        // Both pointers are optional and receive the full offsets, while the return value has room
        // for 16 bits of each.
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(start);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(end);
        return LRESULT(MAKELONG(WORD(start), WORD(end)));
    }
    case EM_REPLACESEL:
        ReplaceSel(reinterpret_cast<LPCTSTR>(lParam));
        return 0;
    case EM_SETRECT:
        SetRect(reinterpret_cast<LPCRECT>(lParam));
        return 0;
    case EM_SETREADONLY:
        return SetReadOnly(BOOL(wParam));
    case WM_GETDLGCODE:
        // Handled here because the answer depends on the message in lParam, which OnGetDlgCode
        // does not receive.
        return LRESULT(DialogCode(reinterpret_cast<const MSG*>(lParam)));
    case WM_CUT:
        Cut();
        return 0;
    case WM_COPY:
        Copy();
        return 0;
    case WM_PASTE:
        Paste();
        return 0;
    case WM_CLEAR:
        Clear();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CEdit::OnEraseBkgnd(CDC*)
{
    return TRUE; // the paint fills everything
}

// Draws the visible lines into a box of the caller's choice, starting at m_firstLine, without
// horizontal scroll, selection or caret. The saved state gives the caller its clip back.
void CEdit::DrawLines(
    Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const CRect& box, COLORREF colour) const
{
    if (box.IsRectEmpty())
        return;
    const Gdiplus::GraphicsState state = graphics.Save();
    graphics.SetClip(
        Gdiplus::Rect(box.left, box.top, box.Width(), box.Height()), Gdiplus::CombineModeIntersect);
    const float lineHeight = LineHeight(font);
    const std::vector<Line> lines = Lines();
    for (size_t i = size_t(std::max(0, m_firstLine)); i < lines.size(); ++i) {
        const float top = float(box.top) + float(int(i) - m_firstLine) * lineHeight;
        if (top > float(box.bottom))
            break;
        const Line& line = lines[i];
        DrawLine(graphics, font, m_text.substr(size_t(line.start), size_t(line.end - line.start)),
            float(box.left), top, colour);
    }
    graphics.Restore(state);
}

void CEdit::OnPaint(CPaintDC& dc)
{
    Gdiplus::Graphics& g = dc.GetGraphics();
    // CtlColor must run before the colours are read from the DC, since it sets them there.
    const HBRUSH brush = CtlColor(&dc, CTLCOLOR_EDIT);
    COLORREF background = dc.GetBkColor();
    const auto brushValue = reinterpret_cast<uintptr_t>(brush);
    // A brush value with this bit set carries the background colour in its low 24 bits. The null
    // from CEdit's own CtlColor lacks the bit and leaves the DC's colour in force.
    if (brushValue & 0x1000000u)
        background = COLORREF(brushValue & 0xFFFFFFu);
    CRect client;
    GetClientRect(&client);
    Gdiplus::SolidBrush fill(ToColor(background));
    g.FillRectangle(&fill, 0, 0, client.Width(), client.Height());

    const CRect format = FormatRect();
    // Clipped after the fill, so the margin is painted too while text, highlight and caret stay
    // inside the format rectangle.
    g.SetClip(Gdiplus::Rect(format.left, format.top, format.Width(), format.Height()),
        Gdiplus::CombineModeIntersect);
    const Gdiplus::Font& font = FontOf(this);
    const float lineHeight = LineHeight(font);
    const bool focused = CWnd::GetFocus() == this;
    int selStart = 0, selEnd = 0;
    GetSel(selStart, selEnd);
    const std::vector<Line> lines = Lines();
    for (size_t i = size_t(std::max(0, m_firstLine)); i < lines.size(); ++i) {
        const float top = float(format.top) + float(int(i) - m_firstLine) * lineHeight;
        if (top > float(format.bottom))
            break;
        const Line& line = lines[i];
        std::string shown = m_text.substr(size_t(line.start), size_t(line.end - line.start));
        if (GetStyle() & ES_PASSWORD)
            shown.assign(shown.size(), '*');
        const float left = float(format.left) - m_scrollX;
        DrawLine(g, font, shown, left, top, dc.GetTextColor());
        // The part of the selection on this line, without the break. With lines {0, 2} and {4, 6},
        // a selection from 1 to 5 gives 1 to 2 and then 4 to 5.
        const int a = std::max(selStart, line.start), b = std::min(selEnd, line.end);
        if (focused && b > a) {
            const float x0 = left + XOf(a), x1 = left + XOf(b);
            Gdiplus::SolidBrush highlight(ToColor(kSelectionColour));
            g.FillRectangle(&highlight, x0, top, x1 - x0, lineHeight);
            // The selected part is drawn a second time, since the highlight has just covered it.
            DrawLine(
                g, font, shown.substr(size_t(a - line.start), size_t(b - a)), x0, top, kSelectedTextColour);
        }
        // LineOf names one line for the caret, so it is not drawn twice where a line ends and the
        // next begins. It comes after the highlight, which would otherwise hide it.
        if (focused && LineOf(m_caret) == int(i)) {
            const float x = std::floor(left + XOf(m_caret)) + 0.5f;
            Gdiplus::Pen caret(ToColor(dc.GetTextColor()), 1.0f);
            g.DrawLine(&caret, x, top, x, top + lineHeight - 1);
        }
    }
}

UINT CEdit::OnGetDlgCode()
{
    return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
}

// In a dialog, Tab and Escape always go to the dialog, and so does Return
// unless the box types it: a box nobody can type into, or one without
// ES_WANTRETURN, would otherwise keep the keys that close the dialog.
UINT CEdit::DialogCode(const MSG* msg)
{
    UINT code = OnGetDlgCode();
    // Return arrives as a key press and as character 13, and both have to get the same answer. msg
    // may be null.
    const bool returnKey = msg
        && ((msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            || (msg->message == WM_CHAR && msg->wParam == 13));
    if (returnKey && IsMultiLine() && !IsReadOnly() && (GetStyle() & ES_WANTRETURN))
        code |= DLGC_WANTMESSAGE;
    return code;
}

void CEdit::OnKeyDown(UINT nChar, UINT, UINT)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    int start = 0, end = 0;
    GetSel(start, end);
    const std::vector<Line> lines = Lines();
    // A reference into the local vector, whose offsets are valid only as long as the case does not
    // change the text.
    const Line& line = lines[size_t(LineOf(m_caret))];
    switch (nChar) {
    case VK_LEFT:
        // A plain arrow key with a selection goes to that side of it and does not step further.
        if (!shift && end > start)
            MoveCaret(start, false);
        else
            MoveCaret(ctrl ? WordStart(m_caret) : Previous(m_caret), shift);
        break;
    case VK_RIGHT:
        if (!shift && end > start)
            MoveCaret(end, false);
        else
            MoveCaret(ctrl ? WordEnd(m_caret) : Next(m_caret), shift);
        break;
    case VK_HOME:
        MoveCaret(ctrl ? 0 : line.start, shift);
        break;
    case VK_END:
        MoveCaret(ctrl ? int(m_text.size()) : line.end, shift);
        break;
    case VK_UP:
    case VK_DOWN: {
        if (!IsMultiLine())
            break;
        const int index = LineOf(m_caret) + (nChar == VK_UP ? -1 : 1);
        if (index < 0 || index >= int(lines.size()))
            break;
        const CRect format = FormatRect();
        const float lineHeight = LineHeight(FontOf(this));
        // Aims at the middle of the target line, below or above the caret. The scroll is
        // subtracted because PositionAt adds it again; a target outside the box is fine, as
        // MoveCaret scrolls to the result.
        const CPoint target(int(float(format.left) + XOf(m_caret) - m_scrollX),
            int(float(format.top) + (float(index - m_firstLine) + 0.5f) * lineHeight));
        MoveCaret(PositionAt(target), shift);
        break;
    }
    case VK_DELETE:
        if (shift)
            Cut();
        else if (IsReadOnly())
            break;
        else if (end > start)
            DeleteRange(start, end);
        else if (m_caret < int(m_text.size()))
            DeleteRange(m_caret, Next(m_caret));
        break;
    case VK_INSERT:
        if (ctrl)
            Copy();
        else if (shift)
            Paste();
        break;
    default:
        break;
    }
}

void CEdit::OnChar(UINT nChar, UINT, UINT)
{
    int start = 0, end = 0;
    GetSel(start, end);
    switch (nChar) {
    case 1:
        SetSel(0, -1);
        return; // Ctrl+A
    case 3:
        Copy();
        return; // Ctrl+C
    case 22:
        Paste();
        return; // Ctrl+V
    case 24:
        Cut();
        return; // Ctrl+X
    case 8:     // Backspace
        if (IsReadOnly())
            return;
        if (end > start)
            DeleteRange(start, end);
        else if (m_caret > 0)
            DeleteRange(Previous(m_caret), m_caret);
        return;
    case 13:
        // The break is inserted as a pair, which Lines, Next and Previous treat as one.
        if (IsMultiLine() && !IsReadOnly())
            Insert("\r\n");
        return;
    default:
        break;
    }
    // Drops the remaining control characters, such as Tab, Escape and the 127 that Ctrl+Backspace
    // produces.
    if (nChar < 32 || nChar == 127 || IsReadOnly())
        return;
    Insert(Utf8Of(nChar));
}

void CEdit::OnLButtonDown(UINT, CPoint point)
{
    if (CWnd::GetFocus() != this)
        SetFocus();
    // Taking the focus notifies parents synchronously, and a handler may have destroyed this
    // window.
    if (!m_hWnd)
        return;
    MoveCaret(PositionAt(point), GetKeyState(VK_SHIFT) < 0);
    m_selecting = true;
    // With the capture, a drag goes on selecting outside the box.
    SetCapture();
}

void CEdit::OnLButtonUp(UINT, CPoint)
{
    m_selecting = false;
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
}

void CEdit::OnLButtonDblClk(UINT, CPoint point)
{
    const int at = PositionAt(point);
    // WordStart looks at the byte before its position, so a hit on a word first moves one
    // character into it. In "foo bar", a hit at 4 becomes 5 and gives 4; without the step it would
    // give 0 and select the wrong word.
    m_anchor = WordStart(at < int(m_text.size()) && IsWordCharacter(m_text[size_t(at)]) ? Next(at) : at);
    m_caret = WordEnd(m_anchor);
    // The word only, without the space after it.
    while (m_caret > m_anchor && !IsWordCharacter(m_text[size_t(m_caret - 1)]))
        m_caret = Previous(m_caret);
    ScrollToCaret();
    Invalidate(TRUE);
}

void CEdit::OnMouseMove(UINT flags, CPoint point)
{
    // The button state is tested as well, so a release that never arrived here does not leave the
    // mouse selecting.
    if (m_selecting && (flags & MK_LBUTTON))
        MoveCaret(PositionAt(point), true);
}

void CEdit::OnSetFocus(CWnd*)
{
    Invalidate(TRUE);
    Notify(EN_SETFOCUS);
}

void CEdit::OnKillFocus(CWnd*)
{
    // Ends a drag under way, so later mouse moves do not extend the selection.
    m_selecting = false;
    Invalidate(TRUE);
    Notify(EN_KILLFOCUS);
}

BOOL CEdit::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (wnd == this && hitTest == HTCLIENT) {
        ::SetCursor(LoadCursor(nullptr, IDC_IBEAM));
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

void CEdit::OnSize(UINT, int, int)
{
    // A smaller box can leave the caret outside the visible part.
    ScrollToCaret();
}
