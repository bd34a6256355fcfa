/*
 * Renders the same voice twice, one voice at a time in scalar float and four lanes at a time in
 * SSE2, so the two outputs can be compared. In both, a frame runs sawtooth, filter coefficients on
 * frames 0, 4, 8 and so on, two filter sections, envelope and velocity, and each stage leaves its
 * state for the next frame. Coefficients start at zero, so a voice's first frame has to be one
 * that computes them. The two sides agree only while they do the same float operations in the same
 * order, so a change to the arithmetic of one needs the same change in the other.
 */
#include "ReferenceVoiceModels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace reference_voice {

int VoiceNote(int voice)
{
    // 5 and 48 share no factor, so the first 48 voices reach 48 different notes: voice 10 gives 36
    // + 50 % 48 = 38. Voice 92 would already give 128, past the MIDI range.
    return voice < 48 ? 36 + (5 * voice) % 48 : 36 + voice;
}

int VoiceVelocity(int voice)
{
    // 29 is odd, so 64 voices in a row get 64 different velocities from 64 to 127: voice 3 gives
    // 64 + 87 % 64 = 87.
    return 64 + (29 * voice) % 64;
}

AdsrParameters ReferenceAdsr()
{
    // As the envelope's voice start computes them: in extended precision,
    // stored as floats.
    const long double sustain = kSustain;
    AdsrParameters p;
    // Steps per frame: the attack adds 1/441, about 0.00227, and the decay adds -0.4/4410, about
    // -0.00009.
    p.attack = float(1.0L / kAttack);
    p.decay = float(-1.0L * (1.0L - sustain) / kDecay);
    // The slope for a release from the sustain level. Envelope() applies it on the first release
    // frame and then replaces it with one taken from the actual level.
    p.release = float(-1.0L * sustain / kRelease);
    // Negative, so that its reciprocal times a level gives a falling slope.
    p.relSamples = float(-kRelease);
    p.sustain = kSustain;
    return p;
}

namespace {

// The scalar forms of the instructions the generated code uses.
float Rcp(float x)
{
    // Good to about 12 bits only. A true division would give other low bits and lose the match
    // with the packed form in HandSse2.
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
}
int Round(float x)
{
    // Rounds by the current mode, by default to nearest with ties to even, so 254.5 gives 254. A
    // cast would truncate instead.
    return _mm_cvtss_si32(_mm_set_ss(x));
}
float Min(float a, float b)
{
    // The order of the operands matters: the instruction returns the second one when either is
    // NaN. The same holds for Max.
    return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b)));
}
float Max(float a, float b)
{
    return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b)));
}
// A mask lane: the value where the condition holds, +0 elsewhere.
float If(bool condition, float value)
{
    return condition ? value : 0.0f;
}

} // namespace

// ===========================================================================
// ScalarVoice
// ===========================================================================

ScalarVoice::ScalarVoice(const VoiceInput& input, const Tables& tables)
    : m_input(input), m_tables(tables), m_adsr(ReferenceAdsr())
{ }

float ScalarVoice::Sawtooth()
{
    const float phase = m_phase;
    // The row whose harmonics fit below half the sample rate.
    const float x = Min(Rcp(m_input.frequency), 255.0f) + -0.5f;
    // Taking 0.5 off before rounding to nearest works roughly as a floor: frequency 0.03 gives
    // 33.33 - 0.5 = 32.83, so row 33. Frequency 0 has an infinite reciprocal, is held at 255 and
    // lands on row 254, still inside the table.
    const float* row = m_tables.sawtooth + 2048 * (Round(x) & 255);
    // The position, rounded to the nearest sample, and the weight.
    const float position = (phase + 0.0f) * 2048.0f;
    const int lower = Round(position);
    // Between -0.5 and 0.5, and negative when the position lies above the sample. Position 10.25
    // gives lower 10 and rest -0.25, so the output is 0.75 l + 0.25 u; position 10.75 gives lower
    // 11 and rest 0.25, so the line through samples 11 and 12 is carried back.
    const float rest = float(double(lower) - double(position));
    // The masks wrap within the row: a phase just under 1 can round to sample 2048, which reads
    // sample 0 and its neighbour 1.
    const float l = row[lower & 2047];
    const float u = row[(lower + 1) & 2047];
    // The x87 interpolation at 53 bits, stored as a float.
    const float out = float(double(l) + (double(l) - double(u)) * double(rest));
    // Frequency is a fraction of half the sample rate, so half of it is the cycles per frame.
    float next = m_input.frequency * 0.5f + phase;
    // Takes off one cycle at most, which is enough while the frequency stays below 2.
    next = next - If(!(next < 1.0f), 1.0f);
    m_phase = next;
    return out;
}

