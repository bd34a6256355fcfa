/*
 * Runs an editable text view over m_buffer: keys, commands and the mouse become edits or caret
 * moves, and the painting follows from that state. The selection is the span between m_anchor and
 * m_caret, in either order, and is empty when they are equal. Moves end in MoveCaret and edits of
 * the selection in Changed; both clamp the caret, scroll it into view and ask for a repaint.
 * Scroll offsets count whole lines and columns. Layout derives the text area and both bars from
 * them, so it must run before code that hit-tests or measures the visible part.
 */
#include "platform/textedit/TextView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/mfc/String.h"
#include "platform/textedit/TextCanvas_p.h"
#include "platform/textedit/TextColumns_p.h"
#include "platform/textedit/TextFont_p.h"
#include "platform/window/Ui.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/input/Clipboard.h"

namespace pf::textedit {

IMPLEMENT_DYNAMIC(TextView, CWnd)

using detail::InkRange;
using detail::LineChars;
using detail::TextCanvas;

// ---------------------------------------------------------------------------
// Key bindings

enum class TextView::Command {
    // Moves (Shift extends the selection)
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    TextStart,
    TextEnd,
    // Edits and commands
    Backspace,
    Delete,
    Return,
    Tab,
    SelectAll,
    Copy,
    Cut,
    Paste,
    Undo,
    Redo,
};

namespace {

constexpr UINT kCtrl = 1;
constexpr UINT kShift = 2;
constexpr UINT kAlt = 4;
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatPeriodMs = 50;
constexpr int kWheelLines = 3;
constexpr int kCaretWidth = 2;
// Marks display bytes that no block has coloured. A COLORREF built from red, green and blue has a
// zero top byte, so it cannot equal this value.
constexpr uint32_t kNoInk = 0xFFFFFFFFu;

UINT HeldModifiers()
{
    // GetKeyState sets the high bit while a key is down, which makes the result negative. It
    // reports the state as of the message being handled, not of this instant.
    return (GetKeyState(VK_CONTROL) < 0 ? kCtrl : 0) | (GetKeyState(VK_SHIFT) < 0 ? kShift : 0)
        | (GetKeyState(VK_MENU) < 0 ? kAlt : 0);
}

// Characters of a word, blanks, and the rest (punctuation): word moves and
// double-clicks go over runs of one class. Bytes of multi-byte characters
// count as word characters.
enum class CharClass { Word, Blank, Other };

CharClass ClassOf(char c)
{
    // std::isalnum is undefined for negative values other than EOF, and char may be signed, so the
    // byte is widened as unsigned first.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || std::isalnum(b) || c == '_')
        return CharClass::Word;
    return c == ' ' || c == '\t' ? CharClass::Blank : CharClass::Other;
}

} // namespace

struct TextView::KeyBinding {
    UINT vk;
    // Compared for equality, so Ctrl+Alt+C does not match the Ctrl+C row.
    UINT modifiers;
    Command command;
};

// Tries the held chord first and then the chord without Shift. Shift+Delete meets its own Cut row
// at once, while Shift+Left has no row and falls back to Left, which the caller then extends. With
// forPreTranslate set, a row without modifiers gives null, so the key is left to reach OnKeyDown.
const TextView::KeyBinding* TextView::FindBinding(UINT vk, bool forPreTranslate)
{
    // clang-format off
    static const KeyBinding kBindings[] = {
        {VK_LEFT,   0,             Command::Left},
        {VK_RIGHT,  0,             Command::Right},
        {VK_LEFT,   kCtrl,         Command::WordLeft},
        {VK_RIGHT,  kCtrl,         Command::WordRight},
        {VK_UP,     0,             Command::Up},
        {VK_DOWN,   0,             Command::Down},
        {VK_HOME,   0,             Command::Home},
        {VK_END,    0,             Command::End},
        {VK_PRIOR,  0,             Command::PageUp},
        {VK_NEXT,   0,             Command::PageDown},
        {VK_HOME,   kCtrl,         Command::TextStart},
        {VK_END,    kCtrl,         Command::TextEnd},
        {VK_BACK,   0,             Command::Backspace},
        {VK_DELETE, 0,             Command::Delete},
        {VK_RETURN, 0,             Command::Return},
        {VK_TAB,    0,             Command::Tab},
        {'A',       kCtrl,         Command::SelectAll},
        {'C',       kCtrl,         Command::Copy},
        {VK_INSERT, kCtrl,         Command::Copy},
        {'X',       kCtrl,         Command::Cut},
        {VK_DELETE, kShift,        Command::Cut},
        {'V',       kCtrl,         Command::Paste},
        {VK_INSERT, kShift,        Command::Paste},
        {'Z',       kCtrl,         Command::Undo},
        {VK_BACK,   kAlt,          Command::Undo},
        {'Y',       kCtrl,         Command::Redo},
        {'Z',       kCtrl | kShift, Command::Redo},
    };
    // clang-format on
    const UINT held = HeldModifiers();
    // The chord as held, else without Shift (which then extends a move).
    for (const UINT modifiers : {held, held & ~kShift}) {
        // The first matching row ends the search, even when the answer is null.
        for (const KeyBinding& row : kBindings)
            if (row.vk == vk && row.modifiers == modifiers)
                return !forPreTranslate || row.modifiers != 0 ? &row : nullptr;
        // Without Shift both chords are the same and a second pass would only repeat the first.
        if (!(held & kShift))
            break;
    }
    return nullptr;
}

BOOL TextView::PreTranslateMessage(MSG* msg)
{
    // Keys meant for another window are left alone, even when they pass through this view.
    if (msg->message != WM_KEYDOWN || msg->hwnd != m_hWnd)
        return CWnd::PreTranslateMessage(msg);
    const KeyBinding* binding = FindBinding(UINT(msg->wParam), true);
    if (!binding)
        return CWnd::PreTranslateMessage(msg);
    // Chords with a modifier run here, ahead of translation, and TRUE reports the message as
    // handled so that it is not processed a second time.
    Execute(binding->command, (HeldModifiers() & kShift) != 0);
    return TRUE;
}

void TextView::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (const KeyBinding* binding = FindBinding(nChar, false))
        Execute(binding->command, (HeldModifiers() & kShift) != 0);
}

