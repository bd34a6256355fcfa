/*
 * Assembles the reference voice as a component graph in a given engine, plays notes into it, and
 * derives the matching per-voice inputs and tables for the hand-written models.
 * BuildReferenceVoice returns the handles that PlayVoices and RunningVoices then work on, so it
 * has to succeed before either is called. Notes and velocities come from VoiceNote and
 * VoiceVelocity on both paths, which keeps the engine and the models on the same voices.
 */
#include "ReferenceVoiceGraph.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/ProgramServices.h"
#include "components/data/values/ScalarValues.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/midi/MidiToPoly.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "engine/SynthTables.h"
#include "platform/win32/Locks.h"
#include "platform/win32/Registry.h"

namespace reference_voice {

namespace {

constexpr short kMidiToPoly = 13, kSawtooth = 27, kBiquad = 47, kAdsr = 217, kMultiply = 20,
                kMonoMultiply = 78;
constexpr short kPolyToMono = 8, kAsioOut = 160, kFloat = 11, kInt = 29, kBoolean = 406;

// Makes components in the root module and links them; remembers a failure.
class Builder {
public:
    explicit Builder(CSynth& engine) : m_engine(engine), m_root(engine.GetRootInstCustom()) { }

    CInstBase* Make(short typeId)
    {
        CInstBase* inst = CreateInst(&m_engine, m_root, typeId, 0, 0);
        if (inst)
            m_root->AddContentInst(inst);
        // Once false, m_ok stays false, so a caller can make a whole run of components and check
        // Ok() once at the end.
        m_ok = m_ok && inst;
        return inst;
    }
    template <class Value, class T> CInstBase* MakeValue(short typeId, T value)
    {
        // A null from Make and a component of another class both end as null here, and either one
        // marks the build as failed.
        auto* inst = dynamic_cast<Value*>(Make(typeId));
        if (inst)
            inst->SetValue(value);
        m_ok = m_ok && inst;
        return inst;
    }
    void Link(CInstBase* from, int output, CInstBase* to, int input)
    {
        // The && chain stops at the first false operand: CreateLink never sees a null end, and no
        // link is made after an earlier failure.
        m_ok = m_ok && from && to && m_root->CreateLink(from, to, output, input);
    }
    bool Ok() const { return m_ok; }

private:
    CSynth& m_engine;
    CInstCustom* m_root;
    bool m_ok = true;
};

} // namespace

pf::ProgramServices& BenchWorld()
{
    // The static initializer runs this once per process, and before the services below are
    // constructed, so the environment and install folder are in place by then.
    static const bool prepared = [] {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/pf-bench-voice-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        const std::string config = std::string(folder) + "/config";
        mkdir(config.c_str(), 0700);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("PF_MACHINE_SETTINGS", (config + "/machine.reg").c_str(), 1);
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vorlan\\Patchforge", 0, nullptr, 0, KEY_ALL_ACCESS,
                nullptr, &key, nullptr)
            == ERROR_SUCCESS) {
            // The size of a REG_SZ value counts the terminating null, hence the + 1.
            RegSetValueEx(key, "Install Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                DWORD(std::strlen(folder) + 1));
            RegCloseKey(key);
        }
        return true;
    }();
    (void)prepared;
    static pf::ProgramServices services(pf::ProgramSources());
    return services;
}

