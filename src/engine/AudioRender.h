// The audio render entry points and the program-wide state they read: the
// two engine locks, the ASIO paused flag, the ASIO In and ASIO Out that the
// ASIO callback drives, and the count of blocks played as silence because
// the engine was busy.
//
// The engine's own parts of rendering (CSynth::RenderDirectSound,
// CSynth::UpdateCpuLoad) are in AudioRender.cpp too; starting and stopping
// the devices is in SynthAudio.cpp.
//
// Threads. A render entry point runs on a device's thread, marks it as an
// audio thread for the call (pf::AudioThreadScope) and never waits on the
// GUI: it takes the engine mutex with a bounded wait of a quarter of the
// block's duration, and past it plays the block as silence and counts it
// (GetDroppedBlockCount). A compile (long, GUI thread) therefore costs
// silent blocks; a lane operation (microseconds) costs nothing; and a thread
// that stops a device while it holds the engine mutex cannot deadlock with
// that device's callback. The ASIO callback takes no audio-switch mutex: a
// preset manager raises the atomic pause flags and then takes the engine
// mutex once, which waits out a block in flight.
#pragma once

class CAsioSoundInBase;
class CAsioSoundOutBase;
class CSynth;

namespace pf {

// Periods longer than this run as sub-blocks of at most this many frames
// (the audio outputs' block buffers hold this many).
inline constexpr int kMaxRenderFrames = 4096;
// Channels the ASIO callback passes on in each direction; the host opens
// at most 32.
inline constexpr int kMaxAsioChannels = 32;

} // namespace pf

// ===== The engine locks (Locks.h holds the mutexes and their order) ========
// Wait without time-out; recursive for the owner. Never on an audio thread.
// [any]
void LockEngineMutex();
void UnlockEngineMutex();
void LockAudioSwitchMutex();
void UnlockAudioSwitchMutex();

// ===== The ASIO paused flag ================================================
// While set, the ASIO callback plays silence. A preset manager raises it
// around a program switch (then takes the engine mutex to wait out a block
// in flight) and lowers it after. [rt]
void SetAsioPaused(bool paused);
bool IsAsioPaused();

// ===== The components the ASIO callback drives ==============================
// The engine's ASIO In and ASIO Out (either may be null) become the driven
// ones; CSynth::StartAsio calls it. (engine lock held) [gui]
void DriveAsioComponentsNoLock(CSynth* engine);
// Forgets the driven components, of any engine or only of this one.
// (engine lock held) [gui]
void ForgetAsioComponentsNoLock();
void ForgetAsioComponentsOfNoLock(const CSynth* engine);
// The driven engine and components, null when none. A driven component
// counts only while it is still its engine's registered ASIO In or ASIO
// Out, so a component deleted while ASIO runs is never called. (engine lock
// held) [rt]
CSynth* GetDrivenAsioEngineNoLock();
CAsioSoundInBase* GetDrivenAsioInNoLock();
CAsioSoundOutBase* GetDrivenAsioOutNoLock();
// The driven engine's sample rate, which sizes the callback's wait for the
// engine mutex; the engine keeps it current. (engine lock held) [gui]
void NoteDrivenSampleRateNoLock(const CSynth* engine, int sampleRate);

// ===== Blocks played as silence =============================================
// Blocks (periods) that a render entry point played as silence because the
// engine mutex stayed taken past its wait, since the program started. [rt]
long GetDroppedBlockCount();

// ===== The ASIO render ======================================================
// The engine callback the ASIO host sends every buffer switch to: inputs
// and outputs are arrays of per-channel float buffers of `frames` values;
// `position` is the host's running sample counter (wrapping in 32 bits).
// Plays silence while ASIO is paused (the engine mutex untouched), while the
// engine mutex stays busy or while no ASIO Out is driven; otherwise renders
// the period in sub-blocks of at most pf::kMaxRenderFrames under one hold of
// the engine mutex and measures the CPU load once. Returns 0. [audio]
int AsioEngineCallback(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                       int position);
// One (sub-)block: the diagnostic calls of the hosted plug-ins, the ASIO In,
// then the ASIO Out, or silence without a driven ASIO Out. [audio] (engine
// lock held)
void RenderAsioBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                     int position);