void TextView::OnChar(UINT nChar, UINT, UINT)
{
    // Control characters come with keys bound above (or none).
    if (nChar < 32 || nChar == 127)
        return;
    std::string typed;
    pf::AppendUtf8(typed, nChar);
    TypeText(typed);
}

UINT TextView::OnGetDlgCode()
{
    // Asks a dialog to leave Enter, Tab and the arrows to this view; otherwise they would press
    // the default button or move between controls.
    return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
}

BOOL TextView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    struct Row {
        UINT id;
        Command command;
    };
    static const Row kCommands[] = {
        {ID_EDIT_CUT, Command::Cut},
        {ID_EDIT_COPY, Command::Copy},
        {ID_EDIT_PASTE, Command::Paste},
        {ID_EDIT_UNDO, Command::Undo},
        {ID_EDIT_REDO, Command::Redo},
        {ID_EDIT_SELECT_ALL, Command::SelectAll},
        {ID_EDIT_CLEAR, Command::Delete},
    };
    const Row* row = nullptr;
    for (const Row& r : kCommands)
        if (r.id == nID)
            row = &r;
    if (!row)
        return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    // A caller that passes handler info only asks who would handle the command, so the view names
    // itself and runs nothing.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    // For this code pExtra points to the CCmdUI of a menu item or button, which is enabled or
    // greyed by the current state.
    if (nCode == CN_UPDATE_COMMAND_UI) {
        bool enabled = true;
        switch (row->command) {
        case Command::Cut:
        case Command::Copy:
        case Command::Delete:
            enabled = HasSelection();
            break;
        case Command::Paste:
            // Reads the whole clipboard text each time the item is updated.
            enabled = !pf::GetClipboardText().empty();
            break;
        case Command::Undo:
            enabled = m_buffer.CanUndo();
            break;
        case Command::Redo:
            enabled = m_buffer.CanRedo();
            break;
        default:
            break;
        }
        static_cast<CCmdUI*>(pExtra)->Enable(enabled);
        return TRUE;
    }
    // Other notification codes for these ids are refused.
    if (nCode != CN_COMMAND)
        return FALSE;
    // The clear command removes the selection only, never a character.
    if (row->command != Command::Delete || HasSelection())
        Execute(row->command, false);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Construction, text and look

TextView::TextView() : m_font(std::make_unique<detail::TextFont>())
{ }

// Defined in this file because a unique_ptr needs the complete TextFont type to destroy it.
TextView::~TextView() = default;

BOOL TextView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL TextView::PreCreateWindow(CREATESTRUCT& cs)
{
    // Windows sends double-click messages only to classes with CS_DBLCLKS, and OnLButtonDblClk
    // depends on them. The null brush leaves the background to OnPaint.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_IBEAM), nullptr);
    return TRUE;
}

void TextView::SetText(const std::string& text)
{
    m_buffer.SetText(text);
    m_caret = m_anchor = TextPos{};
    // -1 means that no column is remembered, so the next vertical move starts from the caret's own
    // column.
    m_wantedColumn = -1;
    m_topLine = m_leftColumn = 0;
    if (m_hWnd)
        Invalidate(FALSE);
}

void TextView::SetTextFont(const std::string& face, int height, int weight)
{
    // A box drawn at every paint sets its font each time: only a change
    // lays the font out again.
    if (face == m_fontFace && height == m_fontHeight && weight == m_fontWeight)
        return;
    m_fontFace = face;
    m_fontHeight = height;
    m_fontWeight = weight;
    m_font->Set(face, height, weight);
    if (m_hWnd)
        Invalidate(FALSE);
}

int TextView::GetLineHeight() const
{
    return m_font->LineHeight();
}

float TextView::GetCharWidth() const
{
    return m_font->CharWidth();
}

