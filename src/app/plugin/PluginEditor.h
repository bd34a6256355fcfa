// CPluginEditor: an exported plug-in's front panel inside its host's window.
// The panel is the stand-alone program's: the schematic window in its
// front-panel mode, in a top-level window of the plug-in's own window layer,
// which runs off-screen. The host's window is reached through Xlib on a
// display connection of the editor's own: an X child window of the host's
// window shows the panel's picture, and what the pointer and the keyboard
// do there go back to the layer as the display's own input would (a press
// on the panel gives it the keyboard).
//
// Threads: everything runs on the host's GUI thread (the thread the
// run time started on), as the host's editor calls do.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vst/VstAbi.h"

class CPluginDocument;
class CSchematicWindowBase;
class CWnd;
struct _XDisplay;

class CPluginEditor {
public:
    explicit CPluginEditor(CPluginDocument& doc);
    ~CPluginEditor();
    CPluginEditor(const CPluginEditor&) = delete;
    CPluginEditor& operator=(const CPluginEditor&) = delete;

    // Whether the schematic's top module has a front panel. [gui]
    static bool HasPanel(CPluginDocument& doc);

    // The panel's size in pixels, at the schematic's zoom: the record the
    // host reads, kept by the editor. [gui]
    pf::vst::VstEditorRect* Rect();
    // Shows the panel in an X child window of `parent` (an X window id);
    // a panel already open moves there. False when the display cannot be
    // opened. [gui]
    bool Open(unsigned long parent);
    // Handles the pointer's and the keys' events, runs the layer's waiting
    // work and shows what the panel drew since. [gui]
    void Idle();
    // The child window and the panel's window go. [gui]
    void Close();
    bool IsOpen() const { return m_display != nullptr; }

private:
    bool MakePanelWindow();
    void DestroyPanelWindow();
    void HandleEvents();
    // Copies the panel's picture into the child window when it changed or
    // the server lost it.
    void Show();

    CPluginDocument& m_doc;
    pf::vst::VstEditorRect m_rect{};
    std::unique_ptr<CWnd> m_holder;
    std::unique_ptr<CSchematicWindowBase> m_panel;
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    bool m_exposed = false;
    // The picture the child window shows, 0xAARRGGBB per pixel.
    std::vector<uint32_t> m_shown;
};
