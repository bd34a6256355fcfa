// pf-test-nullmain.so: "main" returns no effect.

#include "TestPluginLog.h"

PF_PLUGIN_ENTRY
{
    (void)host;
    return nullptr;
}