void TextView::SetColours(const Colours& colours)
{
    m_colours = colours;
    if (m_hWnd)
        Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Caret and selection

void TextView::KeepInText()
{
    // Clamps every stored position before it is used as an index.
    m_caret = m_buffer.Clamp(m_caret);
    m_anchor = m_buffer.Clamp(m_anchor);
    // A deletion can leave the top line past the end: with 3 lines left it comes back to 2 at
    // most. The buffer must report at least one line, since std::clamp needs a low bound no
    // greater than the high one.
    m_topLine = std::clamp(m_topLine, 0, m_buffer.GetLineCount() - 1);
}

// Moves the caret and takes the anchor along unless the selection is being extended.
void TextView::MoveCaret(TextPos pos, bool extend)
{
    m_caret = m_buffer.Clamp(pos);
    if (!extend)
        m_anchor = m_caret;
    // Forgets the remembered column on every move; Move puts it back after a vertical one.
    m_wantedColumn = -1;
    // Changed has no such call, so the view seals the undo group on caret moves but not after its
    // own edits.
    m_buffer.SealUndoGroup();
    ScrollToCaret();
    if (m_hWnd)
        Invalidate(FALSE);
}

void TextView::SetSelection(TextPos anchor, TextPos caret)
{
    // The anchor must be set first, because MoveCaret with extend leaves it where it is.
    m_anchor = m_buffer.Clamp(anchor);
    MoveCaret(caret, true);
}

void TextView::SelectAll()
{
    m_anchor = TextPos{};
    MoveCaret(m_buffer.End(), true);
}

int TextView::ColumnOf(TextPos pos) const
{
    // A position's index counts bytes in the line's string, while a column counts cells of the
    // drawing grid, so anything placed on screen goes through this conversion.
    return LineChars(m_buffer.GetLine(pos.line)).ColumnOf(pos.index);
}

TextPos TextView::WordStart(TextPos pos) const
{
    // At a line's start there is no byte to look at, so the buffer steps back instead.
    if (pos.index == 0)
        return m_buffer.Previous(pos);
    const std::string& line = m_buffer.GetLine(pos.line);
    int i = pos.index;
    // Blanks before the position are skipped first, then one run of a single class. In "foo bar  "
    // index 9 goes back to 7 and then to 4, the start of "bar".
    while (i > 0 && ClassOf(line[size_t(i - 1)]) == CharClass::Blank)
        --i;
    if (i > 0) {
        const CharClass run = ClassOf(line[size_t(i - 1)]);
        while (i > 0 && ClassOf(line[size_t(i - 1)]) == run)
            --i;
    }
    return {pos.line, i};
}

TextPos TextView::WordEnd(TextPos pos) const
{
    const std::string& line = m_buffer.GetLine(pos.line);
    const int length = int(line.size());
    // At a line's end the buffer steps forward, which also keeps line[i] below within range.
    if (pos.index >= length)
        return m_buffer.Next(pos);
    int i = pos.index;
    const CharClass run = ClassOf(line[size_t(i)]);
    // Passes the current run and then the blanks after it, so the result is the start of the next
    // run: in "foo  bar" index 0 goes to 3 and then to 5. From a blank, the first loop already
    // takes all the blanks.
    while (i < length && ClassOf(line[size_t(i)]) == run)
        ++i;
    while (i < length && ClassOf(line[size_t(i)]) == CharClass::Blank)
        ++i;
    return {pos.line, i};
}

TextPos TextView::HomeOf(TextPos pos) const
{
    const std::string& line = m_buffer.GetLine(pos.line);
    int first = 0;
    while (first < int(line.size()) && ClassOf(line[size_t(first)]) == CharClass::Blank)
        ++first;
    // Home alternates between the first non-blank and the line's start: in "  abc" index 5 goes to
    // 2, 2 goes to 0, and 0 goes to 2.
    return {pos.line, pos.index == first ? 0 : first};
}

// ---------------------------------------------------------------------------
// Commands

void TextView::Execute(Command command, bool extend)
{
    // The handlers below index lines with the caret and anchor, so these are clamped before any of
    // them runs.
    KeepInText();
    switch (command) {
    case Command::Backspace:
        DeleteBack();
        break;
    case Command::Delete:
        DeleteForward();
        break;
    case Command::Return:
        Return();
        break;
    case Command::Tab:
        TypeText("\t");
        break;
    case Command::SelectAll:
        SelectAll();
        break;
    case Command::Copy:
        Copy();
        break;
    case Command::Cut:
        Cut();
        break;
    case Command::Paste:
        Paste();
        break;
    case Command::Undo:
        Undo();
        break;
    case Command::Redo:
        Redo();
        break;
    default:
        // Whatever is not an edit or clipboard command is a caret move, and extend matters only
        // there.
        Move(command, extend);
        break;
    }
}

void TextView::Move(Command command, bool extend)
{
    // The anchor may lie after the caret, so both ends are put in text order for collapsing the
    // selection.
    const TextPos from = std::min(m_anchor, m_caret);
    const TextPos to = std::max(m_anchor, m_caret);
    const int lastLine = m_buffer.GetLineCount() - 1;
    // Read before any MoveCaret, which resets m_wantedColumn.
    const int column = m_wantedColumn >= 0 ? m_wantedColumn : ColumnOf(m_caret);
    // Up and Down keep the column they started from.
    auto vertical = [&](int line) {
        // A line above the text means its start and one below means its end, so Up on the first
        // line goes to the very beginning.
        TextPos target;
        if (line < 0)
            target = TextPos{};
        else if (line > lastLine)
            target = m_buffer.End();
        else
            target = {line, LineChars(m_buffer.GetLine(line)).IndexAtColumn(column)};
        MoveCaret(target, extend);
        // MoveCaret has just cleared the column, so it is restored afterwards. Going down from
        // column 20 through a line of 5 columns to a longer one thus returns to column 20.
        m_wantedColumn = column;
    };
    // One line less than is visible, so a page step keeps a line of context; a view of one line
    // still moves by one.
    const int page = std::max(1, GetVisibleLineCount() - 1);
    switch (command) {
    case Command::Left:
        // A plain Left with a selection only collapses it to its start, and Right to its end; the
        // caret does not step further.
        MoveCaret(!extend && HasSelection() ? from : m_buffer.Previous(m_caret), extend);
        break;
    case Command::Right:
        MoveCaret(!extend && HasSelection() ? to : m_buffer.Next(m_caret), extend);
        break;
    case Command::WordLeft:
        MoveCaret(WordStart(m_caret), extend);
        break;
    case Command::WordRight:
        MoveCaret(WordEnd(m_caret), extend);
        break;
    case Command::Up:
        vertical(m_caret.line - 1);
        break;
    case Command::Down:
        vertical(m_caret.line + 1);
        break;
    case Command::PageUp:
        // The view scrolls before the caret moves by the same number of lines, so the caret
        // normally keeps its row on screen and MoveCaret has no more scrolling to do.
        SetTopLine(m_topLine - page);
        vertical(std::max(0, m_caret.line - page));
        break;
    case Command::PageDown:
        // Stops where the last line sits at the bottom: with 100 lines and 20 visible, page is 19
        // and the top line goes no further than 80.
        SetTopLine(std::min(m_topLine + page, std::max(0, lastLine - page)));
        vertical(std::min(lastLine, m_caret.line + page));
        break;
    case Command::Home:
        MoveCaret(HomeOf(m_caret), extend);
        break;
    case Command::End:
        MoveCaret({m_caret.line, m_buffer.GetLineLength(m_caret.line)}, extend);
        break;
    case Command::TextStart:
        MoveCaret(TextPos{}, extend);
        break;
    case Command::TextEnd:
        MoveCaret(m_buffer.End(), extend);
        break;
    default:
        break;
    }
}

void TextView::Changed(TextPos caret)
{
    // Every edit ends with an empty selection at the position the buffer returned.
    m_caret = m_anchor = m_buffer.Clamp(caret);
    m_wantedColumn = -1;
    // The text may have become shorter, so the top line is clamped before ScrollToCaret works from
    // it.
    KeepInText();
    ScrollToCaret();
    if (m_hWnd)
        Invalidate(FALSE);
}

void TextView::TypeText(const std::string& text)
{
    KeepInText();
    // The two ends are passed as they stand, so Replace must accept an anchor that lies after the
    // caret. With no selection they are equal and the text is simply inserted.
    Changed(m_buffer.Replace(m_anchor, m_caret, text, TextAction::Typing));
}

void TextView::DeleteBack()
{
    // A selection is removed whole. Without one a single step before the caret goes, and at the
    // start of the text nothing is changed.
    if (HasSelection())
        Changed(m_buffer.Delete(m_anchor, m_caret, TextAction::Delete));
    else if (m_caret != TextPos{})
        Changed(m_buffer.Delete(m_buffer.Previous(m_caret), m_caret, TextAction::Delete));
}

void TextView::DeleteForward()
{
    if (HasSelection())
        Changed(m_buffer.Delete(m_anchor, m_caret, TextAction::Delete));
    else if (m_caret != m_buffer.End())
        Changed(m_buffer.Delete(m_caret, m_buffer.Next(m_caret), TextAction::Delete));
}

void TextView::Return()
{
    const std::string& line = m_buffer.GetLine(m_caret.line);
    int indent = 0;
    // Counts blanks only up to the caret: on a line indented by 4 with the caret at 2, the new
    // line gets 2.
    while (indent < m_caret.index && ClassOf(line[size_t(indent)]) == CharClass::Blank)
        ++indent;
    // The new string is complete before the edit starts, because line refers to text held by the
    // buffer that the edit is about to change.
    TypeText("\r\n" + line.substr(0, size_t(indent)));
}

void TextView::Cut()
{
    KeepInText();
    if (!HasSelection())
        return;
    // The text must be read before the deletion takes it out of the buffer.
    pf::SetClipboardText(GetSelectedText());
    Changed(m_buffer.Delete(m_anchor, m_caret, TextAction::Cut));
}

void TextView::Copy()
{
    KeepInText();
    const std::string selected = GetSelectedText();
    if (!selected.empty())
        pf::SetClipboardText(selected);
    // Reported even when nothing is selected, in which case the clipboard keeps what it had.
    m_buffer.ReportOperation(TextAction::Copy, selected);
}

void TextView::Paste()
{
    KeepInText();
    const std::string text = pf::GetClipboardText();
    // An empty clipboard leaves the selection as it is instead of deleting it.
    if (!text.empty())
        Changed(m_buffer.Replace(m_anchor, m_caret, text, TextAction::Paste));
}

void TextView::Undo()
{
    TextPos caret;
    // Changed runs only when a step was undone; otherwise caret, selection and scroll offsets stay
    // as they were.
    if (m_buffer.Undo(&caret))
        Changed(caret);
}

void TextView::Redo()
{
    TextPos caret;
    if (m_buffer.Redo(&caret))
        Changed(caret);
}

void TextView::ReplaceSelection(const std::string& text)
{
    KeepInText();
    // Unlike Paste, this passes an empty text on as well.
    Changed(m_buffer.Replace(m_anchor, m_caret, text, TextAction::Replace));
}

// ---------------------------------------------------------------------------
// Geometry and scrolling

void TextView::Layout()
{
    // Without a window there is no client size, so empty rectangles hide the bars and make every
    // hit test miss.
    if (!m_hWnd) {
        m_textArea.SetRectEmpty();
        m_vbar.SetRect(CRect());
        m_hbar.SetRect(CRect());
        return;
    }
    CRect client;
    GetClientRect(&client);
    const int thickness = GetSystemMetrics(SM_CXVSCROLL);
    const int lineHeight = GetLineHeight();
    const float charWidth = GetCharWidth();
    const int lines = m_buffer.GetLineCount();
    const int columns = WidestLine() + 1; // room for the caret after the widest line
    // Bars only where they leave a text area at least as large as they are.
    const bool room = client.Width() > 2 * thickness && client.Height() > 2 * thickness;
    bool vertical = false, horizontal = false;
    // A bar takes space that can make the other one necessary, so the test runs twice. With a 200
    // by 100 client, thickness 16, cells 10 by 20, 5 lines and 21 columns, the first pass needs
    // only the horizontal bar; that leaves a height of 84, or 4 lines, and the second adds the
    // vertical one.
    for (int pass = 0; pass < 2 && room; ++pass) {
        const int height = client.Height() - (horizontal ? thickness : 0);
        const int width = client.Width() - (vertical ? thickness : 0);
        // A bar also stays while its direction is scrolled, even if everything would now fit, so
        // that the user can scroll back.
        vertical = lines > std::max(1, height / lineHeight) || m_topLine > 0;
        horizontal = columns > int(float(width) / charWidth) || m_leftColumn > 0;
    }
    m_textArea = CRect(
        0, 0, client.Width() - (vertical ? thickness : 0), client.Height() - (horizontal ? thickness : 0));
    // Each bar ends where the text area does, which leaves a free square at the corner when both
    // are shown.
    m_vbar.SetRect(vertical ? CRect(m_textArea.right, 0, client.right, m_textArea.bottom) : CRect());
    m_hbar.SetRect(horizontal ? CRect(0, m_textArea.bottom, m_textArea.right, client.bottom) : CRect());
    // Measured from the text area set above, so the order matters.
    const int page = GetVisibleLineCount();
    // The count is padded so that the bar's last position is lines - 1, the limit SetTopLine uses:
    // 10 lines and a page of 4 give 13 - 4 = 9. The last line can therefore scroll up to the top.
    m_vbar.SetRange(lines - 1 + page, page, m_topLine);
    m_hbar.SetRange(columns, VisibleColumns(), m_leftColumn);
}

int TextView::GetVisibleLineCount() const
{
    // Only whole lines count. The minimum of 1 keeps page steps and scrolling working when the
    // area is empty or lower than a line.
    return std::max(1, m_textArea.Height() / GetLineHeight());
}

int TextView::VisibleColumns() const
{
    return std::max(1, int(float(m_textArea.Width()) / GetCharWidth()));
}

int TextView::WidestLine()
{
    // Measuring visits every line, so the result is kept until the buffer's version changes.
    if (m_widthVersion != m_buffer.GetVersion()) {
        m_widestLine = 0;
        for (int line = 0; line < m_buffer.GetLineCount(); ++line)
            m_widestLine = std::max(m_widestLine, detail::ColumnCount(m_buffer.GetLine(line)));
        m_widthVersion = m_buffer.GetVersion();
    }
    return m_widestLine;
}

void TextView::ScrollToCaret()
{
    if (!m_hWnd)
        return;
    // The visible counts come from the text area, which must fit the current text and client size
    // first.
    Layout();
    const int visible = GetVisibleLineCount();
    if (m_caret.line < m_topLine)
        m_topLine = m_caret.line;
    else if (m_caret.line >= m_topLine + visible)
        m_topLine = m_caret.line - visible + 1;
    const int column = ColumnOf(m_caret);
    const int columns = VisibleColumns();
    if (column < m_leftColumn)
        m_leftColumn = column;
    else if (column >= m_leftColumn + columns)
        m_leftColumn = column - columns + 1;
    // The new offsets move the thumbs and can make a bar appear, so the layout is taken again.
    Layout();
}

void TextView::SetTopLine(int line)
{
    m_topLine = std::clamp(line, 0, m_buffer.GetLineCount() - 1);
    Layout();
    if (m_hWnd)
        Invalidate(FALSE);
}

void TextView::SetLeftColumn(int column)
{
    // The limit matches the range Layout gives the horizontal bar, including the extra column for
    // the caret.
    m_leftColumn = std::clamp(column, 0, std::max(0, WidestLine() + 1 - VisibleColumns()));
    Layout();
    if (m_hWnd)
        Invalidate(FALSE);
}

void TextView::ScrollBy(const TextScrollBar& bar, TextScrollBar::Part part)
{
    // The bar is recognised by its address, so callers must pass one of the view's own two bars,
    // not a copy.
    const bool vertical = &bar == &m_vbar;
    const int page = vertical ? std::max(1, GetVisibleLineCount() - 1) : std::max(1, VisibleColumns() - 1);
    int step = 0;
    switch (part) {
    case TextScrollBar::Part::Back:
        step = -1;
        break;
    case TextScrollBar::Part::Forward:
        step = 1;
        break;
    case TextScrollBar::Part::PageBack:
        step = -page;
        break;
    case TextScrollBar::Part::PageForward:
        step = page;
        break;
    default:
        return;
    }
    if (vertical)
        SetTopLine(m_topLine + step);
    else
        SetLeftColumn(m_leftColumn + step);
}

TextPos TextView::PositionAt(CPoint point) const
{
    const int lineHeight = GetLineHeight();
    // floor, unlike a cast, rounds down below zero: 5 pixels above the area with lines of 20 gives
    // -1 rather than 0, so a drag above the text reaches the previous line.
    const int line = m_topLine + int(std::floor(float(point.y - m_textArea.top) / float(lineHeight)));
    if (line < 0)
        return TextPos{};
    if (line >= m_buffer.GetLineCount())
        return m_buffer.End();
    const float column = float(point.x - m_textArea.left) / GetCharWidth() + float(m_leftColumn);
    // Half a column is added so that the nearest gap between characters wins: 3.4 gives 3 and 3.6
    // gives 4.
    const int nearest = std::max(0, int(std::floor(column + 0.5f)));
    return {line, LineChars(m_buffer.GetLine(line)).IndexAtColumn(nearest)};
}

// ---------------------------------------------------------------------------
// Drawing

void TextLinePainter::DrawBlock(int first, int end, COLORREF colour)
{
    const int length = int(m_text.size());
    // DrawLine uses both ends as indexes without checking them again, so they are clamped here and
    // an empty span is dropped.
    first = std::clamp(first, 0, length);
    end = std::clamp(end, 0, length);
    if (first < end)
        m_blocks.push_back({first, end, colour});
}

void TextView::DrawLineText(TextLinePainter& painter)
{
    // Nothing is painted at this point: the painter gathers coloured spans, which DrawLine reads
    // back afterwards.
    painter.DrawPlain();
}

void TextView::Draw(Gdiplus::Graphics& graphics, const Gdiplus::Rect& box)
{
    KeepInText();
    TextCanvas canvas(*m_font, box.Width, box.Height, m_colours.background);
    // Undecorated, so a box gets neither selection nor caret, and the scroll bars are left out
    // too. The scroll offsets still apply.
    DrawLines(canvas, box.Height, false);
    canvas.Present(graphics, box.X, box.Y);
}

void TextView::DrawLines(TextCanvas& canvas, int height, bool decorated)
{
    const int lineHeight = GetLineHeight();
    int line = m_topLine;
    // Goes on while a line's top is inside the area, so a line cut off at the bottom is drawn as
    // well.
    for (int top = 0; top < height && line < m_buffer.GetLineCount(); top += lineHeight, ++line)
        DrawLine(canvas, line, float(top), decorated);
}

void TextView::DrawLine(TextCanvas& canvas, int line, float top, bool decorated)
{
    const std::string& text = m_buffer.GetLine(line);
    const LineChars chars(text);
    // Maps an index in the line to one in the display string. It is also read at the line's full
    // length, so it needs an entry for that end.
    std::vector<int> offsets;
    const std::string display = chars.DisplayText(&offsets);
    const float charWidth = GetCharWidth();
    // Scrolled columns start left of the canvas: 3 columns of 8 pixels give -24.
    const float left = -float(m_leftColumn) * charWidth;
    const float lineHeight = float(GetLineHeight());
    const bool focused = decorated && CWnd::GetFocus() == this;

    // The selected part of this line: its background first, its characters
    // in the selected-text colour below.
    int selStart = 0, selEnd = 0;
    const TextPos from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
    if (focused && from != to && from.line <= line && line <= to.line) {
        selStart = line == from.line ? from.index : 0;
        selEnd = line == to.line ? to.index : int(text.size());
        // A selected line break shows as one more column.
        const int breakColumn = line < to.line ? 1 : 0;
        // An empty line inside the selection has both ends at 0, and the extra column for its line
        // break still gives it a visible strip.
        const float x0 = left + float(chars.ColumnOf(selStart)) * charWidth;
        const float x1 = left + float(chars.ColumnOf(selEnd) + breakColumn) * charWidth;
        canvas.FillRect(x0, top, x1 - x0, lineHeight, m_colours.selection);
    }

    TextLinePainter painter(line, text, m_colours.text);
    DrawLineText(painter);
    std::vector<uint32_t> ink(display.size(), kNoInk);
    // Blocks are applied in the order they were added, so a later one wins where two overlap.
    for (const TextLinePainter::Block& block : painter.m_blocks)
        std::fill(ink.begin() + offsets[size_t(block.first)], ink.begin() + offsets[size_t(block.end)],
            uint32_t(block.colour));
    // Only bytes that already have a colour change, so selecting does not reveal text the painter
    // left out. A line without a selection has both ends at 0 and skips the loop.
    for (int i = offsets[size_t(selStart)]; i < offsets[size_t(selEnd)]; ++i)
        if (ink[size_t(i)] != kNoInk)
            ink[size_t(i)] = m_colours.selectedText;
    std::vector<InkRange> ranges;
    // Joins neighbouring bytes of equal colour into one range: colours a, a, b become 0 to 2 and 2
    // to 3. Uncoloured runs are passed over.
    for (size_t i = 0; i < ink.size();) {
        size_t j = i + 1;
        while (j < ink.size() && ink[j] == ink[i])
            ++j;
        if (ink[i] != kNoInk)
            ranges.push_back({int(i), int(j), COLORREF(ink[i])});
        i = j;
    }
    canvas.DrawText(left, top, display, ranges);

    if (focused && line == m_caret.line) {
        // Rounded down to a whole pixel, since column widths may be fractional, and filled after
        // the text so that the caret lies on top.
        const float x = std::floor(left + float(chars.ColumnOf(m_caret.index)) * charWidth);
        canvas.FillRect(x, top, float(kCaretWidth), lineHeight, m_colours.caret);
    }
}

void TextView::OnPaint(CPaintDC& dc)
{
    // Positions are clamped before Layout and DrawLines use them.
    KeepInText();
    Layout();
    Gdiplus::Graphics& graphics = dc.GetGraphics();
    TextCanvas canvas(*m_font, m_textArea.Width(), m_textArea.Height(), m_colours.background);
    DrawLines(canvas, m_textArea.Height(), true);
    canvas.Present(graphics, m_textArea.left, m_textArea.top);
    m_vbar.Draw(graphics);
    m_hbar.Draw(graphics);
    // The corner belongs to neither bar, and with background erasing turned off it has to be
    // painted here.
    if (m_vbar.IsShown() && m_hbar.IsShown())
        TextScrollBar::DrawCorner(graphics,
            CRect(m_vbar.GetRect().left, m_hbar.GetRect().top, m_vbar.GetRect().right,
                m_hbar.GetRect().bottom));
}

BOOL TextView::OnEraseBkgnd(CDC*)
{
    return TRUE; // the paint covers the whole client area
}

void TextView::OnSize(UINT, int, int)
{
    // Resizing keeps the caret in view, and the call also lays out the bars for the new size.
    ScrollToCaret();
}

// ---------------------------------------------------------------------------
// Mouse

void TextView::OnLButtonDown(UINT, CPoint point)
{
    if (CWnd::GetFocus() != this)
        SetFocus();
    // Taking the focus runs handlers elsewhere, and one of them may have destroyed this window in
    // the meantime.
    if (!m_hWnd)
        return;
    KeepInText();
    Layout();
    // A hidden bar answers None, so both can be asked without checking which is shown.
    for (const TextScrollBar* bar : {&m_vbar, &m_hbar}) {
        const TextScrollBar::Part part = bar->HitTest(point);
        if (part == TextScrollBar::Part::None)
            continue;
        m_dragBar = bar;
        if (part == TextScrollBar::Part::Thumb) {
            const int along = bar == &m_vbar ? point.y - bar->GetRect().top : point.x - bar->GetRect().left;
            // Keeps the distance from the thumb's start to the pointer, so the thumb does not jump
            // when dragged: a press at 50 on a thumb starting at 40 stores 10.
            m_thumbGrab = along - bar->ThumbOffset();
            m_drag = Drag::Thumb;
        } else {
            m_repeatPart = part;
            ScrollBy(*bar, part);
            m_drag = Drag::Repeat;
            // The first step has been made already; the timer waits longer before the first repeat
            // than between later ones.
            SetTimer(kRepeatTimer, kRepeatDelayMs);
        }
        // Capture keeps moves and the button's release coming here when the pointer leaves the
        // window.
        SetCapture();
        return;
    }
    if (!m_textArea.PtInRect(point))
        return;
    MoveCaret(PositionAt(point), (HeldModifiers() & kShift) != 0);
    m_drag = Drag::Text;
    SetCapture();
}

void TextView::OnMouseMove(UINT flags, CPoint point)
{
    // A release may have gone elsewhere after the capture was lost, so a move without the button
    // ends a text drag.
    if (!(flags & MK_LBUTTON)) {
        if (m_drag == Drag::Text)
            m_drag = Drag::None;
        return;
    }
    if (m_drag == Drag::Text) {
        KeepInText();
        // A pointer outside the area yields a position beyond the visible lines, and MoveCaret
        // scrolls to it; this happens per mouse move, not by a timer.
        MoveCaret(PositionAt(point), true);
    } else if (m_drag == Drag::Thumb && m_dragBar) {
        const int pos = m_dragBar->PosForThumbAt(point, m_thumbGrab);
        if (m_dragBar == &m_vbar)
            SetTopLine(pos);
        else
            SetLeftColumn(pos);
    }
}

void TextView::OnLButtonUp(UINT, CPoint)
{
    if (m_drag == Drag::Repeat)
        KillTimer(kRepeatTimer);
    // Cleared before the capture is released, because ReleaseCapture triggers OnCaptureChanged,
    // which then finds nothing left to end.
    m_drag = Drag::None;
    m_dragBar = nullptr;
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
}

void TextView::OnLButtonDblClk(UINT flags, CPoint point)
{
    Layout();
    if (!m_textArea.PtInRect(point)) {
        OnLButtonDown(flags, point); // a quick second click on a scroll bar
        return;
    }
    KeepInText();
    const TextPos at = PositionAt(point);
    const std::string& line = m_buffer.GetLine(at.line);
    const int length = int(line.size());
    // The word under the pointer, else the one the pointer stands just
    // after, else the one character.
    int start = at.index;
    if (start >= length || ClassOf(line[size_t(start)]) != CharClass::Word)
        if (start > 0 && ClassOf(line[size_t(start - 1)]) == CharClass::Word)
            --start;
    // At a line's end with no word before it, or on an empty line, there is no character to
    // select, so only the caret moves.
    if (start >= length) {
        MoveCaret(at, false);
        return;
    }
    int end = start;
    if (ClassOf(line[size_t(start)]) == CharClass::Word) {
        while (start > 0 && ClassOf(line[size_t(start - 1)]) == CharClass::Word)
            --start;
        while (end < length && ClassOf(line[size_t(end)]) == CharClass::Word)
            ++end;
    } else {
        end = LineChars(line).Next(start);
    }
    // The caret goes to the far end, so a later Shift move extends from there. No drag begins, and
    // moving on with the button held leaves the selection alone.
    SetSelection({at.line, start}, {at.line, end});
}

BOOL TextView::OnMouseWheel(UINT, short zDelta, CPoint)
{
    // A full notch is 120. Smaller steps from fine wheels divide to 0 and are raised to one notch
    // in their own direction: -40 becomes -1.
    int notches = zDelta / 120;
    if (notches == 0)
        notches = zDelta > 0 ? 1 : -1;
    KeepInText();
    // A positive delta, the wheel turned away from the user, scrolls towards the start.
    SetTopLine(m_topLine - kWheelLines * notches);
    return TRUE;
}

void TextView::OnCaptureChanged(CWnd* wnd)
{
    // A text drag goes on under a host that took the capture back (the
    // moves still carry the button); a scroll bar's press ends.
    if (wnd == this || m_drag == Drag::Text || m_drag == Drag::None)
        return;
    if (m_drag == Drag::Repeat)
        KillTimer(kRepeatTimer);
    m_drag = Drag::None;
    m_dragBar = nullptr;
}

void TextView::OnTimer(UINT_PTR id)
{
    if (id != kRepeatTimer)
        return;
    // A tick can still arrive after the press has ended, so the timer is stopped here as well.
    if (m_drag != Drag::Repeat || !m_dragBar) {
        KillTimer(kRepeatTimer);
        return;
    }
    CPoint pointer;
    GetCursorPos(&pointer);
    ScreenToClient(&pointer);
    // The last step may have moved the thumb, so the bars are brought up to date before the hit
    // test.
    Layout();
    // A page step stops once the thumb has reached the pointer.
    if (m_dragBar->HitTest(pointer) == m_repeatPart)
        ScrollBy(*m_dragBar, m_repeatPart);
    // Setting the same id again replaces the first long delay with the short period. This also
    // happens when no step was made, so scrolling resumes if the pointer returns to the part.
    SetTimer(kRepeatTimer, kRepeatPeriodMs);
}

BOOL TextView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Child windows and areas outside the client keep their default cursor.
    if (wnd != this || hitTest != HTCLIENT)
        return CWnd::OnSetCursor(wnd, hitTest, message);
    CPoint pointer;
    GetCursorPos(&pointer);
    ScreenToClient(&pointer);
    Layout();
    ::SetCursor(LoadCursor(nullptr, m_textArea.PtInRect(pointer) ? IDC_IBEAM : IDC_ARROW));
    return TRUE;
}

void TextView::OnSetFocus(CWnd*)
{
    // Caret and selection are painted only with the focus, so gaining or losing it needs a
    // repaint.
    Invalidate(FALSE);
}

void TextView::OnKillFocus(CWnd* newWnd)
{
    Invalidate(FALSE);
    // The host's callback comes last, so nothing here runs after it.
    if (m_onFocusLoss)
        m_onFocusLoss(newWnd);
}

} // namespace pf::textedit
