// patchforge-plugin.so: the run-time file of exported plug-ins, which the
// plug-in export copies and appends its package to. Each call of the entry
// makes an instance with an engine of its own over the package at the end
// of this library's own file; the bare run-time file, which holds none,
// answers no effect, so a host refuses it cleanly. Hosts look for either
// name.
#include <dlfcn.h>

#include "app/plugin/PluginShell.h"
#include "platform/vst/VstAbi.h"

extern "C" __attribute__((visibility("default"))) pf::vst::VstEffect* PluginMain(
    pf::vst::HostCallback host) __asm__("main");
extern "C" __attribute__((visibility("default"))) pf::vst::VstEffect* VSTPluginMain(
    pf::vst::HostCallback host);

namespace {

pf::vst::VstEffect* StartPlugin(pf::vst::HostCallback host)
{
    // This library's own file, as the loader found it.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&StartPlugin), &info) || !info.dli_fname)
        return nullptr;
    CPluginShell* shell = CPluginShell::Create(info.dli_fname, host);
    return shell ? shell->Effect() : nullptr;
}

} // namespace

extern "C" pf::vst::VstEffect* PluginMain(pf::vst::HostCallback host)
{
    return StartPlugin(host);
}

extern "C" pf::vst::VstEffect* VSTPluginMain(pf::vst::HostCallback host)
{
    return StartPlugin(host);
}