void ScalarVoice::Coefficients()
{
    // The upper limit keeps the cosine below away from zero, where its reciprocal would have no
    // finite value.
    const float f = Max(Min(kCutoff, 0.99f), 0.005f);
    // Half the sample rate corresponds to a quarter of the sine table, 16384 entries. The
    // reference cutoff of about 0.0907 gives 1486.08, so entry 1486, and the cosine is read a
    // quarter turn further on, at 17870.
    const float x = f * 65536.0f * 0.25f;
    const float s = m_tables.sine[Round(x) & 65535];
    const float c = m_tables.sine[Round(x + 16384.0f) & 65535];
    // The tangent of the cutoff angle, as sine over cosine; the other coefficients all follow from
    // it and the resonance.
    const float k = Rcp(c) * s;
    const float k2 = k * k;
    const float r = Rcp(Max(kResonance, 0.01f)) * k;
    // The common divisor as a reciprocal. With it a0 + a1 + a2 equals 1 + b1 + b2 up to rounding,
    // so a section passes a constant level unchanged.
    const float n = Rcp(k2 + 1.0f + r);
    m_a0 = k2 * n;
    m_a2 = m_a0;
    m_a1 = m_a0 * 2.0f;
    m_b1 = (k2 - 1.0f) * 2.0f * n;
    m_b2 = (k2 + 1.0f - r) * n;
}

float ScalarVoice::Filter(float x, float& d1, float& d2) const
{
    // The feedback comes first and w is what gets delayed, so a section needs just two state
    // values. Float addition is not associative, so the order of terms here must stay that of
    // Section().
    const float w = m_b2 * -1.0f * d2 + m_b1 * -1.0f * d1 + x;
    const float y = m_a0 * w + m_a2 * d2 + m_a1 * d1;
    // Adding and removing 1e-18 turns a vanishing value such as 1e-30 into zero, which keeps
    // denormals out of the decaying tail, and leaves ordinary values alone. A compiler allowed to
    // reorder float arithmetic would drop it. It must come before d1 is overwritten.
    d2 = d1 + 1e-18f + -1e-18f;
    d1 = w;
    return y;
}

