// Two models of the reference voice outside the engine, the yardsticks the
// generated code is checked and measured against.
//
// The voice: a band-limited sawtooth (linear interpolation in the table's
// row for the frequency), a Biquad Filter (two low-pass sections, cutoff
// 2000 Hz at 44.1 kHz, resonance 0.8, coefficients on every fourth frame),
// times an ADSR (attack 441, decay 4410, sustain 0.6, release 8820 frames),
// times the velocity; the voices summed.
//
// ScalarVoice is one voice at a time in float C++, the components'
// algorithms step for step: the processor's approximate reciprocal and the
// default rounding through their scalar instructions, the sawtooth's x87
// interpolation in double precision (the generated code runs the x87 unit at
// 53 bits).
//
// HandSse2 is what an engineer would write by hand for the engine's layout:
// SSE2 intrinsics, four voices per vector, per frame and per sound process
// the state read from and written back to a 16-byte aligned block, each
// process's output masked by its active lanes and summed, one horizontal add
// per frame; registers inside the voice, table reads as four gathered
// scalar loads. Per voice it agrees with ScalarVoice bit for bit.
//
// Both take the engine's tables: the 65,536-entry sine table and the
// band-limited sawtooth table (256 rows of 2,048 floats).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace reference_voice {

constexpr int kBlockFrames = 64;
constexpr float kCutoff = 2000.0f / 22050.0f;
constexpr float kResonance = 0.8f;
constexpr int kAttack = 441, kDecay = 4410, kRelease = 8820;
constexpr float kSustain = 0.6f;

// Voice v plays note 36 + (5v mod 48) below 48 (notes 36 to 83, each once),
// note 36 + v from 48 on (84 to 127), so every voice of up to 92 plays a note
// of its own (a note-on for a held note starts no voice); velocity 64 +
// (29v mod 64).
int VoiceNote(int voice);
int VoiceVelocity(int voice);

// What a voice start writes into a lane: the frequency (a fraction of half
// the sample rate) and the velocity as a fraction.
struct VoiceInput {
    float frequency;
    float velocity;
};

struct Tables {
    const float* sine;
    const float* sawtooth;
};

// The ADSR's per-voice parameters, as its voice start computes them.
struct AdsrParameters {
    float attack, decay, sustain, release, relSamples;
};
AdsrParameters ReferenceAdsr();

// ---------------------------------------------------------------------------
class ScalarVoice {
public:
    ScalarVoice(const VoiceInput& input, const Tables& tables);

    // The voice's sample of the frame whose index in its block is `ecx`.
    float Next(int ecx);
    // The note's release: the envelope moves to its release stage.
    void Release() { m_stage = 4.0f; }

private:
    float Sawtooth();
    void Coefficients();
    float Filter(float x, float& d1, float& d2) const;
    float Envelope();

    VoiceInput m_input;
    Tables m_tables;
    AdsrParameters m_adsr;
    float m_phase = 0.0f;
    float m_a0 = 0, m_a1 = 0, m_a2 = 0, m_b1 = 0, m_b2 = 0;
    float m_d1 = 0, m_d2 = 0, m_e1 = 0, m_e2 = 0;
    float m_value = 0, m_stage = 1.0f, m_bcalculated = 0;
};

// The sum of the voices, frame by frame: each voice rendered alone for
// `frames` frames (blocks of kBlockFrames), released before frame
// `releaseAt` when that is not negative, and added in voice order.
std::vector<float> RenderScalar(
    const std::vector<VoiceInput>& voices, const Tables& tables, int frames, int releaseAt = -1);

// ---------------------------------------------------------------------------
class HandSse2 {
public:
    // Voices in lanes of processes of four, in order; unused lanes of the
    // last process are silent.
    HandSse2(const std::vector<VoiceInput>& voices, const Tables& tables);
    ~HandSse2();
    HandSse2(const HandSse2&) = delete;
    HandSse2& operator=(const HandSse2&) = delete;

    // One block of `frames` frames (ecx from 0) into `out`.
    void RenderBlock(float* out, int frames);
    // Every voice to its release stage.
    void ReleaseAll();

    struct Process;

private:
    Tables m_tables;
    size_t m_count = 0;
    Process* m_processes = nullptr; // 16-byte aligned blocks, owned
};

std::vector<float> RenderHandSse2(
    const std::vector<VoiceInput>& voices, const Tables& tables, int frames, int releaseAt = -1);

} // namespace reference_voice
