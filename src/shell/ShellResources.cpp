/*
 * Builds the menus and the accelerator table as flat rows and registers them, with the About box,
 * under the ids from the header. A menu's tree comes from row order and depth alone: a depth 0
 * MF_POPUP row opens a popup, and the depth 1 rows after it are its items. The functions therefore
 * append strictly in display order, and moving a row can move it into another popup. The shared
 * zoom items come from one helper, so the main menu and both context popups stay alike.
 */
#include "shell/ShellResources.h"

#include "platform/window/input/Accelerators.h"
#include "platform/window/dialogs/Dialog.h"

namespace pf::shell {

namespace {

using Row = pf::ui::MenuResourceRow;

// Appends the zoom commands in kZoomRows order, 200% down to 25%, to whichever popup was opened
// last in `rows`. A row added to kZoomRows shows up in all three zoom lists.
void AddZoomItems(std::vector<Row>& rows, int depth)
{
    for (const ZoomRow& zoom : kZoomRows)
        rows.push_back({depth, MF_STRING, zoom.id, zoom.text});
}

} // namespace

std::vector<Row> MainMenuRows()
{
    // The list ends with the empty Zoom popup on purpose, so that the rows appended next become
    // its items.
    std::vector<Row> rows = {
        {0, MF_POPUP, 0, "MIDI &In"},   {1, MF_STRING, kMidiInPlaceholder, "Dummy"},
        {0, MF_POPUP, 0, "MIDI &Out"},  {1, MF_STRING, kMidiOutPlaceholder, "Dummy"},
        {0, MF_POPUP, 0, "&Audio"},     {1, MF_STRING, kAudioPlaceholder, "Dummy"},
        {0, MF_POPUP, 0, "Zoom"},
    };
    AddZoomItems(rows, 1);
    // Still depth 1, so the separator and Full Screen close the Zoom popup. The key after the tab
    // is label text; the binding itself stands in AcceleratorRows and has to be changed with it.
    rows.push_back({1, MF_SEPARATOR, 0, nullptr});
    rows.push_back({1, MF_STRING, kFullScreen, "Full Screen\tF11"});
    rows.push_back({0, MF_POPUP, 0, "&Edit"});
    rows.push_back({1, MF_STRING, kEditSchematic, "Edit &Schematic\tCtrl+E"});
    rows.push_back({0, MF_POPUP, 0, "&Help"});
    rows.push_back({1, MF_STRING, kAbout, "&About..."});
    return rows;
}

// Two popups in one resource, "Full" and then "Std". Both send kFullScreen, labelled as closing
// full screen in the first and as entering it in the second.
std::vector<Row> ContextMenuRows()
{
    std::vector<Row> rows = {{0, MF_POPUP, 0, "Full"}};
    AddZoomItems(rows, 1);
    // The last row opens "Std", so this tail has to go in before the second AddZoomItems call;
    // otherwise those seven items would land in "Full".
    const std::vector<Row> fullTail = {
        {1, MF_STRING, kFitScreen, "Fit Screen"},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, kFullScreen, "Close Full Screen\tF11"},
        {1, MF_STRING, kCentre, "Centre"},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, kEditSchematic, "Edit Schematic\tCtrl+E"},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, kAbout, "&About..."},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, kExit, "E&xit"},
        {0, MF_POPUP, 0, "Std"},
    };
    rows.insert(rows.end(), fullTail.begin(), fullTail.end());
    AddZoomItems(rows, 1);
    const std::vector<Row> stdTail = {
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, kFullScreen, "Full Screen\tF11"},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, kEditSchematic, "Edit Schematic\tCtrl+E"},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, kAbout, "&About..."},
        {1, MF_SEPARATOR, 0, nullptr},
        {1, MF_STRING, kExit, "E&xit"},
    };
    rows.insert(rows.end(), stdTail.begin(), stdTail.end());
    return rows;
}

std::vector<ACCEL> AcceleratorRows()
{
    // The edit keys stay bound, as in every program of this kind; the edit
    // mode handles undo, redo and save, the front panel none of them. New,
    // open and print are left out: the front panel's document cannot load a
    // second schematic into its engine, and the command line's FILE takes
    // the place of opening one (the edit mode adds New and Open to its own
    // table).
    constexpr BYTE kKey = FVIRTKEY;
    // Letters are given as capitals because a letter's virtual-key code is its uppercase
    // character. 57643 below is kEditUndo's value.
    constexpr WORD kVkF6 = 0x75;
    return {
        {kKey | FCONTROL, 'F', kFitScreen},   {kKey, VK_F11, kFullScreen},
        {kKey, VK_ESCAPE, kFullScreen},       {kKey | FCONTROL, 'C', 57634},
        {kKey | FCONTROL, VK_INSERT, 57634},  {kKey | FCONTROL, 'X', 57635},
        {kKey | FSHIFT, VK_DELETE, 57635},    {kKey | FCONTROL, 'V', 57637},
        {kKey | FSHIFT, VK_INSERT, 57637},    {kKey | FCONTROL, 'Z', 57643},
        {kKey | FALT, VK_BACK, 57643},        {kKey | FCONTROL, 'Y', kEditRedo},
        {kKey | FCONTROL | FSHIFT, 'Z', kEditRedo}, {kKey | FCONTROL, 'S', 57603},
        {kKey | FCONTROL, 'E', kEditSchematic},
        {kKey, kVkF6, 57680},                  {kKey | FSHIFT, kVkF6, 57681},
    };
}

// The main menu and the accelerator table share the number 128 and are told apart by the call that
// registers them.
void RegisterShellResources()
{
    pf::ui::RegisterMenuResource(kMainMenuId, MainMenuRows());
    pf::ui::RegisterMenuResource(kContextMenuId, ContextMenuRows());
    pf::ui::RegisterAcceleratorResource(kAcceleratorId, AcceleratorRows());
    pf::ui::RegisterDialogResource(
        kAboutDialogId,
        {"About This Application",
         204,
         114,
         {
             {"EDIT", "", kAboutEditId,
              WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 7, 7, 188, 82},
             {"BUTTON", "Close", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 147, 91, 50, 16},
         }});
}

} // namespace pf::shell