// The stage is a whole number kept as a float: 1 attack, 2 decay, 3 sustain, 4 release, 5
// finished. The stage flags come from the value at the frame's start, so a frame moves on by one
// stage at most.
float ScalarVoice::Envelope()
{
    const AdsrParameters& p = m_adsr;
    const float stage = m_stage;
    float x = m_value;
    const bool attack = stage >= 0.5f && stage <= 1.5f;
    x = x + If(attack, p.attack);
    const bool decay = stage >= 1.5f && stage <= 2.5f;
    x = x + If(decay, p.decay);
    const float over = x - p.sustain;
    // A decay step that lands on or below sustain is set back to it: 0.5999 - (0.5999 - 0.6) gives
    // 0.6, which also meets the test that ends the decay.
    x = x - If(over <= 0.0f && decay, over);
    const bool sustain = stage >= 2.5f && stage <= 3.5f;
    x = If(!sustain, x) + If(sustain, p.sustain);
    const bool release = stage >= 3.5f && stage <= 4.5f;
    // There is no upper bound here, so a finished voice adds the slope too; its value is then
    // zeroed below.
    x = x + If(stage >= 3.5f, m_adsr.release);
    const float next = stage + If(!(x < 1.0f) && attack, 1.0f) + If(x <= p.sustain && decay, 1.0f)
        + If(x <= 0.0f && release, 1.0f);
    m_stage = next;
    // Once per release: the slope from the level at this frame's start.
    if (m_bcalculated <= 0.5f && release) {
        // m_value still holds the level before this frame. From 0.3 the slope is about -0.3/8820,
        // and this frame has already used the earlier slope. Without the flag the slope would be
        // taken anew from each lower level, and the fall would no longer be a straight line.
        m_adsr.release = Rcp(p.relSamples) * m_value;
        m_bcalculated = 1.0f;
    }
    // The frame that ends the release already gives zero.
    x = If(next <= 4.5f, x);
    x = Min(Max(x, 0.0f), 1.0f);
    m_value = x;
    return x;
}

float ScalarVoice::Next(int ecx)
{
    const float saw = Sawtooth();
    if ((ecx & 3) == 0)
        Coefficients();
    float y = Filter(saw, m_d1, m_d2);
    // The second section filters the first one's output with the same coefficients but its own
    // delays.
    y = Filter(y, m_e1, m_e2);
    const float level = Envelope();
    return y * level * m_input.velocity;
}

std::vector<float> RenderScalar(
    const std::vector<VoiceInput>& voices, const Tables& tables, int frames, int releaseAt)
{
    std::vector<float> mix(size_t(frames), 0.0f);
    for (const VoiceInput& input : voices) {
        ScalarVoice voice(input, tables);
        for (int n = 0; n < frames; ++n) {
            if (n == releaseAt)
                voice.Release();
            // A block of 64 frames is a multiple of four, so restarting the index keeps the
            // coefficient frames evenly spaced.
            mix[size_t(n)] += voice.Next(n % kBlockFrames);
        }
    }
    return mix;
}

// ===========================================================================
// HandSse2
// ===========================================================================

struct alignas(16) HandSse2::Process {
    // Each vector holds one value for each of four voices, the same lane throughout. Aligned
    // access to these members relies on the storage being 16-byte aligned.
    __m128 frequency, velocity, cutoff, resonance;
    __m128 phase;
    __m128 a0, a1, a2, b1, b2, d1, d2, e1, e2;
    __m128 value, stage, bcalculated, attack, decay, sustain, release, relSamples;
    __m128 active; // all ones in a lane with a voice
};

