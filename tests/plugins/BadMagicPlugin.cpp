// pf-test-badmagic.so: "main" returns an effect without the magic.

#include "TestPluginLog.h"

namespace {
pf::vst::VstEffect g_effect{};
}

PF_PLUGIN_ENTRY
{
    (void)host;
    g_effect.magic = 0x50747356;
    return &g_effect;
}
