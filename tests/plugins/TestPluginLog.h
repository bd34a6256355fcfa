#pragma once

// What the test plug-ins share: the exported entry point and a log of every
// dispatcher call, appended to the file named by PF_VST_TEST_LOG so that a
// test can read it even after the library has been unloaded.

#include "platform/vst/VstAbi.h"

#include <cstdio>
#include <cstdlib>

#define PF_PLUGIN_ENTRY                                                                                      \
    extern "C" __attribute__((visibility("default"))) pf::vst::VstEffect* PluginMain(                        \
        pf::vst::HostCallback host) __asm__("main");                                                         \
    extern "C" pf::vst::VstEffect* PluginMain(pf::vst::HostCallback host)

namespace pf::testplugin {

using namespace pf::vst;

inline void LogLine(const char* format, int32_t a, intptr_t b, double c)
{
    const char* path = std::getenv("PF_VST_TEST_LOG");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, format, a, static_cast<long>(b), c);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

// One line per dispatcher call: "opcode value option".
inline void LogDispatch(int32_t opcode, intptr_t value, float option)
{
    LogLine("%d %ld %g", opcode, value, option);
}

inline void CopyText(void* pointer, const char* text)
{
    if (pointer)
        std::snprintf(static_cast<char*>(pointer), 64, "%s", text);
}

// An effect with the magic, its dispatcher and one routine for both ways of
// processing, owned by `object`.
inline void StartEffect(
    VstEffect& effect, void* object, DispatcherProc dispatcher, ProcessProc process, int32_t flags)
{
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatcher;
    effect.process = process;
    effect.processReplacing = process;
    effect.flags = flags | kFlagCanReplace;
    effect.object = object;
}

} // namespace pf::testplugin
