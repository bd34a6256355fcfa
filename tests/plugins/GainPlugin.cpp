// pf-test-gain.so: a stereo effect with three parameters, a state chunk and
// MIDI input; it logs every dispatcher call and the frames of every process
// call. Its editor is an X window of 400 x 301 filled with one colour, made
// on its own display connection inside the window the host gives it, as real
// plug-ins do; every idle call is logged with the thread it came on.

#include "TestPluginLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

// Last: Xlib's macros must not meet the declarations above.
#include <X11/Xlib.h>

using namespace pf::vst;
using namespace pf::testplugin;

namespace {

// The editor's colour as the X server's 24-bit pixel value (0xFF2080C0).
constexpr unsigned long kEditorPixel = 0x2080C0;

struct Editor {
    Display* display = nullptr;
    Window window = 0;
    long idleCalls = 0;
};

struct Gain {
    VstEffect effect{};
    HostCallback host = nullptr;
    float params[3] = {0.5f, 0.5f, 1.0f};
    unsigned char chunk[16] = {};
    VstEditorRect rect{0, 0, 301, 400};
    // Vendor-specific call 1 sets it: the rectangle request then leaves the
    // host's pointer alone, as some plug-ins do.
    bool withholdRect = false;
    Editor editor;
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

void CloseEditor(Editor& editor)
{
    if (!editor.display)
        return;
    XDestroyWindow(editor.display, editor.window);
    XSync(editor.display, False);
    XCloseDisplay(editor.display);
    editor.display = nullptr;
    editor.window = 0;
}

intptr_t OpenEditor(Gain& gain, void* parent)
{
    Editor& editor = gain.editor;
    CloseEditor(editor);
    if (!parent)
        return 0;
    editor.display = XOpenDisplay(nullptr);
    if (!editor.display)
        return 0;
    editor.window = XCreateSimpleWindow(editor.display, Window(reinterpret_cast<uintptr_t>(parent)), 0, 0,
        unsigned(gain.rect.right), unsigned(gain.rect.bottom), 0, 0, kEditorPixel);
    XMapWindow(editor.display, editor.window);
    // The server has painted the background once this returns.
    XSync(editor.display, False);
    return 1;
}

void IdleEditor(Editor& editor)
{
    ++editor.idleCalls;
    LogLine("idle %d %ld %g", int32_t(syscall(SYS_gettid)), editor.idleCalls, 0.0);
    while (editor.display && XPending(editor.display)) {
        XEvent event;
        XNextEvent(editor.display, &event);
    }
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
        CloseEditor(gain.editor);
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
    case kEffEditGetRect:
        if (pointer && !gain.withholdRect)
            *static_cast<VstEditorRect**>(pointer) = &gain.rect;
        return 1;
    case kEffEditOpen:
        return OpenEditor(gain, pointer);
    case kEffEditClose:
        CloseEditor(gain.editor);
        return 0;
    case kEffEditIdle:
        IdleEditor(gain.editor);
        return 0;
    case kEffVendorSpecific:
        if (index == 1)
            gain.withholdRect = value != 0;
        return 1;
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
