// The services an engine reads that belong to the program around it and of
// which each engine of a process may have its own: the source of the
// settings the graph reads, and the message pump of its load and save
// passes.
//
// An engine root is built with its record (CSynthBase); a root built
// without one, and every component outside an engine, reads the program's
// record, which the program's composition root installs at start-up and
// removes at the end. Two engines built with records of their own never see
// each other's services.
#pragma once

#include "core/graph/GraphSettings.h"

class CLoadProgress;
class CSynthBase;

namespace pf {

// The window layer's pump for one progress step (CLoadProgress): it handles,
// one by one, the window messages that wait (up to the system-command
// message). While a pass runs, input (mouse and keyboard) may reach only the
// pass's progress dialog, the window that owns progress.GetProgressBar();
// input for every other window is dropped, so no handler can change the
// schematic being read or written. Other windows may still paint. The pump
// may cancel the pass (the dialog's Cancel button).
using ProgressMessagePump = void (*)(CLoadProgress& progress);

struct EngineServices {
    // The settings the graph reads; null: the settings' defaults.
    GraphSettingsSource settings = nullptr;
    // Null dispatches nothing (headless).
    ProgressMessagePump progressPump = nullptr;
};

// The program's record. Set at start-up and at the end, on the GUI thread;
// read from any thread. [gui] / [any]
void SetProgramEngineServices(const EngineServices& services);
EngineServices GetProgramEngineServices();

// The record an engine root reads: the one it was built with, else the
// program's (also without a root). [any]
EngineServices GetEngineServices(const CSynthBase* root);

} // namespace pf
