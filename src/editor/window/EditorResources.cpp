/*
 * Builds the schematic window's context menu as a flat list of rows and a table pairing cursor ids
 * with names, then hands both to the window layer. The tables hold no state, so
 * RegisterEditorResources has to run before the menu or a cursor is asked for by id.
 */
#include "editor/window/EditorResources.h"

#include <vector>

#include "platform/window/controls/Menu.h"
#include "platform/window/Ui.h"

namespace {

using Row = pf::ui::MenuResourceRow;

// Each sub-menu of the selection offers what its action panel offers.
std::vector<Row> ContextMenuRows()
{
    // The first number is a row's depth: a popup at 0 takes the rows at 1 that follow it. The
    // popups stand in the order of SchematicContextSubMenu, so moving one means renumbering that
    // enum. kCmdDelete and kCmdMakeModule recur, so a command id alone doesn't tell which sub-menu
    // it came from.
    return {
        {0, MF_POPUP, 0, "Empty Space"},
        {1, MF_STRING, kCmdUpToParent, "Up to Parent"},
        {1, MF_STRING, kCmdResetZoom, "Reset Zoom"},
        {0, MF_POPUP, 0, "Component"},
        {1, MF_STRING, kCmdDelete, "Delete"},
        {1, MF_STRING, kCmdMakeModule, "Make Module"},
        {0, MF_POPUP, 0, "Module"},
        {1, MF_STRING, kCmdMoveIntoModule, "Move Into Module"},
        {1, MF_STRING, kCmdDelete, "Delete"},
        {1, MF_STRING, kCmdMakeModule, "Make Module"},
        {0, MF_POPUP, 0, "Several"},
        {1, MF_STRING, kCmdDelete, "Delete"},
        {1, MF_STRING, kCmdMakeModule, "Make Module"},
        {0, MF_POPUP, 0, "Link"},
        {1, MF_STRING, kCmdDeleteLink, "Delete Link"},
        {1, MF_STRING, kCmdAddBendPoint, "Add Bend Point"},
        {1, MF_STRING, kCmdRemoveBendPoint, "Remove Bend Point"},
        {1, MF_STRING, kCmdStraightenLink, "Straighten Link"},
        {0, MF_POPUP, 0, "Wireless Item"},
        {1, MF_STRING, kCmdWirelessFirst, "First"},
        {1, MF_STRING, kCmdWirelessEarlier, "Earlier"},
        {1, MF_STRING, kCmdWirelessLater, "Later"},
        {1, MF_STRING, kCmdWirelessLast, "Last"},
    };
}

struct CursorName {
    int id;
    const char* name;
};

// kCursorPanelItem has no row of its own: it shares the value 160 with kCursorOnBendPoint, so
// changing that row changes both pictures.
constexpr CursorName kCursorNames[] = {
    {kCursorOverToolbox, "copy"},
    {kCursorPanelEdgeX, "ew-resize"},
    {kCursorPanelEdgeY, "ns-resize"},
    {kCursorPanButton, "grabbing"},
    {kCursorPanSpace, "grab"},
    {kCursorDragging, "grabbing"},
    {kCursorComponent, "grab"},
    {kCursorOnBendPoint, "move"},
    {kCursorLinkFree, "crosshair"},
    {kCursorLinkTarget, "alias"},
    {kCursorLinkRefused, "not-allowed"},
    {kCursorNoDrop, "no-drop"},
    {kCursorMove, "move"},
    {kCursorOnLink, "pointer"},
    {kCursorPanelLabel, "pointer"},
    {kCursorStraighten, "crosshair"},
    {kCursorPropertiesButton, "pointer"},
};

} // namespace

void RegisterEditorResources()
{
    pf::ui::RegisterMenuResource(kSchematicContextMenuId, ContextMenuRows());
    for (const CursorName& cursor : kCursorNames)
        pf::ui::RegisterCursorResource(UINT(cursor.id), cursor.name);
}
