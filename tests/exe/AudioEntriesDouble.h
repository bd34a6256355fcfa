// The engine entries the audio hosts call, as a recording double. The hosts
// hold a table of plain functions; they reach the one EngineEntriesDouble
// alive. Starting and stopping act as the engine's own do on the hosts under
// test (the selected driver or device starts, the running one stops); the
// ASIO callback and the DirectSound render record every block and run a
// hook the test sets, on the block's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/AudioHosts.h"

class CAsioHost;
class CDXLMain;
class CSynth;

namespace pf_test {

// One call of the ASIO engine callback.
struct AsioBlock {
    int inputs;
    int outputs;
    int frames;
    int position;
    bool audioThread;  // the thread was marked as an audio thread
    std::thread::id thread;
};

class EngineEntriesDouble {
public:
    EngineEntriesDouble();
    ~EngineEntriesDouble();
    EngineEntriesDouble(const EngineEntriesDouble&) = delete;
    EngineEntriesDouble& operator=(const EngineEntriesDouble&) = delete;

    // The table a host is made with.
    static AudioEngineEntries Entries();

    // Engines appear in the record under these names.
    void Name(const CSynth* engine, const std::string& name);
    // "StartAsio A 1", "StopAsio A 0", "StartDirectSound A",
    // "StopDirectSound A 0", "RateChanged 48000", "Render A 512".
    std::vector<std::string> Calls() const;
    void ClearCalls();

    // The hosts the start and stop entries act on.
    CAsioHost* asioHost = nullptr;
    CDXLMain* directSoundHost = nullptr;

    // ----- ASIO
    std::vector<AsioBlock> Blocks() const;
    // False when the time ran out first.
    bool WaitForBlocks(size_t count, std::chrono::milliseconds timeout) const;
    // Runs in every block, after it is recorded.
    std::function<void(float** inputs, float** outputs, int frames)> onBlock;

    // ----- DirectSound
    // Runs in every render, after it is recorded; the render writes nothing
    // else.
    std::function<void(CSynth& engine, int sampleCount, short* buffer)> onRender;
    // Runs at the end of every start of DirectSound.
    std::function<void(CSynth& engine)> onStartDirectSound;

private:
    static void StartAsio(CSynth& engine, bool fromInput);
    static void StopAsio(CSynth& engine, bool clearSelection);
    static int AsioCallback(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                            int position);
    static void RateChanged(double rate);
    static void StartDirectSound(CSynth& engine);
    static void StopDirectSound(CSynth& engine, bool clearSelection);
    static void RenderDirectSound(CSynth& engine, int sampleCount, short* buffer);

    void Record(const std::string& call);
    std::string NameOf(const CSynth* engine) const;

    static EngineEntriesDouble* s_current;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<const CSynth*, std::string> m_names;
    std::vector<std::string> m_calls;
    std::vector<AsioBlock> m_blocks;
};

} // namespace pf_test
