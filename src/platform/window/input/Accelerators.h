// Accelerator tables: the program's own key-to-command tables, tried by a
// frame after the focus window's pre-translation chain (never the
// platform's accelerators). Resources are tables in code, registered under
// their resource ids. Everything here runs on the GUI thread.
#pragma once

#include <vector>

#include "platform/window/WinDefs.h"

// A table of rows (FVIRTKEY rows match key-downs by virtual key with exactly
// the FSHIFT, FCONTROL and FALT modifiers held; other rows match typed
// characters). [gui]
HACCEL CreateAcceleratorTable(const ACCEL* rows, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// The table registered under a resource id; null when none. [gui]
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
// When msg is a key that a row matches, sends WM_COMMAND (high word 1, low
// word the row's command) to hwnd and answers 1; else 0. [gui]
int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg);

namespace pf::ui {

// Registers (or replaces) the table that LoadAccelerators gives for the id.
void RegisterAcceleratorResource(UINT resourceId, std::vector<ACCEL> rows);

} // namespace pf::ui
