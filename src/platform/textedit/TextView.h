// TextView: the editing view of a TextBuffer, a child window of the window
// layer that can also draw its text without a window (into any Graphics and
// rectangle), as the code and text components draw their boxes.
//
// The text is laid out on a monospaced grid: one line per buffer line, no
// wrapping, one column per character and tab stops every 4 columns. The font
// is given by face and cell height (the line pitch in pixels); "Courier New",
// the default, is drawn by the drawing layer's stand-in for it.
//
// Keys (Shift with a move extends the selection from where it started):
//   Left, Right               one character; a selection collapses to the
//                             side moved to
//   Ctrl+Left, Ctrl+Right     one word
//   Up, Down                  one line, keeping the column moved from
//   Home                      the line's first non-blank, then its start
//   End                       the line's end
//   Page Up, Page Down        one view height less a line; the view follows
//   Ctrl+Home, Ctrl+End       the start, the end of the text
//   Backspace, Delete         the selection, else the character before,
//                             after the caret (a line break is a character)
//   Return                    a CR LF break, the new line indented as the
//                             caret's line
//   Tab                       a tab character
//   Ctrl+A                    select all
//   Ctrl+C, Ctrl+Insert       copy
//   Ctrl+X, Shift+Delete      cut
//   Ctrl+V, Shift+Insert      paste
//   Ctrl+Z, Alt+Backspace     undo
//   Ctrl+Y, Ctrl+Shift+Z      redo
// Typed characters replace the selection. The chords with Ctrl or Alt, and
// Shift+Insert and Shift+Delete, are taken before the parents' accelerators
// see them (PreTranslateMessage), so a program's edit keys never steal them
// from the view that has the focus; the plain keys (Tab, Escape, Return,
// the moves) pass the parents' PreTranslateMessage first as usual. The
// class library's edit commands (ID_EDIT_CUT, _COPY, _PASTE, _UNDO, _REDO,
// _SELECT_ALL, _CLEAR) routed to the view run the same operations.
//
// Mouse: a press places the caret (Shift extends the selection) and a drag
// selects, for as long as the moves carry the left button, whichever window
// holds the capture (a host that keeps the capture and passes the mouse on
// still drags); a double-click selects the word under the pointer; the
// wheel scrolls 3 lines a notch, never above the first line nor below the
// last. Scroll bars appear along the right and the bottom edge when the
// text does not fit: arrows step one line or column (repeating while held),
// the track a page, and the thumb drags.
//
// Default colours (kDefaultColours): black text on white, the selection in
// white on blue (0, 120, 215), a black caret 2 pixels wide. Without a window
// (Draw) neither caret nor selection is drawn.
//
// Everything here runs on the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/textedit/TextBuffer.h"
#include "platform/textedit/TextScrollBar.h"
#include "platform/window/Wnd.h"

namespace pf::textedit {

namespace detail {
class TextCanvas;
class TextFont;
} // namespace detail

// What the draw-one-line hook draws with: one line of the view, its
// background already painted.
class TextLinePainter {
public:
    int GetLine() const { return m_line; }
    // The line's characters, without its break.
    const std::string& GetText() const { return m_text; }
    // Draws the characters [first, end) (byte offsets, clipped to the line)
    // in `colour` at their own columns; a later block over the same
    // characters draws instead of an earlier one.
    void DrawBlock(int first, int end, COLORREF colour);
    // The whole line in the view's text colour.
    void DrawPlain() { DrawBlock(0, int(m_text.size()), m_plainColour); }

private:
    friend class TextView;
    struct Block {
        int first;
        int end;
        COLORREF colour;
    };
    TextLinePainter(int line, const std::string& text, COLORREF plainColour)
        : m_line(line), m_text(text), m_plainColour(plainColour)
    { }

    int m_line;
    const std::string& m_text;
    COLORREF m_plainColour;
    std::vector<Block> m_blocks;
};

class TextView : public CWnd {
    DECLARE_DYNAMIC(TextView)
public:
    struct Colours {
        COLORREF text;
        COLORREF background;
        COLORREF selectedText;
        COLORREF selection;
        COLORREF caret;
    };
    static constexpr Colours kDefaultColours{
        RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 120, 215), RGB(0, 0, 0)};

    TextView();
    ~TextView() override;

    using CWnd::Create;
    // A child window of parent; style: window styles (WS_CHILD is added).
    // [gui]
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // --- text ------------------------------------------------------------------------
    // The buffer; its edit-operation callback is the place to hear of every
    // edit the view makes. [gui]
    TextBuffer& GetBuffer() { return m_buffer; }
    const TextBuffer& GetBuffer() const { return m_buffer; }
    // Replaces the text (emptying the undo history); the caret and the view
    // go back to the start. [gui]
    void SetText(const std::string& text);
    std::string GetText() const { return m_buffer.GetText(); }