// The signal runs saw, biquad, times the envelope, times the MIDI component's output 2, then Poly
// to Mono and the output. A gain of 0 leaves the scaling component out rather than muting. On
// failure the result is empty, with a null out, and components already made stay in the root
// module.
ReferenceVoiceGraph BuildReferenceVoice(CSynth& engine, float gain)
{
    std::lock_guard<pf::RankedRecursiveMutex> graphLock(pf::GraphMutex());
    Builder b(engine);
    CInstBase* midi = b.Make(kMidiToPoly);
    CInstBase* saw = b.Make(kSawtooth);
    CInstBase* biquad = b.Make(kBiquad);
    b.Link(midi, 0, saw, 0);
    b.Link(saw, 0, biquad, 0);
    b.Link(b.MakeValue<CInstFloat>(kFloat, kCutoff), 0, biquad, 1);
    b.Link(b.MakeValue<CInstFloat>(kFloat, kResonance), 0, biquad, 2);

    CInstBase* adsr = b.Make(kAdsr);
    b.Link(b.MakeValue<CInstInt>(kInt, kAttack), 0, adsr, 0);
    b.Link(b.MakeValue<CInstInt>(kInt, kDecay), 0, adsr, 1);
    b.Link(b.MakeValue<CInstFloat>(kFloat, kSustain), 0, adsr, 2);
    b.Link(b.MakeValue<CInstInt>(kInt, kRelease), 0, adsr, 3);
    b.Link(b.MakeValue<CInstBoolean>(kBoolean, true), 0, adsr, 4);

    CInstBase* shaped = b.Make(kMultiply);
    b.Link(biquad, 0, shaped, 0);
    b.Link(adsr, 0, shaped, 1);
    CInstBase* voice = b.Make(kMultiply);
    b.Link(shaped, 0, voice, 0);
    b.Link(midi, 2, voice, 1);
    CInstBase* polyToMono = b.Make(kPolyToMono);
    b.Link(voice, 0, polyToMono, 0);

    auto* out = dynamic_cast<CInstASIOSoundOut*>(b.Make(kAsioOut));
    if (!b.Ok() || !out)
        return {};
    out->SelectItem(0); // the driver's channels become its inputs
    if (gain != 0.0f) {
        CInstBase* scale = b.Make(kMonoMultiply);
        b.Link(polyToMono, 0, scale, 0);
        b.Link(b.MakeValue<CInstFloat>(kFloat, gain), 0, scale, 1);
        b.Link(scale, 0, out, 0);
    } else {
        b.Link(polyToMono, 0, out, 0);
    }
    // Checks again, since the links into the output and the optional scale came after the first
    // check.
    if (!b.Ok())
        return {};
    engine.Compile(true);
    return {&engine, dynamic_cast<CInstMidiToPoly*>(midi), out};
}

// Sends one MIDI event per voice, status 144 for note-on or 128 for note-off, each with its own
// call id. The graph must be a built one, as its pointers are used unchecked.
void PlayVoices(const ReferenceVoiceGraph& graph, const std::vector<int>& voices, bool on)
{
    std::lock_guard<pf::RankedRecursiveMutex> graphLock(pf::GraphMutex());
    for (int v : voices)
        graph.midiToPoly->L2R_MidiEvent(
            graph.engine->NextCallId(), on ? 144 : 128, 1, VoiceNote(v), on ? VoiceVelocity(v) : 64, 0);
}

int RunningVoices(const ReferenceVoiceGraph& graph)
{
    std::lock_guard<pf::RankedRecursiveMutex> engineLock(pf::EngineMutex());
    int running = 0;
    for (CSoundProcess* process : graph.engine->GetSoundProcesses()) {
        const BYTE* block = process->GetDataBlock();
        if (process == graph.out->GetSoundProcess() || !block)
            continue;
        // Each lane has its own 4-byte mask word, and a nonzero word counts as one voice: a block
        // with two nonzero words adds 2.
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            running += pf::LoadDataWord(block, CSoundProcess::kActiveMaskOffset + 4 * lane) != 0;
    }
    return running;
}

VoiceInput EngineVoiceInput(const CSynth& engine, int voice)
{
    // As Poly to Mono's voice start writes them.
    const double halfRate = engine.GetSampleRate() * 0.5;
    // The note's table value becomes a fraction of half the sample rate: at 44100 Hz, 441 gives
    // 441 / 22050 = 0.02. The velocity factor is about 1/127, so 127 maps to roughly 1.0.
    return {float(GetNoteTable()[VoiceNote(voice)] / halfRate), float(VoiceVelocity(voice) * 0.007874016)};
}

std::vector<VoiceInput> EngineVoiceInputs(const CSynth& engine, const std::vector<int>& voices)
{
    std::vector<VoiceInput> inputs;
    for (int v : voices)
        inputs.push_back(EngineVoiceInput(engine, v));
    return inputs;
}

Tables EngineTables()
{
    // Builds the tables before their pointers are taken, so this works without an engine having
    // been made first.
    BuildSynthTables();
    return {GetSineTable(), GetSawTable()};
}

// Voice numbers from 0 up: a count of 3 gives 0, 1, 2, and a count of 0 gives an empty list.
std::vector<int> FirstVoices(int count)
{
    std::vector<int> voices;
    for (int v = 0; v < count; ++v)
        voices.push_back(v);
    return voices;
}

} // namespace reference_voice
