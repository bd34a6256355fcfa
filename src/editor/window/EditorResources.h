// The schematic editor's own resources, tables in code that the edit mode
// registers with the window layer: the context menu of the schematic
// window, its command ids, and the cursors the window names by id.
#pragma once

#include "platform/window/WinTypes.h"

// The schematic window's context menu and its sub-menus.
inline constexpr UINT kSchematicContextMenuId = 172;
enum SchematicContextSubMenu : int {
    kEmptySpaceMenu = 0,
    kComponentMenu = 1,
    kModuleMenu = 2,
    kSeveralMenu = 3,
    kLinkMenu = 4,
    kWirelessItemMenu = 5,
};

// Sub-menus 0 to 3: the selection's operations share the action panel's
// command ids.
inline constexpr UINT kCmdDelete = 32781;
inline constexpr UINT kCmdMoveIntoModule = 32797;
inline constexpr UINT kCmdMakeModule = 32802;
inline constexpr UINT kCmdUpToParent = 32850;
inline constexpr UINT kCmdResetZoom = 32851;
// Sub-menu 4: the link under the pointer.
inline constexpr UINT kCmdDeleteLink = 32843;
inline constexpr UINT kCmdRemoveBendPoint = 32844;
inline constexpr UINT kCmdStraightenLink = 32845;
inline constexpr UINT kCmdAddBendPoint = 32846;
// Sub-menu 5: the order of an edit panel's wireless item.
inline constexpr UINT kCmdWirelessLast = 32880;
inline constexpr UINT kCmdWirelessFirst = 32881;
inline constexpr UINT kCmdWirelessLater = 32882;
inline constexpr UINT kCmdWirelessEarlier = 32883;

// The cursor ids of the schematic window beyond the components' own (104,
// 169, CInstRef).
enum SchematicCursor : int {
    kCursorOverToolbox = 105,
    kCursorPanelEdgeX = 142,
    kCursorPanelEdgeY = 143,
    kCursorPanButton = 155,
    kCursorPanSpace = 156,
    kCursorDragging = 157,
    kCursorComponent = 158,
    kCursorOnBendPoint = 160,
    kCursorPanelItem = 160, // the same picture over an edit panel's item
    kCursorLinkFree = 163,
    kCursorLinkTarget = 164,
    kCursorLinkRefused = 165,
    kCursorNoDrop = 167,
    kCursorMove = 171,
    kCursorOnLink = 172,
    kCursorPanelLabel = 173,
    kCursorStraighten = 174,
    kCursorPropertiesButton = 175,
};

// Registers the context menu and names the cursors (each a cursor of the
// platform's set). [gui]
void RegisterEditorResources();
