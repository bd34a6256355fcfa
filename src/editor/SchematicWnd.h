// CSchematicWnd: the child window that shows a module. This is its
// front-panel road, the one the stand-alone program takes: the window
// paints the engine's shown module in run-time form over a black
// background into a back buffer that paints present, sends keys to the
// engine, hands the audio and MIDI devices to its engine when it gains the
// focus, tells its parent about focus changes (WM_NOTIFY, codes 4 and 3)
// and passes right presses to its parent. Mouse delivery to the panels and
// the editing machinery come with the schematic editor.
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>

#include "exe/SchematicWindow.h"
#include "platform/gdiplus/Image.h"

class CInstCustom;

class CSchematicWnd : public CSchematicWindowBase {
public:
    CSchematicWnd();
    // Under the engine mutex: the engine is released from the DirectSound
    // host when it drives it; the window stops being the active one.
    ~CSchematicWnd() override;

    // ----- CSchematicWindowBase
    void AttachSynth(CSynth* engine) override;
    void SetEditable(bool editable) override { m_bEditable = editable ? 1 : 0; }
    void PlaceComponentWindows() override;
    void RedrawAll() override;
    bool NeedsBackgroundErase() override;

    // ----- CSchematicViewBase
    bool IsAlternateLinkColour() const override { return false; }
    // Nothing is ever selected on the front panel: an empty rectangle.
    void GetSelectionRect(Gdiplus::Rect& rect, bool withLinks) override;
    // Renders the rectangle into the back buffer and copies it to the screen;
    // nothing without a back buffer image.
    void RepaintRect(const Gdiplus::Rect& rect) override;
    // The component's box (grown by a quarter square, and half a square more
    // in width), painted at once through a small bitmap; the back buffer is
    // not updated. Nothing while the window is busy.
    void RepaintComponent(CInstBase* component) override;
    // The area grown by an eighth of a square (at least a pixel), within the
    // component's body; nothing when that is empty or the window is busy.
    void RepaintComponentArea(CInstBase* component, const Gdiplus::Rect& area) override;
    // Renders again and shows the whole window at once, unless busy.
    void RepaintNow() override;
    void CaptureMouse() override;

    // ----- CWnd
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    UINT OnGetDlgCode() override;

    // Renders the scene: black, then the shown module in run-time form.
    void Render(Gdiplus::Graphics& graphics);
    // A front-panel component holds the mouse: paints wait.
    bool IsBusy() const;
    bool IsEditable() const { return m_bEditable != 0; }
    // Whether the back buffer holds an image.
    bool HasBackBufferImage() const { return m_backBuffer != nullptr; }

    // The engine the audio and MIDI devices were last handed to by a window
    // that gained the focus; null when none. [gui]
    static CSynth* GetDrivenEngine();

private:
    CInstCustom* ShownModule() const;
    // The component's box in client pixels.
    Gdiplus::Rect BodyRect(CInstBase* component) const;
    // Paints a client rectangle of the scene through a bitmap of its own.
    void PaintThrough(const Gdiplus::Rect& rect);
    void NotifyParent(int code);
    bool EnsureBackBuffer();

    CSynth* m_pSynth = nullptr;
    BYTE m_bEditable = 1;
    bool m_bForcedPaint = false;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<Gdiplus::Bitmap> m_backBuffer;
};

// The factory the program installs for the view. [gui]
std::unique_ptr<CSchematicWindowBase> MakeFrontPanelSchematicWnd();