namespace {

inline __m128 Set(float value)
{
    return _mm_set1_ps(value);
}

// The four floats at base[index[i]], four scalar loads.
inline __m128 Gather(const float* base, __m128i index)
{
    // SSE2 has no gather instruction, so the indices go through memory. They are not checked here;
    // callers mask them to the table first.
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    const __m128 x01 = _mm_unpacklo_ps(_mm_load_ss(base + i[0]), _mm_load_ss(base + i[1]));
    const __m128 x23 = _mm_unpacklo_ps(_mm_load_ss(base + i[2]), _mm_load_ss(base + i[3]));
    return _mm_movelh_ps(x01, x23);
}

// l + (l - u) x rest per lane in double precision, stored as floats.
inline __m128 Interpolate(__m128 l, __m128 u, __m128 rest)
{
    // The conversion widens only the two low floats, so the upper pair is moved down and handled
    // separately.
    const __m128d l01 = _mm_cvtps_pd(l), l23 = _mm_cvtps_pd(_mm_movehl_ps(l, l));
    const __m128d u01 = _mm_cvtps_pd(u), u23 = _mm_cvtps_pd(_mm_movehl_ps(u, u));
    const __m128d r01 = _mm_cvtps_pd(rest), r23 = _mm_cvtps_pd(_mm_movehl_ps(rest, rest));
    const __m128d y01 = _mm_add_pd(l01, _mm_mul_pd(_mm_sub_pd(l01, u01), r01));
    const __m128d y23 = _mm_add_pd(l23, _mm_mul_pd(_mm_sub_pd(l23, u23), r23));
    return _mm_movelh_ps(_mm_cvtpd_ps(y01), _mm_cvtpd_ps(y23));
}

inline __m128 Sawtooth(HandSse2::Process& p, const float* table)
{
    const __m128 phase = p.phase;
    const __m128 x = _mm_add_ps(_mm_min_ps(_mm_rcp_ps(p.frequency), Set(255.0f)), Set(-0.5f));
    // The shift by 11 multiplies by the row length of 2048: row 33 starts at 67584.
    const __m128i row = _mm_slli_epi32(_mm_and_si128(_mm_cvtps_epi32(x), _mm_set1_epi32(255)), 11);
    const __m128 position = _mm_mul_ps(_mm_add_ps(phase, _mm_setzero_ps()), Set(2048.0f));
    const __m128i lower = _mm_cvtps_epi32(position);
    const __m128 rest = _mm_sub_ps(_mm_cvtepi32_ps(lower), position);
    const __m128i mask = _mm_set1_epi32(2047);
    // The sample is masked before the row is added, so the wrap stays within the row.
    const __m128i at = _mm_add_epi32(_mm_and_si128(lower, mask), row);
    const __m128i next = _mm_add_epi32(_mm_and_si128(_mm_add_epi32(lower, _mm_set1_epi32(1)), mask), row);
    const __m128 out = Interpolate(Gather(table, at), Gather(table, next), rest);
    __m128 advanced = _mm_add_ps(_mm_mul_ps(p.frequency, Set(0.5f)), phase);
    // A true comparison is all ones, so the AND yields 1.0 in lanes that passed the end of the
    // cycle and +0 in the others.
    advanced = _mm_sub_ps(advanced, _mm_and_ps(_mm_cmpnlt_ps(advanced, Set(1.0f)), Set(1.0f)));
    p.phase = advanced;
    return out;
}

inline void Coefficients(HandSse2::Process& p, const float* sine)
{
    const __m128 f = _mm_max_ps(_mm_min_ps(p.cutoff, Set(0.99f)), Set(0.005f));
    const __m128 x = _mm_mul_ps(_mm_mul_ps(f, Set(65536.0f)), Set(0.25f));
    const __m128i wrap = _mm_set1_epi32(65535);
    const __m128 s = Gather(sine, _mm_and_si128(_mm_cvtps_epi32(x), wrap));
    const __m128 c = Gather(sine, _mm_and_si128(_mm_cvtps_epi32(_mm_add_ps(x, Set(16384.0f))), wrap));
    const __m128 k = _mm_mul_ps(_mm_rcp_ps(c), s);
    const __m128 k2 = _mm_mul_ps(k, k);
    const __m128 r = _mm_mul_ps(_mm_rcp_ps(_mm_max_ps(p.resonance, Set(0.01f))), k);
    const __m128 one = Set(1.0f);
    const __m128 n = _mm_rcp_ps(_mm_add_ps(_mm_add_ps(k2, one), r));
    const __m128 a0 = _mm_mul_ps(k2, n);
    p.a0 = a0;
    p.a2 = a0;
    p.a1 = _mm_mul_ps(a0, Set(2.0f));
    p.b1 = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(k2, one), Set(2.0f)), n);
    p.b2 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(k2, one), r), n);
}

inline __m128 Section(const HandSse2::Process& p, __m128 x, __m128& d1, __m128& d2)
{
    const __m128 minus = Set(-1.0f);
    __m128 w = _mm_mul_ps(_mm_mul_ps(p.b2, minus), d2);
    w = _mm_add_ps(_mm_add_ps(w, _mm_mul_ps(_mm_mul_ps(p.b1, minus), d1)), x);
    __m128 y = _mm_add_ps(_mm_mul_ps(p.a0, w), _mm_mul_ps(p.a2, d2));
    y = _mm_add_ps(y, _mm_mul_ps(p.a1, d1));
    d2 = _mm_add_ps(_mm_add_ps(d1, Set(1e-18f)), Set(-1e-18f));
    d1 = w;
    return y;
}

