// The reference voice as a schematic, built through the graph API in an
// engine's root module: the one build the voice tests and the voice
// benchmark share.
//
// MIDI to Poly (13) out 0 -> Sawtooth (27) -> Biquad Filter (47) in 0, cutoff
// Float 2000/22050 -> in 1, resonance Float 0.8 -> in 2; the filter times an
// ADSR (automatic) (217; A Int 441, D Int 4410, S Float 0.6, R Int 8820, Hold
// Boolean true) through a Stream Multiply (20), times MIDI to Poly's
// velocity (out 2) through a second one; Poly to Mono (8) -> ASIO Out (160)
// input 0, through a Mono Stream Multiply (78) by a Float gain when one is
// given.
//
// The ASIO Out selects driver 0 of the installed ASIO host, which starts it
// (the host's driver list decides what renders); then the engine compiles.
// Everything runs on the calling (GUI) thread with the graph mutex taken.
#pragma once

#include <vector>

#include "ReferenceVoiceModels.h"

class CInstASIOSoundOut;
class CInstMidiToPoly;
class CSynth;

namespace pf {
class ProgramServices;
}

namespace reference_voice {

// The program's world for the benchmarks, made once, with settings of the
// run's own in a temporary folder (the install folder, where the engine
// keeps its wave-table files, among them), so the user's settings are
// neither read nor changed. [gui]
pf::ProgramServices& BenchWorld();

struct ReferenceVoiceGraph {
    CSynth* engine = nullptr;
    CInstMidiToPoly* midiToPoly = nullptr;
    CInstASIOSoundOut* out = nullptr;
};

// gain 0: Poly to Mono straight into the ASIO Out. Null members when a
// component could not be made or linked. [gui]
ReferenceVoiceGraph BuildReferenceVoice(CSynth& engine, float gain = 0.0f);

// Note-ons (or note-offs) of the voices, on channel 1, in order. [gui]
void PlayVoices(const ReferenceVoiceGraph& graph, const std::vector<int>& voices, bool on);

// The voices the engine runs: the active lanes of its sound processes, the
// output's own section left out. [gui]
int RunningVoices(const ReferenceVoiceGraph& graph);

// What a voice start writes for voice v in the engine: its note's frequency
// and its velocity. [gui]
VoiceInput EngineVoiceInput(const CSynth& engine, int voice);
std::vector<VoiceInput> EngineVoiceInputs(const CSynth& engine, const std::vector<int>& voices);

// The engine's sine and sawtooth tables (filled first). [gui]
Tables EngineTables();

// Voices 0 to count - 1.
std::vector<int> FirstVoices(int count);

} // namespace reference_voice
