// The stand-alone program's resources as tables in code: the frame's menu
// (128), the right-click menu (131), the accelerator table (128) and the
// About box (dialog 100), registered with the window layer by
// RegisterShellResources, and the command ids they use.
#pragma once

#include <vector>

#include "platform/window/controls/Menu.h"
#include "platform/window/WinTypes.h"

namespace pf::shell {

// Resource ids.
inline constexpr UINT kMainMenuId = 128;
inline constexpr UINT kContextMenuId = 131;
inline constexpr UINT kAcceleratorId = 128;
inline constexpr UINT kAboutDialogId = 100;
inline constexpr int kAboutEditId = 1002;

// Commands.
inline constexpr UINT kZoom200 = 32793;
inline constexpr UINT kZoom150 = 32792;
inline constexpr UINT kZoom125 = 32791;
inline constexpr UINT kZoom100 = 32780;
inline constexpr UINT kZoom75 = 32781;
inline constexpr UINT kZoom50 = 32782;
inline constexpr UINT kZoom25 = 32783;
inline constexpr UINT kFitScreen = 32788;
inline constexpr UINT kFullScreen = 32784;
inline constexpr UINT kCentre = 32787;
inline constexpr UINT kAbout = 57664;
inline constexpr UINT kExit = 57665;
// The front-panel run goes on in the edit mode (never in a program that
// runs its own package).
inline constexpr UINT kEditSchematic = 32900;
inline constexpr UINT kEditUndo = 57643;
inline constexpr UINT kEditRedo = 57644;
inline constexpr UINT kMidiInPlaceholder = 32777;
inline constexpr UINT kAudioPlaceholder = 32778;
inline constexpr UINT kMidiOutPlaceholder = 32779;

// One zoom command: its id, its level (CMainFrame::m_zoomLevel) and factor.
struct ZoomRow {
    UINT id;
    const char* text;
    short level;
    float factor;
};
// In menu order.
inline constexpr ZoomRow kZoomRows[] = {
    {kZoom200, "200%", 7, 2.0f}, {kZoom150, "150%", 6, 1.5f}, {kZoom125, "125%", 5, 1.25f},
    {kZoom100, "100%", 1, 1.0f}, {kZoom75, "75%", 2, 0.75f},  {kZoom50, "50%", 3, 0.5f},
    {kZoom25, "25%", 4, 0.25f},
};

// The rows of the three resources.
std::vector<pf::ui::MenuResourceRow> MainMenuRows();
std::vector<pf::ui::MenuResourceRow> ContextMenuRows();
std::vector<ACCEL> AcceleratorRows();

// Registers the menus, the accelerator table and the About box. [gui]
void RegisterShellResources();

} // namespace pf::shell
