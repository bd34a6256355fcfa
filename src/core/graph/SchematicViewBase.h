// CSchematicViewBase: what the component graph asks of the schematic window
// (`CSchematicWnd` of the editor derives from it). The engine root answers
// the window that shows its graph (CSynthBase::GetSchematicView).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CInstBase;

// The notice of a finished text edit in a component's in-place editor (id
// 101 from the text components, 100 from the value boxes; code 1): the
// texts before and after, for the window's undo and redo, which give the
// text to restore back to the component's OnEditDone.
struct CValueChangeNotify {
    static constexpr UINT kId = 101;
    static constexpr UINT kValueBoxId = 100;
    const void* hwndFrom = nullptr; // the editor window
    UINT idFrom = kId;
    UINT code = 1;
    CString oldText;
    CString newText;
    CInstBase* component = nullptr;
    bool flagA = false;
    bool flagB = false;
};

class CSchematicViewBase {
public:
    virtual ~CSchematicViewBase() = default;

    // The window's alternate-link-colour option: while it is set links are
    // drawn opaque, white links in ARGB 0x80C0C0C0 and light-yellow links
    // (255, 255, 128) in 0x80E6E65A. [gui]
    virtual bool IsAlternateLinkColour() const = 0;

    // The pixel rectangle around the selected components, and around their
    // links too when asked, rounded to whole pixels. [gui]
    virtual void GetSelectionRect(Gdiplus::Rect& rect, bool withLinks) = 0;

    // The window's client rectangle in pixels. [gui]
    virtual void GetClientRect(Gdiplus::Rect& rect) = 0;

    // Repaints a client rectangle into the back buffer and copies it to the
    // screen at once. [gui]
    virtual void RepaintRect(const Gdiplus::Rect& rect) = 0;

    // ----- What the engine root asks of the window that shows its graph.
    // The defaults fit a window without the feature.
    // Repaints a component's box at once, unless the window is busy (a drag,
    // an edit). [gui]
    virtual void RepaintComponent(CInstBase* /*component*/) {}
    // Repaints a client rectangle on behalf of a component (null when none),
    // unless the window is busy. [gui]
    virtual void RepaintComponentArea(CInstBase* /*component*/, const Gdiplus::Rect& area)
    {
        RepaintRect(area);
    }
    // Repaints the whole window at once, unless it is busy. [gui]
    virtual void RepaintNow() {}
    // Renders the whole window anew (a front-panel component's value changed
    // where no paint of its own shows it); by default the whole-window
    // repaint the engine asks for. [gui]
    virtual void RedrawAll() { RepaintNow(); }
    // The receiver of the choice in a component's popup menu: the window's
    // next menu command from kPopupMenuFirstId up reaches it with the item
    // index (the command id less kPopupMenuFirstId), and the window forgets
    // it then. A window without popup menus drops it. [gui]
    using PopupMenuHandler = std::function<void(int index)>;
    static constexpr UINT kPopupMenuFirstId = 64000;
    virtual void SetPopupMenuHandler(PopupMenuHandler /*handler*/) {}
    // Repaints the strips of a component's connectors at once (with
    // withLinks, its links' first stretch too), unless the window is busy.
    // [gui]
    virtual void RepaintComponentEdges(CInstBase* /*component*/, bool /*withLinks*/) {}
    // Whether the window is shown; a hidden window is not repainted. [gui]
    virtual bool IsWindowVisible() const { return true; }
    // Repaints the navigator strip: all of it when immediate, else only its
    // current entry while that is in view. [gui]
    virtual void RefreshNavigator(bool /*immediate*/) {}
    // Captures the mouse for the window. [gui]
    virtual void CaptureMouse() {}
    // Gives the window's mouse capture back, when the window holds it. [gui]
    virtual void ReleaseMouse() {}
    // A component's in-place editor closed: the window records the edit. [gui]
    virtual void NotifyValueChange(const CValueChangeNotify& /*notice*/) {}
    // A component is being destroyed: the window forgets every pointer it
    // keeps to it. [gui]
    virtual void OnComponentDestroyed(CInstBase* /*component*/) {}

    // ----- Changes a component asks for as one user action (a chosen file,
    // a chosen colour). The flag is carried along for the window's records.
    // These bodies apply the change through the component's OnEditDone
    // without recording it; a window with undo records it there.
    // Text: OnEditDone with a one-entry array holding the new text. [gui]
    virtual void DoStringChange(CInstBase* component, const CString& oldText, const CString& newText,
                                BYTE flag);
    // Colour (32-bit values as the component hands them): OnEditDone with
    // the new colour's address. [gui]
    virtual void DoColourChange(CInstBase* component, uint32_t oldColour, uint32_t newColour, BYTE flag);
};