inline __m128 Between(__m128 stage, float low, float high)
{
    return _mm_and_ps(_mm_cmpnlt_ps(stage, Set(low)), _mm_cmple_ps(stage, Set(high)));
}

// Lanes may be in different stages, so every stage's arithmetic runs for all four and the masks
// choose what takes effect.
inline __m128 Envelope(HandSse2::Process& p)
{
    const __m128 one = Set(1.0f), zero = _mm_setzero_ps();
    const __m128 stage = p.stage;
    const __m128 value = p.value;
    __m128 x = value;
    const __m128 attack = Between(stage, 0.5f, 1.5f);
    x = _mm_add_ps(x, _mm_and_ps(attack, p.attack));
    const __m128 decay = Between(stage, 1.5f, 2.5f);
    x = _mm_add_ps(x, _mm_and_ps(decay, p.decay));
    const __m128 over = _mm_sub_ps(x, p.sustain);
    x = _mm_sub_ps(x, _mm_and_ps(_mm_and_ps(_mm_cmple_ps(over, zero), decay), over));
    const __m128 sustain = Between(stage, 2.5f, 3.5f);
    x = _mm_add_ps(_mm_andnot_ps(sustain, x), _mm_and_ps(sustain, p.sustain));
    const __m128 releasing = _mm_cmpnlt_ps(stage, Set(3.5f));
    const __m128 release = _mm_and_ps(releasing, _mm_cmple_ps(stage, Set(4.5f)));
    x = _mm_add_ps(x, _mm_and_ps(releasing, p.release));
    __m128 next = _mm_add_ps(stage, _mm_and_ps(_mm_and_ps(_mm_cmpnlt_ps(x, one), attack), one));
    next = _mm_add_ps(next, _mm_and_ps(_mm_and_ps(_mm_cmple_ps(x, p.sustain), decay), one));
    next = _mm_add_ps(next, _mm_and_ps(_mm_and_ps(_mm_cmple_ps(x, zero), release), one));
    p.stage = next;
    const __m128 once = _mm_and_ps(_mm_cmple_ps(p.bcalculated, Set(0.5f)), release);
    const __m128 slope = _mm_and_ps(_mm_mul_ps(_mm_rcp_ps(p.relSamples), value), once);
    // Lanes on their first release frame take the new slope and the others keep theirs; one side
    // of the OR is zero in each lane. This must follow the use of p.release above.
    p.release = _mm_or_ps(_mm_andnot_ps(once, p.release), slope);
    p.bcalculated = _mm_or_ps(_mm_andnot_ps(once, p.bcalculated), _mm_and_ps(once, one));
    x = _mm_and_ps(x, _mm_cmple_ps(next, Set(4.5f)));
    x = _mm_min_ps(_mm_max_ps(x, zero), one);
    p.value = x;
    return x;
}

} // namespace

