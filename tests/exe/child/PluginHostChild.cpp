// A plain VST 2 host in a process of its own, built against our interface
// declarations alone, as a host that is no program of ours: it loads the
// plug-in file it is given with dlopen, plays a block through one effect,
// gives it an idle call and then ends the way it is told, so that the exe
// suite sees how the plug-in takes each end of a host's life.
//   pf_plugin_host_child FILE MODE
// MODE: return-open   returns from main with the effect open
//       exit-open     calls exit() with the effect open
//       two-exit      opens two effects, closes one, exits with the other open
//       close-unload  closes the effect, unloads the file, returns
//       reload        closes, unloads, loads again, plays again, closes,
//                     unloads and returns
// It prints "played" for each block it played and ends with 0; 2 when the
// file gave no effect, 1 for bad arguments. Whatever the plug-in does, the
// process ends within a minute.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"

namespace {

namespace vst = pf::vst;

constexpr int kFrames = 512;
constexpr float kRate = 44100.0f;
constexpr unsigned kLimitSeconds = 60;

intptr_t HostCallback(vst::VstEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == vst::kHostVersion ? 2400 : 0;
}

void* Load(const char* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return library;
}

// A new effect of the library, opened, resumed and played for one block.
vst::VstEffect* OpenAndPlay(void* library)
{
    auto entry = reinterpret_cast<vst::EntryProc>(dlsym(library, "VSTPluginMain"));
    vst::VstEffect* effect = entry ? entry(&HostCallback) : nullptr;
    if (!effect || effect->magic != vst::kEffectMagic)
        return nullptr;
    effect->dispatcher(effect, vst::kEffOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::kEffSetSampleRate, 0, 0, nullptr, kRate);
    effect->dispatcher(effect, vst::kEffSetBlockSize, 0, kFrames, nullptr, 0.0f);
    effect->dispatcher(effect, vst::kEffMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<std::vector<float>> inputs(size_t(effect->inputCount), std::vector<float>(kFrames, 0.5f));
    std::vector<std::vector<float>> outputs(size_t(effect->outputCount), std::vector<float>(kFrames, 0.0f));
    std::vector<float*> in, out;
    for (auto& channel : inputs)
        in.push_back(channel.data());
    for (auto& channel : outputs)
        out.push_back(channel.data());
    effect->processReplacing(effect, in.data(), out.data(), kFrames);
    effect->dispatcher(effect, vst::kEffIdle, 0, 0, nullptr, 0.0f);
    std::printf("played\n");
    std::fflush(stdout);
    return effect;
}

void Close(vst::VstEffect* effect)
{
    effect->dispatcher(effect, vst::kEffMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::kEffClose, 0, 0, nullptr, 0.0f);
}

// One effect's life in a library loaded for it alone; false when the file
// gave none.
bool PlayAndUnload(const char* path)
{
    void* library = Load(path);
    vst::VstEffect* effect = library ? OpenAndPlay(library) : nullptr;
    if (!effect)
        return false;
    Close(effect);
    dlclose(library);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    alarm(kLimitSeconds);
    if (argc != 3)
        return 1;
    const char* path = argv[1];
    const std::string mode = argv[2];
    if (mode == "close-unload")
        return PlayAndUnload(path) ? 0 : 2;
    if (mode == "reload")
        return PlayAndUnload(path) && PlayAndUnload(path) ? 0 : 2;
    void* library = Load(path);
    vst::VstEffect* effect = library ? OpenAndPlay(library) : nullptr;
    if (!effect)
        return 2;
    if (mode == "return-open")
        return 0;
    if (mode == "exit-open")
        std::exit(0);
    if (mode == "two-exit") {
        vst::VstEffect* second = OpenAndPlay(library);
        if (!second)
            return 2;
        Close(effect);
        std::exit(0);
    }
    return 1;
}
