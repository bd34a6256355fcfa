/*
 * Produces the sound for both device paths: the ASIO callback renders the driven engine's
 * components, and the DirectSound render is a method of the engine itself. Each path tests its
 * pause flag, waits a bounded time for the engine mutex, renders under it and reports the time
 * spent to the CPU load average. When a block cannot be rendered, the buffers get silence, since
 * the device plays whatever they hold. The driven engine and its component pointers belong to the
 * engine mutex, while the flags, rate and counters are atomics that can be read without it.
 */
#include "engine/AudioRender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/graph/InstBase.h"
#include "engine/EngineNeighbours.h"
#include "settings/StartTrace.h"
#include "engine/Synth.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Locks.h"

namespace {

using AdoptedLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The program-wide render state. The driven engine and components change
// and are read under the engine mutex; the rest is read without a lock.
CSynth* g_drivenEngine = nullptr;
// Copies of the engine's component pointers, compared with the engine's own before use.
CAsioSoundInBase* g_drivenAsioIn = nullptr;
CAsioSoundOutBase* g_drivenAsioOut = nullptr;
// Kept outside the mutex because the callback needs the rate to work out how long it may wait for
// that mutex.
std::atomic<int> g_drivenSampleRate{44100};
std::atomic<bool> g_asioPaused{false};
std::atomic<long> g_droppedBlocks{0};

// ----- Blocks

void ZeroChannels(float** channels, int count, int frames)
{
    if (!channels || frames <= 0)
        return;
    for (int c = 0; c < count; ++c)
        if (channels[c])
            std::memset(channels[c], 0, sizeof(float) * size_t(frames));
}

// How long a render waits for the engine mutex: a quarter of the block.
std::chrono::nanoseconds QuarterOf(double blockSeconds)
{
    // Written as a negated test so that NaN also ends here. A wait of zero still makes one attempt
    // at the lock.
    if (!(blockSeconds > 0.0) || !std::isfinite(blockSeconds))
        return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(int64_t(blockSeconds * 0.25e9));
}

// On true the caller owns the mutex and must release it; on false it holds nothing and the block
// counts as dropped.
bool TakeEngineMutexWithin(double blockSeconds)
{
    if (pf::EngineMutex().try_lock_for(QuarterOf(blockSeconds)))
        return true;
    g_droppedBlocks.fetch_add(1, std::memory_order_relaxed);
    return false;
}

// The performance counter around one measured block.
class LoadMeter {
public:
    LoadMeter()
    {
        QueryPerformanceFrequency(&m_frequency);
        QueryPerformanceCounter(&m_start);
    }
    // Percent of the block's duration spent since construction.
    float Load(float blockSeconds) const
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const double elapsed = double(now.QuadPart - m_start.QuadPart) / double(m_frequency.QuadPart);
        // 2 ms spent on a 10 ms block gives 20; above 100 the render took longer than the block
        // lasts.
        return float(elapsed / blockSeconds * 100.0);
    }

private:
    LARGE_INTEGER m_frequency;
    LARGE_INTEGER m_start;
};

// The hosted plug-ins' block calls of the diagnostic mode. (engine lock
// held)
void CallDiagnosticHooks(CSynth& engine, int frames)
{
    // The ASIO path comes here once per sub-block, the DirectSound path once per whole block.
    if (!engine.IsDiagnosticMode())
        return;
    const CInstPtrArray& plugins = engine.GetVstPlugins();
    for (size_t i = 0; i < plugins.size(); ++i) {
        plugins[i]->OnAudioBlockInternal(frames);
        plugins[i]->OnAudioBlockInternal2();
    }
}

// The channel pointers of a sub-block: each advanced by the offset.
struct SubBlockChannels {
    float* inputs[pf::kMaxAsioChannels];
    float* outputs[pf::kMaxAsioChannels];

    // A null channel stays null instead of becoming a small bogus address, so later null tests
    // still work. Entries from count upwards are left unset.
    void Point(float** from, float** to, int count, int offset)
    {
        for (int c = 0; c < count; ++c)
            to[c] = from[c] ? from[c] + offset : nullptr;
    }
};

} // namespace

// ===========================================================================
// The engine locks and the ASIO paused flag
// ===========================================================================

void LockEngineMutex()
{
    // The mutex is recursive: a thread that already holds it may lock again, and must unlock as
    // many times.
    pf::EngineMutex().lock();
}

void UnlockEngineMutex()
{
    pf::EngineMutex().unlock();
}

void LockAudioSwitchMutex()
{
    pf::AudioSwitchMutex().lock();
}

void UnlockAudioSwitchMutex()
{
    pf::AudioSwitchMutex().unlock();
}

void SetAsioPaused(bool paused)
{
    // Raising the flag does not end a block already being rendered. Taking the engine mutex
    // afterwards waits for that block, and later ones see the flag.
    g_asioPaused.store(paused, std::memory_order_release);
}

