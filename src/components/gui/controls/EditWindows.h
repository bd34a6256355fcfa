// The edit windows of the front-panel components.
//
// CPFGuiEdit: the one-line box of the Edit Control, a member of its owner
// and opened again (created as a window) for each edit. Every change of its
// text goes to the owner (CInstEditControl::OnEditChange); the end goes to
// the owner once per opening (CInstEditControl::OnEndEdit with the text at
// focus, the current text and the two flags) before the in-place edit's own
// end notice to its parent. While the end is being reported the box counts
// as closing: the owner is no longer editing. An owner that goes while the
// box is open abandons it: the box closes without telling anyone.
//
// CWndEditML: the multi-line box of the Multi-line Edit, made by its owner
// while the schematic shows the owner's module. Every change the user makes
// goes to the owner with the whole text (CInstMultiLineEdit::OnTextChange);
// a text the owner puts in (SetText) does not come back.
//
// CMultiLineEditWnd: the Text component's editor and renderer. Without a
// window it keeps the text and draws it into the component's box
// (DrawContent); opened (created over the box, shown, given the focus) it
// takes the keyboard and the mouse until the user is done: Return types a
// line break, Tab and Escape end the edit (Escape keeps what was typed),
// and so do a press outside the window and the loss of the focus (the
// host of the text-editor kit, TextEditHost, over its view). Every
// change the user makes goes to the owner (CInstText::OnEditChange); the
// end goes to it once per opening (CInstText::OnEndEdit with the text at
// focus, the current text and the two flags) and the window is destroyed.
// Its text joins lines with CR LF whatever the box holds. An owner that goes
// while the window is open abandons it: it closes without telling anyone.
//
// Everything here runs on the GUI thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/textedit/TextEditHost.h"
#include "platform/textedit/TextView.h"
#include "platform/window/DC.h"
#include "platform/window/controls/InPlaceEdit.h"

class CInstEditControl;
class CInstMultiLineEdit;
class CInstText;

namespace pf::gui {

// The update of an edit window's text that a component asks for on any
// thread: run at once on the GUI thread (and before the window layer runs),
// else posted to it, once until it has run, so that a burst of requests from
// another thread costs one update; the update reads the component's current
// text when it runs. Updates still waiting when the owner goes are dropped.
class EditWindowUpdate {
public:
    explicit EditWindowUpdate(std::function<void()> update);
    ~EditWindowUpdate(); // [gui]
    EditWindowUpdate(const EditWindowUpdate&) = delete;
    EditWindowUpdate& operator=(const EditWindowUpdate&) = delete;

    void Request(); // [any]

private:
    struct State {
        bool alive = true; // read and written on the GUI thread only
        std::atomic<bool> pending{false};
        std::function<void()> update;
    };
    std::shared_ptr<State> m_state;
};

} // namespace pf::gui

class CPFGuiEdit : public CInPlaceEdit {
    DECLARE_DYNAMIC(CPFGuiEdit)
public:
    explicit CPFGuiEdit(CInstEditControl* owner);
    ~CPFGuiEdit() override;

    // A window that is open and not closing. [gui]
    bool IsEditing() const { return m_hWnd != nullptr && !HasEnded(); }

    // The owner is going: the box closes, telling nobody. [gui]
    void Abandon();

protected:
    // The owner's OnEditChange; the parent does not hear the change. [gui]
    bool OnTextChanged() override;
    // The owner's OnEndEdit. [gui]
    void ReportEnd(const CString& textAtFocus, const CString& text, bool tab, bool clickedOutside) override;

private:
    CInstEditControl* m_pOwner;
};

class CWndEditML : public CEdit {
    DECLARE_DYNAMIC(CWndEditML)
public:
    // The styles and the control id its owner creates it with.
    static constexpr DWORD kStyle = WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
    static constexpr UINT kControlId = 1;

    explicit CWndEditML(CInstMultiLineEdit* owner);
    ~CWndEditML() override;

    // Replaces the text without telling the owner. [gui]
    void SetText(const CString& text);

    // The owner's OnTextChange with the whole text. [gui]
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Answers 0: the box's own paint fills its background. [gui]
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    CInstMultiLineEdit* m_pOwner;
    bool m_bQuiet = false;
};

// The text view of the Text component's editor: the kit's view drawing
// every line plain.
class CPFMLRichEdit : public pf::textedit::TextView {
    DECLARE_DYNAMIC(CPFMLRichEdit)
};

class CMultiLineEditWnd : public pf::textedit::TextEditHost {
    DECLARE_DYNAMIC(CMultiLineEditWnd)
public:
    explicit CMultiLineEditWnd(CInstText* owner);
    // An open window closes without calling the owner. [gui]
    ~CMultiLineEditWnd() override;

    // Replaces the whole text (and empties the view's undo history); the
    // owner hears nothing of it. [gui]
    void SetText(const CString& text);
    // The whole text, lines joined by CR LF. [gui]
    CString GetText() const;
    std::string GetEditText() const override { return GetText().GetString(); }
    // Draws the text in "Courier New" (2 x zoom + 0.5 pixels high) into a
    // box of the graphics, in pixels, while there is no window. [gui]
    void DrawContent(Gdiplus::Graphics* graphics, const Gdiplus::Rect& box, float zoom);
    // The owner is going: the window closes, telling nobody. [gui]
    void Abandon();

    const CPFMLRichEdit& GetView() const { return m_view; }

    int OnCreate(LPCREATESTRUCT cs) override;

protected:
    // The owner's OnEditChange. [gui]
    void OnViewEdited() override;
    // The owner's OnEndEdit. [gui]
    void ReportEnd(const std::string& textAtFocus, const std::string& text, bool tab,
                   bool clickedOutside) override;

private:
    float OwnerZoom() const;

    CInstText* m_pOwner;
    CPFMLRichEdit m_view;
};
