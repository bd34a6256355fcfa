// CPFRichEdit: the code components' editor on the text-editor kit, the
// program's implementation of CCodeEditWnd (installed at start-up with
// SetCodeEditFactory(MakeCodeEditWindow)).
//
// Each editor holds a text view whose lines draw in the colour runs of the
// text (ColourCodeComponentText turned into runs by BuildColourRuns, the
// builder the headless editor shares): mode 0 (assembler), 2 ("Code") and
// 3 ("Events") coloured, every other mode in the view's plain colours; a
// character no span covers is black. The runs are recomputed on SetText
// and RefreshColouring, that is after every edit.
//
// Without a window the editor draws its text into the component's box
// (DrawContent). Opened, it is a window over the box, a child of the
// schematic window, that keeps the mouse and the focus until the edit ends
// (TextEditHost: Tab, Escape, a press outside, the focus going elsewhere).
// Every edit operation of the view, Copy included, goes to the owner
// (CInstCode::OnTextChanged); the end goes to it once per opening
// (CInstCode::NotifyTextEdit with the text at focus and the text now).
// An editor deleted while open (its owner going) closes without a word.
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/code/CodeEditWnd.h"
#include "platform/textedit/TextEditHost.h"
#include "platform/textedit/TextView.h"

// The text view of a code editor: each line drawn in its colour runs, a
// line without runs in the view's plain colours.
class CCodeTextView : public pf::textedit::TextView {
    DECLARE_DYNAMIC(CCodeTextView)
public:
    // The runs of each line (BuildColourRuns); none: every line plain. [gui]
    void SetRuns(std::vector<std::vector<SColourRun>> runs);
    const std::vector<std::vector<SColourRun>>& GetRuns() const { return m_runs; }

    void DrawLineText(pf::textedit::TextLinePainter& painter) override;

private:
    std::vector<std::vector<SColourRun>> m_runs;
};

class CPFRichEdit : public CCodeEditWnd {
public:
    explicit CPFRichEdit(CInstCode* owner);
    ~CPFRichEdit() override;

    // The text as the view holds it, every line break as it came. [gui]
    CString GetText() const override;
    // Replaces the text (emptying the view's undo history) and colours it.
    void SetText(const CString& text) override;
    void RefreshColouring() override;
    // The lines from the view's top line in "Courier New" 2 x zoom + 0.5
    // pixels high, over white; nothing while the window is open. [gui]
    void DrawContent(Gdiplus::Graphics* graphics, const Gdiplus::Rect& pixels, float zoom) override;
    // Creates the window over pixels (the font from the zoom of the owner's
    // module), shows it and gives it the focus; false without a window of
    // the layer to be its parent. [gui]
    bool Open(CSchematicViewBase* parent, const Gdiplus::Rect& pixels) override;
    // Ends the edit as a loss of the focus does. [gui]
    void Close() override;
    bool IsOpen() const override;

    // The colour runs of each line; none: every line plain. [gui]
    const std::vector<std::vector<SColourRun>>& GetRuns() const { return m_view.GetRuns(); }
    CCodeTextView& GetView() { return m_view; }
    // The editing window (no handle while closed). [gui]
    CWnd& GetWindow() { return m_host; }

private:
    // The editing window over the view: edits and the end go to the owner.
    class Host : public pf::textedit::TextEditHost {
    public:
        explicit Host(CPFRichEdit& editor) : TextEditHost(editor.m_view), m_editor(editor) { }
        ~Host() override { CloseSilently(); }

    protected:
        void OnViewEdited() override;
        void ReportEnd(
            const std::string& textAtFocus, const std::string& text, bool tab, bool clickedOutside) override;

    private:
        CPFRichEdit& m_editor;
    };

    CCodeTextView m_view;
    Host m_host{*this};
};

// The factory the program installs. [gui]
std::unique_ptr<CCodeEditWnd> MakeCodeEditWindow(CInstCode* owner);
