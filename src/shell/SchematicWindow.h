// What the stand-alone program's view asks of the schematic window it
// embeds (the editor's CSchematicWnd), so that the shell reaches the window
// without including the editor: the program installs the factory at
// start-up.
//
// The window is a child of the view (control id 1). It tells its parent
// about focus changes with WM_NOTIFY, wParam 1 and a SchematicNotify record:
// code 4 when it gains the focus, 3 when it loses it.
#pragma once

#include <memory>

#include "core/graph/SchematicViewBase.h"
#include "platform/window/Wnd.h"

class CSynth;

// The record of the window's notifications.
struct SchematicNotify {
    NMHDR header;
    int code;
};
inline constexpr UINT kSchematicWindowId = 1;
// Codes 0 and 1: before and after an edit is executed, undone or redone.
inline constexpr int kNotifyBeforeEdit = 0;
inline constexpr int kNotifyAfterEdit = 1;
inline constexpr int kNotifyLostFocus = 3;
inline constexpr int kNotifyGainedFocus = 4;

class CSchematicWindowBase : public CWnd, public CSchematicViewBase {
public:
    // Attaches the engine whose shown module the window paints, and makes
    // the window the engine's. [gui]
    virtual void AttachSynth(CSynth* engine) = 0;
    // The editing flag: while clear, the window offers no panning and no
    // editing. [gui]
    virtual void SetEditable(bool editable) = 0;
    // Lets the shown module's components place their child windows. [gui]
    virtual void PlaceComponentWindows() = 0;
    // Renders the whole scene into the back buffer; nothing at a client size
    // of zero. The screen shows it at the window's next paint. [gui]
    void RedrawAll() override = 0;
    // Whether the view behind the window should clear its background. [gui]
    virtual bool NeedsBackgroundErase() = 0;
    // The client rectangle, as the graph asks for it.
    void GetClientRect(Gdiplus::Rect& rect) override
    {
        RECT client;
        CWnd::GetClientRect(&client);
        rect = Gdiplus::Rect(0, 0, client.right, client.bottom);
    }
    bool IsWindowVisible() const override { return CWnd::IsWindowVisible() != FALSE; }
    using CWnd::GetClientRect;
};

// Makes the window object (not yet created as a window). [gui]
using SchematicWindowFactory = std::unique_ptr<CSchematicWindowBase> (*)();
void InstallSchematicWindowFactory(SchematicWindowFactory factory);
// The installed factory's window; null when none is installed. [gui]
std::unique_ptr<CSchematicWindowBase> MakeSchematicWindow();
