// CCodeEditWnd: the editor of a code component's text, in two roles: the
// in-place editor (a window over the component's code area, opened by a
// click) and the display editor (never a window; lays out and draws the
// text inside the component's box).
//
// The component reaches both through this interface. The program's editor
// window (CPFRichEdit, editor/tools/TextWindows.h) plugs in with SetCodeEditFactory;
// until one is installed every editor is a CHeadlessCodeEditWnd, which keeps the
// text, colours it with the colouring pass of the owner's language and
// draws it through the drawing layer. Everything here runs on the GUI
// thread.
#pragma once

#include <memory>
#include <vector>

#include "codegen/colouring/ColourRuns.h"
#include "codegen/colouring/ColourSpan.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"

class CInstCode;
class CSchematicViewBase;
namespace Gdiplus {
class Graphics;
}

class CCodeEditWnd {
public:
    explicit CCodeEditWnd(CInstCode* owner) : m_pOwner(owner) {}
    virtual ~CCodeEditWnd() = default;
    CCodeEditWnd(const CCodeEditWnd&) = delete;
    CCodeEditWnd& operator=(const CCodeEditWnd&) = delete;

    // The text of the code view. [gui]
    virtual CString GetText() const = 0;
    // Replaces the text and recomputes the colouring. [gui]
    virtual void SetText(const CString& text) = 0;
    // Recomputes the colour spans with the pass of the owner's mode. [gui]
    virtual void RefreshColouring() = 0;
    // Draws the text in "Courier New" into a pixel rectangle, when no window
    // is open. [gui]
    virtual void DrawContent(Gdiplus::Graphics* graphics, const Gdiplus::Rect& pixels, float zoom) = 0;
    // Creates the window as a child of the schematic window over the pixel
    // rectangle, shows it and gives it the focus; false when no window can
    // be made. [gui]
    virtual bool Open(CSchematicViewBase* parent, const Gdiplus::Rect& pixels) = 0;
    // Closes the window: the owner is told once (CInstCode::NotifyTextEdit)
    // with the text the window was opened with and its current text. [gui]
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0; // [gui]

    CInstCode* GetOwner() const { return m_pOwner; }

protected:
    CInstCode* const m_pOwner;
};

// The colour spans of a text in a code component mode: the assembler pass
// with the labels of the sizing pass (mode 0), the Code pass (2), the Events
// pass (3); none for plain text (1) and any other mode. The passes read the
// text lower-cased, since the languages' words are lower case; the offsets
// are those of the text as given. [gui]
CColourSpanList ColourCodeComponentText(const CString& text, int mode);

// The editor without a window system.
class CHeadlessCodeEditWnd : public CCodeEditWnd {
public:
    using CCodeEditWnd::CCodeEditWnd;

    CString GetText() const override { return m_text; }
    void SetText(const CString& text) override;
    void RefreshColouring() override;
    void DrawContent(Gdiplus::Graphics* graphics, const Gdiplus::Rect& pixels, float zoom) override;
    // There is no window to make: "opens" (so that a close tells the owner)
    // only where a schematic window exists.
    bool Open(CSchematicViewBase* parent, const Gdiplus::Rect& pixels) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }

    // Typing into the open editor: the text changes and the owner is told
    // (CInstCode::OnTextChanged), as the code view tells it. [gui]
    void Type(const CString& text);

    const CColourSpanList& GetSpans() const { return m_spans; }
    // The colour runs of each line (none: the text is drawn plain black).
    const std::vector<std::vector<SColourRun>>& GetRuns() const { return m_runs; }
    const Gdiplus::Rect& GetWindowRect() const { return m_rect; }

private:
    CString m_text;
    CString m_openedWith;
    CColourSpanList m_spans;
    std::vector<std::vector<SColourRun>> m_runs;
    Gdiplus::Rect m_rect;
    bool m_open = false;
};

// Makes the editors of a component: the program's window editor once
// installed, else a headless one.
using CodeEditFactory = std::unique_ptr<CCodeEditWnd> (*)(CInstCode* owner);
// Installs the creation hook; null goes back to the headless editor. [gui]
void SetCodeEditFactory(CodeEditFactory factory);
std::unique_ptr<CCodeEditWnd> CreateCodeEditWnd(CInstCode* owner); // [gui]
