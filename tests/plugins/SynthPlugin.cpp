// pf-test-synth.so: an instrument without inputs that takes and sends MIDI
// (its "can do" says so): it echoes
// every event it is given back through the host, and calls the host's
// display update (index 42) or automation (index 0) when asked through the
// vendor-specific opcode.

#include "TestPluginLog.h"

#include <cstring>

using namespace pf::vst;
using namespace pf::testplugin;

namespace {

struct Synth {
    VstEffect effect{};
    HostCallback host = nullptr;
};

Synth& Of(VstEffect* effect)
{
    return *static_cast<Synth*>(effect->object);
}

intptr_t Dispatch(
    VstEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option)
{
    LogDispatch(opcode, value, option);
    Synth& synth = Of(effect);
    switch (opcode) {
    case kEffClose:
        delete &synth;
        return 0;
    case kEffProcessEvents:
        return synth.host(effect, kHostProcessEvents, 0, 0, pointer, 0.0f);
    case kEffCanDo:
        return pointer
                && (std::strcmp(static_cast<char*>(pointer), "receiveVstMidiEvent") == 0
                    || std::strcmp(static_cast<char*>(pointer), "sendVstMidiEvent") == 0)
            ? 1
            : -1;
    case kEffVendorSpecific:
        return synth.host(effect, index, static_cast<int32_t>(value), 0, nullptr, option);
    default:
        return 0;
    }
}

void Process(VstEffect*, float**, float** outputs, int32_t frames)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int32_t i = 0; i < frames; ++i)
            outputs[channel][i] = 0.0f;
}

} // namespace

PF_PLUGIN_ENTRY
{
    Synth* synth = new Synth;
    synth->host = host;
    VstEffect& effect = synth->effect;
    StartEffect(effect, synth, Dispatch, Process, kFlagIsSynth);
    effect.outputCount = 2;
    return &effect;
}
