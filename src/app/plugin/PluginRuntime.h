// The process-wide part of the plug-in run time: the program's services
// (symbols, components, hooks), the product flags of an exported plug-in
// and the window layer, started with the first instance in a process and
// taken down after the last one. Every instance holds a PluginRuntimeUse
// for its life. While the run time stands, no editor shows until a host
// opens one (the host transport record's editor-open cell).
#pragma once

class PluginRuntimeUse {
public:
    // The first use starts the run time on the calling thread, which
    // becomes its GUI thread. [gui]
    PluginRuntimeUse();
    // The last use takes it down again. [gui]
    ~PluginRuntimeUse();
    PluginRuntimeUse(const PluginRuntimeUse&) = delete;
    PluginRuntimeUse& operator=(const PluginRuntimeUse&) = delete;
};

// The record's editor-open cell says whether the editor of any instance in
// the process shows: each instance tells when its editor opens and closes.
// [gui]
void ShowPluginEditor(bool shown);