    // --- look ------------------------------------------------------------------------
    // height: the cell height in pixels (the line pitch); weight: 700 and
    // above is bold. [gui]
    void SetTextFont(const std::string& face, int height, int weight = 400);
    // The cell height of the text of a component drawn at `zoom` pixels per
    // grid square: 2 x zoom + 0.5, truncated.
    static int FontHeightForZoom(float zoom) { return int(2.0f * zoom + 0.5f); }
    int GetLineHeight() const;
    float GetCharWidth() const;
    void SetColours(const Colours& colours);
    const Colours& GetColours() const { return m_colours; }

    // --- view position -------------------------------------------------------------
    int GetTopLine() const { return m_topLine; }
    // Scrolls so that `line` (kept within the text) is the top line. [gui]
    void SetTopLine(int line);
    int GetLeftColumn() const { return m_leftColumn; }
    // Whole lines the text area holds (at least 1). [gui]
    int GetVisibleLineCount() const;
    const TextScrollBar& GetVerticalScrollBar() const { return m_vbar; }
    const TextScrollBar& GetHorizontalScrollBar() const { return m_hbar; }

    // --- caret and selection ----------------------------------------------------
    TextPos GetCaret() const { return m_caret; }
    // Where the selection started; equal to the caret when none.
    TextPos GetAnchor() const { return m_anchor; }
    bool HasSelection() const { return m_anchor != m_caret; }
    std::string GetSelectedText() const { return m_buffer.GetTextRange(m_anchor, m_caret); }
    // Both kept within the text; the view scrolls to the caret. [gui]
    void SetSelection(TextPos anchor, TextPos caret);
    void SelectAll();

    // --- edit operations (each one operation of the buffer's callback) ---------
    void Cut();
    // Reported to the callback even when nothing is selected.
    void Copy();
    void Paste();
    void Undo();
    void Redo();
    // Replaces the selection (inserts at the caret) as TextAction::Replace.
    void ReplaceSelection(const std::string& text);

    // --- drawing ---------------------------------------------------------------------
    // Draws the lines from the top line into the box (pixels of graphics),
    // over the background colour, with neither caret nor selection: the
    // drawing of a component's box while no window is open. [gui]
    void Draw(Gdiplus::Graphics& graphics, const Gdiplus::Rect& box);

    // The draw-one-line hook: draws the characters of painter's line. The
    // plain drawing (here) draws the whole line in the text colour; a view
    // of coloured code draws its runs instead. [gui]
    virtual void DrawLineText(TextLinePainter& painter);

    // Called after the view lost the keyboard focus, with the window that
    // takes it (null: none), as a host that ends its edit then hears it.
    // [gui]
    using FocusLossHandler = std::function<void(CWnd* newWnd)>;
    void SetFocusLossHandler(FocusLossHandler handler) { m_onFocusLoss = std::move(handler); }

    // --- overrides ------------------------------------------------------------------
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    UINT OnGetDlgCode() override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    void OnChar(UINT nChar, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;

private:
    enum class Command;
    struct KeyBinding;
    enum class Drag { None, Text, Thumb, Repeat };

    static const KeyBinding* FindBinding(UINT vk, bool forPreTranslate);
    void Execute(Command command, bool extend);
    void Move(Command command, bool extend);
    void TypeText(const std::string& text);
    void DeleteBack();
    void DeleteForward();
    void Return();
    // The view after a change of the text made here: caret at `caret`,
    // nothing selected.
    void Changed(TextPos caret);

    // Caret and selection back inside the text, after the buffer changed
    // behind the view's back.
    void KeepInText();
    void MoveCaret(TextPos pos, bool extend);
    TextPos WordStart(TextPos pos) const;
    TextPos WordEnd(TextPos pos) const;
    TextPos HomeOf(TextPos pos) const;
    int ColumnOf(TextPos pos) const;
    TextPos PositionAt(CPoint point) const;

    // The text area and the scroll bars from the client rectangle.
    void Layout();
    int VisibleColumns() const;
    int WidestLine();
    void ScrollToCaret();
    void SetLeftColumn(int column);
    void ScrollBy(const TextScrollBar& bar, TextScrollBar::Part part);

    // The lines into a canvas `height` pixels high whose (0, 0) is the text
    // area's top left; decorated: with caret and selection.
    void DrawLines(detail::TextCanvas& canvas, int height, bool decorated);
    void DrawLine(detail::TextCanvas& canvas, int line, float top, bool decorated);

    TextBuffer m_buffer;
    std::unique_ptr<detail::TextFont> m_font;
    std::string m_fontFace; // what the font was last set from
    int m_fontHeight = 0;
    int m_fontWeight = 0;
    Colours m_colours = kDefaultColours;
    TextPos m_caret;
    TextPos m_anchor;
    int m_wantedColumn = -1; // the column Up and Down keep; -1: the caret's
    int m_topLine = 0;
    int m_leftColumn = 0;
    CRect m_textArea;
    TextScrollBar m_vbar{true};
    TextScrollBar m_hbar{false};
    Drag m_drag = Drag::None;
    const TextScrollBar* m_dragBar = nullptr;
    TextScrollBar::Part m_repeatPart = TextScrollBar::Part::None;
    int m_thumbGrab = 0;
    unsigned m_widthVersion = ~0u;
    int m_widestLine = 0;
    FocusLossHandler m_onFocusLoss;
};

} // namespace pf::textedit