bool IsAsioPaused()
{
    return g_asioPaused.load(std::memory_order_acquire);
}

long GetDroppedBlockCount()
{
    return g_droppedBlocks.load(std::memory_order_relaxed);
}

// ===========================================================================
// The driven components
// ===========================================================================

void DriveAsioComponentsNoLock(CSynth* engine)
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    // This is a snapshot: when the engine swaps a component, this has to be called again, or the
    // getters below answer null for it.
    g_drivenEngine = engine;
    g_drivenAsioIn = engine ? engine->m_pAsioIn : nullptr;
    g_drivenAsioOut = engine ? engine->m_pAsioOut : nullptr;
    // Without an engine the last rate stays in place.
    if (engine)
        g_drivenSampleRate.store(int(engine->GetSampleRate()), std::memory_order_relaxed);
}

void ForgetAsioComponentsNoLock()
{
    DriveAsioComponentsNoLock(nullptr);
}

// Does nothing for an engine that is not driven, so one engine going away cannot disconnect
// another.
void ForgetAsioComponentsOfNoLock(const CSynth* engine)
{
    if (g_drivenEngine == engine)
        ForgetAsioComponentsNoLock();
}

CSynth* GetDrivenAsioEngineNoLock()
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    return g_drivenEngine;
}

CAsioSoundInBase* GetDrivenAsioInNoLock()
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    // If the engine has since replaced or dropped its component, the copy no longer matches and
    // null is returned instead of a stale pointer.
    return g_drivenEngine && g_drivenEngine->m_pAsioIn == g_drivenAsioIn ? g_drivenAsioIn : nullptr;
}

CAsioSoundOutBase* GetDrivenAsioOutNoLock()
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    return g_drivenEngine && g_drivenEngine->m_pAsioOut == g_drivenAsioOut ? g_drivenAsioOut : nullptr;
}

void NoteDrivenSampleRateNoLock(const CSynth* engine, int sampleRate)
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    // Other engines' rates are ignored, as they would give the callback a wrong waiting time.
    if (engine && engine == g_drivenEngine)
        g_drivenSampleRate.store(sampleRate, std::memory_order_relaxed);
}

// ===========================================================================
// The ASIO render
// ===========================================================================

int AsioEngineCallback(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                       int position)
{
    pf::AudioThreadScope audio;
    if (frames <= 0)
        return 0;
    // Tested first without a lock, so a paused engine is never waited for.
    if (IsAsioPaused()) {
        ZeroChannels(outputs, outputCount, frames);
        return 0;
    }
    const int rate = g_drivenSampleRate.load(std::memory_order_relaxed);
    // The wait must be bounded: a stop holds this mutex while it waits for the current buffer
    // switch, so waiting forever here would deadlock. With 512 frames at 44,100 Hz the block lasts
    // 11.6 ms and the wait is at most 2.9 ms.
    if (!TakeEngineMutexWithin(rate > 0 ? double(frames) / rate : 0.0)) {
        ZeroChannels(outputs, outputCount, frames);
        return 0;
    }
    // Adopts the lock already taken, so every return below releases it.
    AdoptedLock engineLock(pf::EngineMutex(), std::adopt_lock);
    // Again with the lock: a switch that raised the flag meanwhile has
    // waited for this hold, or has not begun.
    CSynth* engine = GetDrivenAsioOutNoLock() ? GetDrivenAsioEngineNoLock() : nullptr;
    if (IsAsioPaused() || !engine) {
        ZeroChannels(outputs, outputCount, frames);
        return 0;
    }

    // The clamp keeps the counts within the fixed arrays of SubBlockChannels.
    inputCount = inputs ? std::clamp(inputCount, 0, pf::kMaxAsioChannels) : 0;
    outputCount = outputs ? std::clamp(outputCount, 0, pf::kMaxAsioChannels) : 0;
    const float blockSeconds = float(frames) / engine->GetSampleRate();
    // Started once the mutex is held, so time spent waiting is not counted as load.
    const LoadMeter meter;
    SubBlockChannels channels;
    // Cuts the block into pieces no longer than the render limit. With a limit of 1,024, for
    // example, 2,500 frames would run as 1,024, 1,024 and 452.
    for (int offset = 0; offset < frames; offset += pf::kMaxRenderFrames) {
        channels.Point(inputs, channels.inputs, inputCount, offset);
        channels.Point(outputs, channels.outputs, outputCount, offset);
        const int subFrames = std::min(frames - offset, pf::kMaxRenderFrames);
        // Added as unsigned because the counter wraps and signed overflow is undefined:
        // 2,147,483,600 plus 100 becomes -2,147,483,596.
        const int subPosition = int(uint32_t(position) + uint32_t(offset));
        RenderAsioBlock(inputs ? channels.inputs : nullptr, outputs ? channels.outputs : nullptr, inputCount,
                        outputCount, subFrames, subPosition);
    }
    // One report covers the whole block, matching the blockSeconds it is measured against.
    engine->UpdateCpuLoad(meter.Load(blockSeconds), blockSeconds);
    return 0;
}

