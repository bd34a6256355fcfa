/*
 * Hands out the one ASIO host and the one DirectSound host the program uses, and builds the table
 * of engine functions that hosts call back through. Each getter reads an atomic pointer and falls
 * back to a host without devices when it is null, so callers get a reference and need no null
 * test. The installers swap that pointer with a release store, paired with the getters' acquire
 * load, so a thread that sees a new host also sees it fully built.
 */
#include "engine/AudioHosts.h"

#include <atomic>

#include "engine/AudioRender.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"

namespace {

// ---------------------------------------------------------------------------
// The hosts of a program without audio devices.
class CNoDeviceAsioHost final : public CAsioHostBase {
public:
    bool StartAsioEngine(int, int, int, CWnd*) override { return false; }
    void StopAsioEngine() override {}
    void SetAsioSynth(CSynth*) override {}
    void ForgetAsioSynth(CSynth*) override {}
    int GetAsioBufferSize() override { return 0; }
    int GetAsioMinBufferSize() override { return 0; }
    int GetAsioMaxBufferSize() override { return 0; }
    int GetAsioBufferGranularity() override { return 0; }
    // Not 0 like the counts, so a length divided by it stays finite.
    double GetAsioSampleRate() override { return 44100.0; }
    int GetAsioInputCount() override { return 0; }
    int GetAsioOutputCount() override { return 0; }
    CString GetAsioInputName(int) override { return CString(); }
    CString GetAsioOutputName(int) override { return CString(); }
    void ShowAsioControlPanel() override { AfxMessageBox("No driver open", "ASIO Panel"); }
    void ListAsioDrivers(CStringArray& names) override { names.clear(); }
};

class CNoDeviceDirectSoundHost final : public CDirectSoundHostBase {
public:
    bool InitDirectSound(int) override { return false; }
    void StopDirectSound() override {}
    void SetDirectSoundSynth(CSynth*) override {}
    void ReleaseDirectSoundSynth(CSynth*) override {}
    void SetDirectSoundPaused(bool paused) override { m_paused = paused; }
    bool IsDirectSoundPaused() override { return m_paused; }
    // Leaves the array as it is, because this list appends where the ASIO one replaces.
    void ListDirectSoundOutputs(CStringArray&) override {}
    double GetDirectSoundSampleRate() override { return 44100.0; }

private:
    // Atomic because the pause may be set and read from different threads.
    std::atomic<bool> m_paused{false};
};

// Never destroyed: device threads may ask for a host while the program ends.
CAsioHostBase& NoDeviceAsioHost()
{
    static CAsioHostBase* host = new CNoDeviceAsioHost;
    return *host;
}

CDirectSoundHostBase& NoDeviceDirectSoundHost()
{
    static CDirectSoundHostBase* host = new CNoDeviceDirectSoundHost;
    return *host;
}

std::atomic<CAsioHostBase*> g_asioHost{nullptr};
std::atomic<CDirectSoundHostBase*> g_directSoundHost{nullptr};

} // namespace

const AudioEngineEntries& EngineAudioEntries()
{
    // The values fill the struct by position. startAsio, stopAsio and stopDirectSound share one
    // signature, so swapping them would still compile.
    static const AudioEngineEntries entries{
        [](CSynth& engine, bool fromInput) { engine.StartAsio(fromInput); },
        [](CSynth& engine, bool clearSelection) { engine.StopAsio(clearSelection); },
        &AsioEngineCallback,
        &CSynth::AllSampleRateChanged,
        [](CSynth& engine) { engine.StartDirectSound(); },
        [](CSynth& engine, bool clearSelection) { engine.StopDirectSound(clearSelection); },
        [](CSynth& engine, int sampleCount, short* buffer) { engine.RenderDirectSound(sampleCount, buffer); },
    };
    return entries;
}

CAsioHostBase& GetAsioHost()
{
    CAsioHostBase* host = g_asioHost.load(std::memory_order_acquire);
    return host ? *host : NoDeviceAsioHost();
}

CDirectSoundHostBase& GetDirectSoundHost()
{
    CDirectSoundHostBase* host = g_directSoundHost.load(std::memory_order_acquire);
    return host ? *host : NoDeviceDirectSoundHost();
}

void InstallAsioHost(CAsioHostBase* host)
{
    // The previous host is neither stopped nor deleted here, and references handed out earlier
    // still point to it.
    g_asioHost.store(host, std::memory_order_release);
}

void InstallDirectSoundHost(CDirectSoundHostBase* host)
{
    g_directSoundHost.store(host, std::memory_order_release);
}
