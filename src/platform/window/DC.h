// Drawing contexts on a window: each window keeps a retained surface of its
// client area (premultiplied ARGB), and a context is a Gdiplus::Graphics on
// that surface. What is drawn reaches the screen when the context closes
// (the screen only ever copies the retained surfaces).
//
// - CPaintDC: the context a paint hands to OnPaint, clipped to the update
//   rectangle, which the paint has already validated.
// - CClientDC: drawing outside a paint, straight onto the window; the whole
//   client area, or the given rectangle of it, is shown when it closes.
// - CDC: the part both share (erase handlers receive one).
#pragma once

#include <memory>

#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/window/WinTypes.h"

class CWnd;

class CDC {
public:
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // The drawing surface; drawing without a window (a zero-sized client
    // area) does nothing. [gui]
    Gdiplus::Graphics& GetGraphics() { return *m_graphics; }
    // The part of the client area this context may change. [gui]
    const CRect& GetClipRect() const { return m_clip; }
    CWnd* GetWindow() const { return m_pWnd; }
    // The colours a control draws its text with (a control's CtlColor sets
    // them before it paints).
    COLORREF SetTextColor(COLORREF colour);
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF GetBkColor() const { return m_bkColour; }

protected:
    // A context on the window's surface clipped to `clip` (client
    // coordinates). [gui]
    CDC(CWnd* wnd, const CRect& clip);
    // Shows what was drawn, unless the window went away meanwhile.
    void PresentIfAlive();

    CWnd* m_pWnd;
    HWND m_hwnd;
    CRect m_clip;
    // Shared with the window, which may be destroyed while this is open.
    std::shared_ptr<Gdiplus::Bitmap> m_surface;
    std::unique_ptr<Gdiplus::Graphics> m_graphics;
    COLORREF m_textColour = 0x000000;
    COLORREF m_bkColour = 0xFFFFFF;
};

class CPaintDC : public CDC {
public:
    // Made by the layer for one paint: rcPaint is the update rectangle. [gui]
    CPaintDC(CWnd* wnd, const CRect& rcPaint);
    ~CPaintDC() override;

    CRect m_rcPaint;
};

class CClientDC : public CDC {
public:
    // The whole client area, or the given part of it. [gui]
    explicit CClientDC(CWnd* wnd);
    CClientDC(CWnd* wnd, const CRect& area);
    ~CClientDC() override;
};

// A font as windows and edit controls take it (WM_SETFONT). [gui]
class CFont {
public:
    CFont() = default;
    // height in pixels (a negative height is taken by its size); weight 700
    // and above is bold. The face is looked up as the drawing layer does.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
        BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
        BYTE pitchAndFamily, LPCSTR faceName);
    // The same from the few values the program sets.
    BOOL CreateSimpleFont(int height, int weight, bool italic, LPCSTR faceName);
    BOOL DeleteObject();
    HFONT GetSafeHandle() const
    {
        return m_font ? reinterpret_cast<HFONT>(const_cast<CFont*>(this)) : nullptr;
    }
    static CFont* FromHandle(HFONT font) { return reinterpret_cast<CFont*>(font); }

    // The drawing layer's font; null before CreateFont.
    const Gdiplus::Font* GetGdiplusFont() const { return m_font.get(); }
    int GetHeight() const { return m_height; }

private:
    std::unique_ptr<Gdiplus::Font> m_font;
    int m_height = 0;
};

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DEFAULT_PITCH = 0;
