// Fuzz entry of the editor on a schematic file. The input is opened as
// `patchforge --edit FILE` opens a file from elsewhere: held back while it
// loads and released, or, when it holds components that reach outside the
// program, left held (Open without running); then the editor's frame opens
// on it off-screen and its window is painted. The stored view origins and
// zooms of the modules, the panels' rectangles and the components' places
// reach the editor's canvas, grid, links and panels, which no other target
// draws.
//
// Header-only, so that libFuzzer (SchematicEditFuzz.cpp) and the test suite
// (over the kept fixtures) run the same entry. The caller provides the
// program's world (app/ProgramServices.h) in edit mode (SetEditMode before
// its CEXEApp exists), a CEXEApp and the off-screen window layer
// (pf::ui::test::Driver), and holds no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "SchematicFromElsewhere.h"
#include "app/ProgramWindows.h"
#include "platform/gdiplus/Image.h"
#include "platform/window/display/TestDriver.h"

namespace pf_fuzz {

// How far one opening got.
struct SchematicEdit {
    bool opened = false; // loaded (running or held) and the frame opened on it
    bool drawn = false;  // the frame's window was painted
};

// Opens the schematic file `data` in the editor as above and paints the
// frame; `driver` runs the paints that are due.
inline SchematicEdit EditSchematic(const uint8_t* data, size_t size, pf::ui::test::Driver& driver)
{
    SchematicEdit edit;
    CProgramWindows windows;
    windows.PrepareEditor(kElsewherePath);
    pf::OpenedSchematic opened = OpenFromElsewhere(
        data, size, [](const CString&) { return pf::TrustAnswer::kOpenWithoutRunning; });
    if (opened.doc && windows.Open(std::move(opened.doc), kElsewherePath)) {
        edit.opened = true;
        driver.Pump();
        edit.drawn = pf::ui::test::Screenshot(windows.Frame()) != nullptr;
    }
    windows.Close();
    return edit;
}

} // namespace pf_fuzz