// Renders one piece and needs the engine mutex held by the caller, which the driven getters check.
void RenderAsioBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                     int position)
{
    CAsioSoundOutBase* out = GetDrivenAsioOutNoLock();
    CSynth* engine = GetDrivenAsioEngineNoLock();
    if (!out || !engine) {
        ZeroChannels(outputs, outputCount, frames);
        return;
    }
    CallDiagnosticHooks(*engine, frames);
    // Read once, so both components act on the same state within a piece.
    const bool asioRuns = CSynth::GetAudioState() == CSynth::kAudioAsio;
    // The input component goes first; both get the same output buffers, so the output component
    // has the last word on them.
    if (CAsioSoundInBase* in = GetDrivenAsioInNoLock(); in && asioRuns)
        in->ProcessBlock(inputs, outputs, inputCount, outputCount, frames, position);
    if (asioRuns) {
        out->ProcessBlock(inputs, outputs, inputCount, outputCount, frames, position);
        pf::NoteAudioBlock();
    } else {
        ZeroChannels(outputs, outputCount, frames);
    }
}

// ===========================================================================
// CSynth: the DirectSound render and the CPU load
// ===========================================================================

void CSynth::RenderDirectSound(int sampleCount, short* buffer)
{
    pf::AudioThreadScope audio;
    // Counts single 16-bit values, not frames: 1,024 samples are 512 stereo frames. A null buffer
    // gives 0, which makes the silence fill a no-op.
    const int samples = buffer ? std::max(sampleCount, 0) : 0;
    const auto silence = [&] { std::fill(buffer, buffer + samples, short(0)); };
    if (IsAudioPaused()) {
        silence();
        return;
    }
    const int frames = samples / 2;
    const float blockSeconds = float(samples) / (GetSampleRate() * 2.0f);
    if (!TakeEngineMutexWithin(blockSeconds)) {
        silence();
        return;
    }
    const LoadMeter meter;
    {
        // The inner scope releases the mutex before the load is reported, which needs only
        // atomics.
        AdoptedLock engineLock(pf::EngineMutex(), std::adopt_lock);
        CallDiagnosticHooks(*this, frames);
        // Read under the lock: the GUI thread may delete the component.
        if (m_pDirectSoundOut && GetAudioState() == kAudioDirectSound && m_codeA && m_codeB) {
            m_pDirectSoundOut->RenderBlock(samples, buffer);
            pf::NoteAudioBlock();
            // A pause raised while the block was rendering discards the finished sound.
            if (IsAudioPaused())
                silence();
        } else {
            silence();
        }
    }
    if (frames > 0)
        UpdateCpuLoad(meter.Load(blockSeconds), blockSeconds);
}

// Averages the load over windows of about half a second and publishes only the finished mean, so
// the displayed value does not jump with each block.
void CSynth::UpdateCpuLoad(float load, float blockSeconds)
{
    // Two zeros are the reset request: the published load becomes -1, which no measured block
    // yields, and the window starts afresh.
    if (load == 0.0f && blockSeconds == 0.0f) {
        m_cpuLoad.store(-1.0f, std::memory_order_relaxed);
        m_cpuSeconds.store(0.0f, std::memory_order_relaxed);
        m_cpuCount.store(0, std::memory_order_relaxed);
        m_cpuMean.store(0.0f, std::memory_order_relaxed);
        return;
    }
    // A single NaN or infinity would spoil the running mean for the rest of the window.
    if (!(blockSeconds > 0.0f) || !std::isfinite(blockSeconds) || !std::isfinite(load))
        return;
    // The first block of a window enters the mean as itself.
    const int count = m_cpuCount.load(std::memory_order_relaxed);
    // Extends the mean without storing past loads: after two blocks averaging 30, a load of 60
    // gives (60 + 2 * 30) / 3 = 40.
    const float mean =
        count == 0 ? load : (load + float(count) * m_cpuMean.load(std::memory_order_relaxed)) / float(count + 1);
    const float seconds = m_cpuSeconds.load(std::memory_order_relaxed) + blockSeconds;
    // Blocks of 11.6 ms reach 0.499 s after 43, so the 44th closes the window and publishes.
    if (seconds < 0.5f) {
        m_cpuMean.store(mean, std::memory_order_relaxed);
        m_cpuCount.store(count + 1, std::memory_order_relaxed);
        m_cpuSeconds.store(seconds, std::memory_order_relaxed);
        return;
    }
    m_cpuLoad.store(mean, std::memory_order_relaxed);
    m_cpuSeconds.store(0.0f, std::memory_order_relaxed);
    m_cpuCount.store(0, std::memory_order_relaxed);
    m_cpuMean.store(0.0f, std::memory_order_relaxed);
}