HandSse2::HandSse2(const std::vector<VoiceInput>& voices, const Tables& tables) : m_tables(tables)
{
    // Rounds up to whole processes: 5 voices take 2, with three lanes unused.
    m_count = (voices.size() + 3) / 4;
    // Room for one process is requested even without voices, so the size is never zero. The size
    // is a multiple of the alignment, as aligned_alloc expects.
    m_processes = static_cast<Process*>(
        std::aligned_alloc(alignof(Process), sizeof(Process) * (m_count ? m_count : 1)));
    const AdsrParameters adsr = ReferenceAdsr();
    for (size_t i = 0; i < m_count; ++i) {
        // The empty parentheses zero the whole block, which gives phase, delays, level and release
        // flag their start values.
        Process& p = *new (&m_processes[i]) Process();
        alignas(16) float frequency[4], velocity[4], stage[4];
        alignas(16) int32_t active[4];
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t v = 4 * i + lane;
            const bool used = v < voices.size();
            frequency[lane] = used ? voices[v].frequency : 0.0f;
            velocity[lane] = used ? voices[v].velocity : 0.0f;
            // Voices start in the attack; unused lanes start as finished, so their envelope stays
            // at zero.
            stage[lane] = used ? 1.0f : 5.0f;
            // -1 sets all 32 bits, which makes the lane a mask for bitwise AND.
            active[lane] = used ? -1 : 0;
        }
        p.frequency = _mm_load_ps(frequency);
        p.velocity = _mm_load_ps(velocity);
        p.stage = _mm_load_ps(stage);
        p.active = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(active)));
        p.cutoff = Set(kCutoff);
        p.resonance = Set(kResonance);
        p.attack = Set(adsr.attack);
        p.decay = Set(adsr.decay);
        p.sustain = Set(adsr.sustain);
        p.release = Set(adsr.release);
        p.relSamples = Set(adsr.relSamples);
    }
}

HandSse2::~HandSse2()
{
    // The memory came from aligned_alloc, so it goes back through free; the processes hold plain
    // vectors and need no destructor call.
    std::free(m_processes);
}

void HandSse2::ReleaseAll()
{
    // Only lanes with a voice move to stage 4. An unused lane keeps stage 5 and is not started
    // into a release.
    for (size_t i = 0; i < m_count; ++i)
        m_processes[i].stage = _mm_or_ps(_mm_and_ps(m_processes[i].active, Set(4.0f)),
            _mm_andnot_ps(m_processes[i].active, m_processes[i].stage));
}

void HandSse2::RenderBlock(float* out, int frames)
{
    // The index restarts at 0 with each call, so a block always opens by computing the
    // coefficients. The block's samples overwrite what out held.
    for (int ecx = 0; ecx < frames; ++ecx) {
        __m128 sum = _mm_setzero_ps();
        for (size_t i = 0; i < m_count; ++i) {
            Process& p = m_processes[i];
            const __m128 saw = Sawtooth(p, m_tables.sawtooth);
            if ((ecx & 3) == 0)
                Coefficients(p, m_tables.sine);
            __m128 d1 = p.d1, d2 = p.d2, e1 = p.e1, e2 = p.e2;
            __m128 y = Section(p, saw, d1, d2);
            y = Section(p, y, e1, e2);
            p.d1 = d1;
            p.d2 = d2;
            p.e1 = e1;
            p.e2 = e2;
            const __m128 level = Envelope(p);
            const __m128 voice = _mm_mul_ps(_mm_mul_ps(y, level), p.velocity);
            sum = _mm_add_ps(sum, _mm_and_ps(voice, p.active));
        }
        // The horizontal add.
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        // The total is (lane 0 + lane 2) + (lane 1 + lane 3), while RenderScalar adds the voices
        // one after another, so a mix of several voices can differ in its last bits even when each
        // voice agrees.
        sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
        out[ecx] = _mm_cvtss_f32(sum);
    }
}

std::vector<float> RenderHandSse2(
    const std::vector<VoiceInput>& voices, const Tables& tables, int frames, int releaseAt)
{
    std::vector<float> mix(size_t(frames), 0.0f);
    HandSse2 hand(voices, tables);
    for (int n = 0; n < frames; n += kBlockFrames) {
        // Tested at block starts only, so releaseAt takes effect when it is a multiple of 64: 128
        // releases before the third block, 100 matches no block. RenderScalar accepts any frame.
        if (n == releaseAt)
            hand.ReleaseAll();
        // The last block is cut to what remains: 100 frames run as 64 and 36.
        hand.RenderBlock(mix.data() + n, std::min(kBlockFrames, frames - n));
    }
    return mix;
}

} // namespace reference_voice
