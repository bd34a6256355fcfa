// The window system's value types as the program uses them: points, sizes
// and rectangles (with the class library's CPoint, CSize and CRect), the
// handles of windows, menus, cursors and accelerator tables, and the records
// that travel with messages.
//
// Handles are opaque numbers, never pointers to live objects: a handle that
// outlived its window is looked up and found missing, so handles can be kept
// and passed between threads safely.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/mfc/Types.h"

struct HWND__;
struct HMENU__;
struct HCURSOR__;
struct HACCEL__;
struct HINSTANCE__;
struct HBRUSH__;
struct HFONT__;
typedef HWND__* HWND;
typedef HMENU__* HMENU;
typedef HCURSOR__* HCURSOR;
typedef HACCEL__* HACCEL;
typedef HINSTANCE__* HINSTANCE;
typedef HBRUSH__* HBRUSH;
typedef HFONT__* HFONT;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;

// A colour as the window system stores it: red in the low byte.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
    return BYTE(c);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return BYTE(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return BYTE(c >> 16);
}

constexpr WORD LOWORD(DWORD_PTR v)
{
    return WORD(v & 0xFFFF);
}
constexpr WORD HIWORD(DWORD_PTR v)
{
    return WORD((v >> 16) & 0xFFFF);
}
constexpr DWORD MAKELONG(WORD lo, WORD hi)
{
    return DWORD(lo) | (DWORD(hi) << 16);
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi)
{
    return WPARAM(MAKELONG(lo, hi));
}
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi)
{
    return LPARAM(MAKELONG(lo, hi));
}
// Coordinates in a message's lParam are signed 16-bit values.
constexpr int GET_X_LPARAM(LPARAM lp)
{
    return int(SHORT(LOWORD(lp)));
}
constexpr int GET_Y_LPARAM(LPARAM lp)
{
    return int(SHORT(HIWORD(lp)));
}
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp)
{
    return SHORT(HIWORD(wp));
}
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp)
{
    return LOWORD(wp);
}

// Resource names given by number.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

struct POINT {
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} { }
    CSize(int x, int y) : SIZE{x, y} { }
    bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const CSize& o) const { return !(*this == o); }
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} { }
    CPoint(int x, int y) : POINT{x, y} { }
    CPoint(const POINT& p) : POINT(p) { }
    // A point packed into a message's lParam.
    explicit CPoint(LPARAM lp) : POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)} { }
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    CPoint operator+(const CPoint& o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const CPoint& o) const { return CPoint(x - o.x, y - o.y); }
    CPoint& operator+=(const CPoint& o)
    {
        Offset(o.x, o.y);
        return *this;
    }
    CPoint& operator-=(const CPoint& o)
    {
        Offset(-o.x, -o.y);
        return *this;
    }
};

// Rectangles are half-open: right and bottom lie just outside.
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} { }
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} { }
    CRect(const RECT& r) : RECT(r) { }
    CRect(const POINT& topLeft, const SIZE& size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy}
    { }

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Empty: no area (width or height not above 0).
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
    void SetRectEmpty() { *this = CRect(); }
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    void InflateRect(int dx, int dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    // The common part; empty (all zero) when there is none.
    BOOL IntersectRect(const RECT& a, const RECT& b)
    {
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
        *this = r.IsRectEmpty() ? CRect() : r;
        return !IsRectEmpty();
    }
    // The smallest rectangle holding both; an empty one counts for nothing.
    BOOL UnionRect(const RECT& a, const RECT& b)
    {
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty())
            *this = rb.IsRectEmpty() ? CRect() : rb;
        else if (rb.IsRectEmpty())
            *this = ra;
        else
            *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
        return !IsRectEmpty();
    }
    CRect& operator|=(const RECT& r)
    {
        UnionRect(*this, r);
        return *this;
    }
    CRect& operator&=(const RECT& r)
    {
        IntersectRect(*this, r);
        return *this;
    }
    CRect operator&(const RECT& r) const
    {
        CRect result;
        result.IntersectRect(*this, r);
        return result;
    }
    CRect operator|(const RECT& r) const
    {
        CRect result;
        result.UnionRect(*this, r);
        return result;
    }
    bool operator==(const RECT& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const RECT& r) const { return !(*this == r); }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// One message as the loop hands it to the pre-translation chain.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCT* LPCREATESTRUCT;

// The head of every WM_NOTIFY record.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

// One row of an accelerator table.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

typedef void (*TIMERPROC)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);
