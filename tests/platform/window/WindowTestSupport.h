#pragma once
// Windows that write what reaches them into a shared log, for the window
// layer's suites (off-screen under the test driver, and on Xvfb).
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/Numbers.h"
#include "platform/window/Ui.h"
#include "platform/window/Wnd.h"
#include "platform/window/display/TestDriver.h"

namespace pf_test {

using Log = std::vector<std::string>;

// Logs mouse, key, focus, capture, timer, paint and destruction messages as
// short texts: "DOWN 10,20 1" (client point, MK_ flags), "DBLCLK ...",
// "KEYDOWN 41 1e0001" (virtual key, lParam), "SETFOCUS B" (the other
// window's name, "-" for none) ...
class ProbeWnd : public CWnd {
public:
    ProbeWnd(std::string name, Log& log) : m_name(std::move(name)), m_log(log) { }

    // A child window at rect of parent; registered with or without
    // double-clicks.
    BOOL CreateChild(CWnd* parent, const CRect& rect, bool doubleClicks = true, UINT id = 1)
    {
        return Create(ClassFor(doubleClicks), m_name.c_str(), WS_CHILD | WS_VISIBLE, rect, parent, id);
    }
    // A top-level window at a screen rectangle.
    BOOL CreateTop(const CRect& rect, DWORD style = WS_POPUP | WS_VISIBLE, DWORD exStyle = 0)
    {
        return CreateEx(exStyle, ClassFor(true), m_name.c_str(), style, rect, nullptr, 0);
    }

    const std::string& Name() const { return m_name; }
    int paints = 0;
    CRect lastPaint;
    HCURSOR cursorToSet = nullptr;         // set in OnSetCursor when given
    std::function<void(UINT_PTR)> onTimer; // instead of logging
    std::function<void(CPaintDC&)> onPaint;
    std::function<void(UINT, CPoint)> onLButtonDown;
    std::function<void(UINT, CPoint)> onRButtonDown;
    std::function<void(UINT)> onKeyDown;

    void OnLButtonDown(UINT flags, CPoint p) override
    {
        Mouse("DOWN", flags, p);
        if (onLButtonDown)
            onLButtonDown(flags, p);
    }
    void OnLButtonUp(UINT flags, CPoint p) override { Mouse("UP", flags, p); }
    void OnLButtonDblClk(UINT flags, CPoint p) override { Mouse("DBLCLK", flags, p); }
    void OnRButtonDown(UINT flags, CPoint p) override
    {
        Mouse("RDOWN", flags, p);
        if (onRButtonDown)
            onRButtonDown(flags, p);
    }
    void OnRButtonUp(UINT flags, CPoint p) override { Mouse("RUP", flags, p); }
    void OnMouseMove(UINT flags, CPoint p) override { Mouse("MOVE", flags, p); }
    void OnMouseLeave() override { Add("LEAVE"); }
    BOOL OnMouseWheel(UINT flags, short delta, CPoint p) override
    {
        Add(pf::FormatC("WHEEL %d %d,%d %u", delta, int(p.x), int(p.y), flags));
        return TRUE;
    }
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) override
    {
        if (cursorToSet) {
            ::SetCursor(cursorToSet);
            return TRUE;
        }
        return CWnd::OnSetCursor(wnd, hit, message);
    }
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override
    {
        Key("KEYDOWN", vk, repeat, flags);
        if (onKeyDown)
            onKeyDown(vk);
    }
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override { Key("KEYUP", vk, repeat, flags); }
    void OnChar(UINT ch, UINT, UINT) override { Add(pf::FormatC("CHAR %u", ch)); }
    void OnSetFocus(CWnd* old) override { Add("SETFOCUS " + NameOf(old)); }
    void OnKillFocus(CWnd* next) override { Add("KILLFOCUS " + NameOf(next)); }
    void OnCaptureChanged(CWnd* next) override { Add("CAPTURECHANGED " + NameOf(next)); }
    void OnTimer(UINT_PTR id) override
    {
        if (onTimer)
            onTimer(id);
        else
            Add(pf::FormatC("TIMER %u", unsigned(id)));
    }
    void OnPaint(CPaintDC& dc) override
    {
        ++paints;
        lastPaint = dc.m_rcPaint;
        if (onPaint)
            onPaint(dc);
    }
    void OnDestroy() override { Add("DESTROY"); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        Add(pf::FormatC("COMMAND %u %u", unsigned(LOWORD(wParam)), unsigned(HIWORD(wParam))));
        return CWnd::OnCommand(wParam, lParam);
    }

    static std::string NameOf(CWnd* wnd)
    {
        auto* probe = dynamic_cast<ProbeWnd*>(wnd);
        return probe ? probe->m_name : (wnd ? "?" : "-");
    }

private:
    static LPCTSTR ClassFor(bool doubleClicks)
    {
        return AfxRegisterWndClass(doubleClicks ? CS_DBLCLKS : 0, LoadCursor(nullptr, IDC_ARROW),
            CreateSolidBrush(RGB(255, 255, 255)));
    }
    void Add(const std::string& text) { m_log.push_back(m_name + ":" + text); }
    void Mouse(const char* what, UINT flags, CPoint p)
    {
        Add(pf::FormatC("%s %d,%d %u", what, int(p.x), int(p.y), flags));
    }
    void Key(const char* what, UINT vk, UINT repeat, UINT flags)
    {
        Add(pf::FormatC("%s %02X %u %04X", what, vk, repeat, flags));
    }

    std::string m_name;
    Log& m_log;
};

// A key pressed and released while a modifier key is held.
inline void Chord(pf::ui::test::Driver& driver, UINT modifier, UINT vk)
{
    driver.KeyDown(pf::ui::test::KeycodeOf(modifier));
    driver.Key(pf::ui::test::KeycodeOf(vk));
    driver.KeyUp(pf::ui::test::KeycodeOf(modifier));
}

// The entries of a log whose message (after "name:") starts with one of the
// prefixes, in order.
inline Log Only(const Log& log, std::initializer_list<const char*> prefixes)
{
    Log kept;
    for (const std::string& entry : log) {
        const std::string message = entry.substr(entry.find(':') + 1);
        for (const char* prefix : prefixes)
            if (message.rfind(prefix, 0) == 0) {
                kept.push_back(entry);
                break;
            }
    }
    return kept;
}

} // namespace pf_test
