// TextEditHost: the window that edits a component's text in place. Its owner
// creates it over the component's box (style WS_CHILD, the schematic window
// as parent), shows it and gives it the focus; the host fills its client
// area with its text view (a child window, control id kViewId) and keeps
// the mouse capture and the focus until the edit ends:
//   - Tab ends it with the tab flag, Escape without (the typed text stays);
//   - a press outside the window ends it with the clicked-outside flag;
//   - the focus going anywhere but between the host and its view ends it.
// Inside, the mouse goes on to the view (a drag selects, a double-click
// takes a word) and the wheel scrolls it. The end is reported once per
// opening (ReportEnd: the text when the host got the focus and the text
// now), then the window goes. A host closed silently (its owner going)
// ends without a report; one destroyed with its parent ends as the focus
// leaves it (without a report when it had no focus); nothing ends twice.
//
// Every edit operation of the view while the edit is on is passed to
// OnViewEdited, the place where the owner hears of the change.
//
// Everything here runs on the GUI thread.
#pragma once

#include <string>

#include "platform/textedit/TextView.h"
#include "platform/window/Wnd.h"

namespace pf::textedit {

class TextEditHost : public CWnd {
    DECLARE_DYNAMIC(TextEditHost)
public:
    // The control id of the view inside the host.
    static constexpr UINT kViewId = 3;

    // The view lives as long as the host (a member of the class that
    // derives from it); the host hears of its edits from now on.
    explicit TextEditHost(TextView& view);
    // A window still open closes silently. Classes deriving from the host
    // close it in their own destructor, while their view still stands.
    ~TextEditHost() override;

    // Ends the edit: the first end of an opening is reported; the window is
    // destroyed. Nothing without a window. [gui]
    virtual void EndEdit(bool tab, bool clickedOutside);
    // Closes the window without a report (the owner is going). [gui]
    void CloseSilently();

    // A window that is open and has not ended. [gui]
    bool IsEditing() const { return m_hWnd != nullptr && !m_bEnded; }
    // The text when the host got the focus: the old text of the report.
    const std::string& GetTextAtFocus() const { return m_textAtFocus; }
    // The text of the report and of the focus (the view's text unless a
    // host says otherwise). [gui]
    virtual std::string GetEditText() const { return m_view.GetText(); }

    // --- overrides ------------------------------------------------------------------
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    UINT OnGetDlgCode() override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    void OnChar(UINT nChar, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

protected:
    // After each edit operation of the view while editing. [gui]
    virtual void OnViewEdited() = 0;
    // The end of the edit, once per opening, while the window still
    // stands. [gui]
    virtual void ReportEnd(
        const std::string& textAtFocus, const std::string& text, bool tab, bool clickedOutside)
        = 0;

private:
    // Tab and Escape at the host or its view; true when the key was one.
    bool OnEndKey(UINT key);
    // A mouse message passed on to the view, the capture taken back.
    void PassToView(UINT message, WPARAM wParam, LPARAM lParam);
    bool IsOutside(CPoint point) const;

    TextView& m_view;
    std::string m_textAtFocus;
    bool m_bEnded = false;
};

} // namespace pf::textedit
