// patchforge-plugin.so: the run-time file of exported plug-ins, which the
// plug-in export copies and appends its package to. The run time that would
// play an exported plug-in's schematic inside a host is not built: the
// entry answers no effect, so a host refuses the plug-in cleanly instead of
// running half of one. Hosts look for either name.
#include "platform/vst/VstAbi.h"

extern "C" __attribute__((visibility("default"))) pf::vst::VstEffect* PluginMain(pf::vst::HostCallback host)
    __asm__("main");
extern "C" __attribute__((visibility("default"))) pf::vst::VstEffect* VSTPluginMain(pf::vst::HostCallback host);

extern "C" pf::vst::VstEffect* PluginMain(pf::vst::HostCallback)
{
    return nullptr;
}

extern "C" pf::vst::VstEffect* VSTPluginMain(pf::vst::HostCallback)
{
    return nullptr;
}
