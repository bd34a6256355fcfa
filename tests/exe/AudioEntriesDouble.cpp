/*
 * Gives the audio hosts plain functions to call and routes each call through s_current to the live
 * double. Starts, stops, rate changes and DirectSound renders become text lines in m_calls, while
 * ASIO blocks become structs in m_blocks; m_mutex guards both lists and the engine names. The
 * double must exist before a host calls an entry and outlive the last such call, because the
 * entries dereference s_current.
 */
#include "AudioEntriesDouble.h"

#include <cassert>
#include <mutex>

#include "devices/AsioHost.h"
#include "devices/DirectSoundHost.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

namespace pf_test {

EngineEntriesDouble* EngineEntriesDouble::s_current = nullptr;

EngineEntriesDouble::EngineEntriesDouble()
{
    // A second double would redirect the entries away from the first, so only one may be alive at
    // a time.
    assert(s_current == nullptr);
    s_current = this;
}

EngineEntriesDouble::~EngineEntriesDouble()
{
    s_current = nullptr;
}

AudioEngineEntries EngineEntriesDouble::Entries()
{
    return AudioEngineEntries{&StartAsio, &StopAsio, &AsioCallback, &RateChanged,
                              &StartDirectSound, &StopDirectSound, &RenderDirectSound};
}

void EngineEntriesDouble::Name(const CSynth* engine, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names[engine] = name;
}

std::string EngineEntriesDouble::NameOf(const CSynth* engine) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_names.find(engine);
    // An engine without a name still gets a readable record, such as "StartAsio ? 1".
    return found != m_names.end() ? found->second : "?";
}

void EngineEntriesDouble::Record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
}

std::vector<std::string> EngineEntriesDouble::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void EngineEntriesDouble::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

std::vector<AsioBlock> EngineEntriesDouble::Blocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
}

bool EngineEntriesDouble::WaitForBlocks(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before waiting, so blocks already recorded count. The total runs
    // from construction, since ClearCalls leaves m_blocks alone.
    return m_changed.wait_for(lock, timeout, [&] { return m_blocks.size() >= count; });
}

// ----- The entries

void EngineEntriesDouble::StartAsio(CSynth& engine, bool fromInput)
{
    EngineEntriesDouble& self = *s_current;
    // NameOf and Record each lock the non-recursive m_mutex in turn, so neither may be called with
    // it held.
    self.Record("StartAsio " + self.NameOf(&engine) + (fromInput ? " 1" : " 0"));
    // With a negative driver the call is recorded but no host starts.
    if (self.asioHost != nullptr && engine.GetAsioDriver() >= 0) {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        self.asioHost->StartAsioEngine(engine.GetAsioDriver(), 32, 32, nullptr);
    }
}

void EngineEntriesDouble::StopAsio(CSynth& engine, bool clearSelection)
{
    EngineEntriesDouble& self = *s_current;
    self.Record("StopAsio " + self.NameOf(&engine) + (clearSelection ? " 1" : " 0"));
    // clearSelection only shows in the record; the engine's selection is not touched here.
    if (self.asioHost != nullptr) {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        self.asioHost->StopAsioEngine();
    }
}

int EngineEntriesDouble::AsioCallback(float** inputs, float** outputs, int inputCount, int outputCount,
                                      int frames, int position)
{
    EngineEntriesDouble& self = *s_current;
    {
        // This scope ends before the hook runs, so onBlock can call Blocks or Calls without
        // deadlocking.
        std::lock_guard<std::mutex> lock(self.m_mutex);
        self.m_blocks.push_back(
            {inputCount, outputCount, frames, position, pf::IsAudioThread(), std::this_thread::get_id()});
        self.m_changed.notify_all();
    }
    if (self.onBlock)
        self.onBlock(inputs, outputs, frames);
    return 0;
}

void EngineEntriesDouble::RateChanged(double rate)
{
    // The cast drops any fraction: 44100.5 is recorded as "RateChanged 44100".
    s_current->Record("RateChanged " + std::to_string(int(rate)));
}

void EngineEntriesDouble::StartDirectSound(CSynth& engine)
{
    EngineEntriesDouble& self = *s_current;
    self.Record("StartDirectSound " + self.NameOf(&engine));
    if (self.directSoundHost != nullptr && engine.HasDirectSoundOut()) {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        self.directSoundHost->InitDirectSound(engine.GetDirectSoundDevice());
    }
    // Runs after the engine mutex taken above is released, and even when no host was started.
    if (self.onStartDirectSound)
        self.onStartDirectSound(engine);
}

void EngineEntriesDouble::StopDirectSound(CSynth& engine, bool clearSelection)
{
    EngineEntriesDouble& self = *s_current;
    self.Record("StopDirectSound " + self.NameOf(&engine) + (clearSelection ? " 1" : " 0"));
    if (self.directSoundHost != nullptr) {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        self.directSoundHost->StopDirectSound();
    }
}

void EngineEntriesDouble::RenderDirectSound(CSynth& engine, int sampleCount, short* buffer)
{
    EngineEntriesDouble& self = *s_current;
    self.Record("Render " + self.NameOf(&engine) + " " + std::to_string(sampleCount));
    // Without a hook the buffer keeps what the caller put in it.
    if (self.onRender)
        self.onRender(engine, sampleCount, buffer);
}

} // namespace pf_test
