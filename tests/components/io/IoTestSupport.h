// The fixture of the audio device component tests: the built-in symbols and
// this folder's components registered, an engine root per test whose root
// module holds the test's components, and audio hosts of dummy drivers and
// devices installed in place of the real ones.
//
// Every test holds the graph mutex for its whole life (suites named
// *Threads take it themselves where they need it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/dsp/DspComponents.h"
#include "components/io/IoComponents.h"
#include "components/io/midi/NoteEvent.h"
#include "core/graph/FormatVersions.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/RootComponents.h"
#include "support/CoreWorld.h"
#include "symbols/BuiltinSymbols.h"

namespace io_test {

// ---------------------------------------------------------------------------
// ASIO drivers named "Dummy IxO": I input and O output channels, opened by
// a start; a start can be made to fail, of every driver or of one.
class DummyAsioHost : public CAsioHostBase {
public:
    struct Driver {
        std::string name;
        int inputs;
        int outputs;
    };

    bool StartAsioEngine(int driverIndex, int, int, CWnd*) override
    {
        ++m_starts;
        if (m_failStarts || driverIndex == m_failingDriver || driverIndex < 0 ||
            size_t(driverIndex) >= m_drivers.size())
            return false;
        m_open = driverIndex;
        return true;
    }
    void StopAsioEngine() override { m_open = -1; }
    void SetAsioSynth(CSynth*) override {}
    void ForgetAsioSynth(CSynth*) override {}
    int GetAsioBufferSize() override { return 256; }
    int GetAsioMinBufferSize() override { return 64; }
    int GetAsioMaxBufferSize() override { return 4096; }
    int GetAsioBufferGranularity() override { return 64; }
    double GetAsioSampleRate() override { return 48000.0; }
    int GetAsioInputCount() override { return m_open >= 0 ? m_drivers[size_t(m_open)].inputs : 0; }
    int GetAsioOutputCount() override { return m_open >= 0 ? m_drivers[size_t(m_open)].outputs : 0; }
    CString GetAsioInputName(int channel) override { return ChannelName("In", channel); }
    CString GetAsioOutputName(int channel) override { return ChannelName("Out", channel); }
    void ShowAsioControlPanel() override { ++m_panels; }
    void ListAsioDrivers(CStringArray& names) override
    {
        names.clear();
        for (const Driver& driver : m_drivers)
            names.push_back(CString(driver.name.c_str()));
    }

    CString ChannelName(const char* direction, int channel) const
    {
        CString name;
        name.Format("%s %d", direction, channel + 1);
        return name;
    }

    std::vector<Driver> m_drivers = {
        {"Dummy 2x2", 2, 2}, {"Dummy 8x8", 8, 8}, {"Dummy 10x10", 10, 10}, {"Dummy 20x20", 20, 20}};
    int m_open = -1;
    bool m_failStarts = false;
    int m_failingDriver = -1; // fails alone
    int m_starts = 0;
    int m_panels = 0;
};

class DummyDirectSoundHost : public CDirectSoundHostBase {
public:
    bool InitDirectSound(int deviceId) override
    {
        if (m_failStarts)
            return false;
        m_running = deviceId;
        return true;
    }
    void StopDirectSound() override { m_running = -1; }
    void SetDirectSoundSynth(CSynth*) override {}
    void ReleaseDirectSoundSynth(CSynth*) override {}
    void SetDirectSoundPaused(bool paused) override { m_paused = paused; }
    bool IsDirectSoundPaused() override { return m_paused; }
    void ListDirectSoundOutputs(CStringArray& names) override
    {
        names.push_back("Speakers");
        names.push_back("Headphones");
    }
    double GetDirectSoundSampleRate() override { return m_sampleRate; }

    int m_running = -1;
    bool m_failStarts = false;
    bool m_paused = false;
    double m_sampleRate = 44100.0;
};

// ---------------------------------------------------------------------------
class IoWorld : public ::testing::Test, protected pf_test::RootComponents {
protected:
    CSynth* BuilderEngine() override { return m_engine.get(); }

    static void SetUpTestSuite()
    {
        // The voice allocators here head poly sections of the dsp folder.
        s_world = std::make_unique<pf_test::CoreWorld>(
            pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterIoComponents, &pf::RegisterDspComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
    }
    static void TearDownTestSuite()
    {
        ClearOwnSymbols();
        s_world.reset();
    }
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        InstallAsioHost(&m_asio);
        InstallDirectSoundHost(&m_directSound);
        m_engine = std::make_unique<CSynth>();
    }
    void TearDown() override
    {
        m_engine.reset();
        {
            // Note Event workers retired while the components went end once
            // they get the graph mutex.
            pf::GraphMutexReleaseScope release;
            pf::io::JoinRetiredNoteWorkers();
        }
        {
            std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
            ForgetAsioComponentsNoLock();
            CSynth::SetAudioStateNoLock(CSynth::kAudioStopped);
        }
        InstallAsioHost(nullptr);
        InstallDirectSoundHost(nullptr);
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    // The recorded messages, without the one about the test machine having
    // no install folder (the engine's wave tables are looked for there on a
    // worker thread, so it may come at any time).
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> messages = pf::MessageService::Instance().Recorded();
        messages.erase(std::remove(messages.begin(), messages.end(),
                                   "The install folder could not be found. Try re-installing the software"),
                       messages.end());
        return messages;
    }

    CSynth& Engine() { return *m_engine; }
    // What SaveData writes, and a LoadData from bytes.
    static std::vector<BYTE> Saved(CInstBase& inst)
    {
        CMemFile file(1024);
        {
            CArchive archive(&file, CArchive::store, 4096);
            inst.SaveData(archive);
            archive.Close();
        }
        return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
    }
    static void Load(CInstBase& inst, std::vector<BYTE> bytes, WORD version = pf::kSchematicFormatVersion)
    {
        CMemFile file(bytes.data(), UINT(bytes.size()));
        CArchive archive(&file, CArchive::load, 4096);
        inst.LoadData(archive, version);
    }
    template <class T>
    static void Put(std::vector<BYTE>& bytes, T value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof value);
        std::memcpy(bytes.data() + at, &value, sizeof value);
    }

    std::unique_lock<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
    DummyAsioHost m_asio;
    DummyDirectSoundHost m_directSound;
    std::unique_ptr<CSynth> m_engine;

    static inline std::unique_ptr<pf_test::CoreWorld> s_world;
};

} // namespace io_test
