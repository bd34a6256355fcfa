// pf-test-gain.so: a stereo effect with three parameters, a state chunk and
// MIDI input; it logs every dispatcher call and the frames of every process
// call.

#include "TestPluginLog.h"

#include <cstring>

using namespace pf::vst;
using namespace pf::testplugin;

namespace {

struct Gain {
    VstEffect effect{};
    HostCallback host = nullptr;
    float params[3] = {0.5f, 0.5f, 1.0f};
    unsigned char chunk[16] = {};
};

const char* const kNames[3] = {"Gain", "Pan", "Mix"};
const char* const kLabels[3] = {"dB", "%", "%"};

Gain& Of(VstEffect* effect)
{
    return *static_cast<Gain*>(effect->object);
}

intptr_t ParamText(VstEffect* effect, int32_t opcode, int32_t index, void* pointer)
{
    if (index < 0 || index >= 3)
        return 0;
    if (opcode == kEffGetParamName)
        CopyText(pointer, kNames[index]);
    else if (opcode == kEffGetParamLabel)
        CopyText(pointer, kLabels[index]);
    else if (pointer)
        std::snprintf(static_cast<char*>(pointer), 64, "%.2f", Of(effect).params[index]);
    return 0;
}

intptr_t Dispatch(
    VstEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option)
{
    LogDispatch(opcode, value, option);
    Gain& gain = Of(effect);
    switch (opcode) {
    case kEffClose: {
        // A plug-in may still call the host while it shuts down.
        intptr_t answer = gain.host(effect, kHostUpdateDisplay, 0, 0, nullptr, 0.0f);
        LogLine("close-callback %d %ld %g", 0, answer, 0.0);
        delete &gain;
        return 0;
    }
    case kEffGetParamLabel:
    case kEffGetParamDisplay:
    case kEffGetParamName:
        return ParamText(effect, opcode, index, pointer);
    case kEffGetChunk:
        *static_cast<void**>(pointer) = gain.chunk;
        return sizeof gain.chunk;
    case kEffSetChunk:
        std::memcpy(gain.chunk, pointer, value < 16 ? value : 16);
        return 0;
    case kEffGetEffectName:
        CopyText(pointer, "PF Test Gain");
        return 1;
    case kEffCanDo:
        return pointer && std::strcmp(static_cast<char*>(pointer), "receiveVstMidiEvent") == 0 ? 1 : -1;
    default:
        return 0;
    }
}

void Process(VstEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    LogLine("process %d %ld %g", frames, 0, 0.0);
    float factor = 2.0f * Of(effect).params[0];
    for (int channel = 0; channel < 2; ++channel)
        for (int32_t i = 0; i < frames; ++i)
            outputs[channel][i] = inputs[channel][i] * factor;
}

void SetParameter(VstEffect* effect, int32_t index, float value)
{
    if (index >= 0 && index < 3)
        Of(effect).params[index] = value;
}

float GetParameter(VstEffect* effect, int32_t index)
{
    return index >= 0 && index < 3 ? Of(effect).params[index] : 0.0f;
}

} // namespace

PF_PLUGIN_ENTRY
{
    Gain* gain = new Gain;
    gain->host = host;
    VstEffect& effect = gain->effect;
    StartEffect(effect, gain, Dispatch, Process, kFlagHasEditor);
    effect.setParameter = SetParameter;
    effect.getParameter = GetParameter;
    effect.programCount = 1;
    effect.paramCount = 3;
    effect.inputCount = 2;
    effect.outputCount = 2;
    return &effect;
}
