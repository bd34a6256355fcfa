// Fuzz entry of a whole schematic run. The input is a schematic file as the
// program opens one from elsewhere: held back while it loads, refused when
// it holds components that reach outside the program (nobody can be asked
// here), else released; then it runs as the program's --render does: its
// default devices start on the "WAV File" driver, a few blocks are rendered
// through the compiled code, and the top panel is drawn into an image.
// Load, relink, view-area notices, compile, the audio thread and the panel's
// paint all see the input, which no reader-level target reaches.
//
// Header-only, so that libFuzzer (SchematicRunFuzz.cpp) and the test suite
// (over the kept fixtures) run the same entry. The caller provides the
// program's world (app/ProgramServices.h), a CEXEApp, and holds no lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "SchematicFromElsewhere.h"
#include "core/module/InstCustom.h"
#include "devices/AsioHost.h"
#include "engine/AudioHosts.h"
#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/SchematicTrust.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"

namespace pf_fuzz {

// The render of one run: blocks of 256 frames at 44,100 Hz.
inline constexpr int kRunBlocks = 4;
inline constexpr int kRunBlockFrames = 256;
// The panel's image.
inline constexpr int kPanelWidth = 320;
inline constexpr int kPanelHeight = 240;

// How far one run got.
struct SchematicRun {
    bool opened = false;   // loaded and released (not refused, readable)
    bool rendered = false; // the render's file was written
    bool drawn = false;    // the top panel was painted
};

// The engine's ASIO host over the "WAV File" driver only, writing
// kRunBlocks blocks to `path`, installed for the object's life.
class WavRenderHost {
public:
    explicit WavRenderHost(const std::string& path)
        : m_render(std::make_shared<CWavRender>(path, WavSampleFormat::Float32)),
          m_host(List(m_render), EngineAudioEntries())
    {
        m_render->SetFrames(kRunBlocks * kRunBlockFrames);
        m_host.AsioHostCommand(kAsioBufferSize, kRunBlockFrames);
        InstallAsioHost(&m_host);
    }
    ~WavRenderHost()
    {
        m_host.StopAndCloseAsio();
        InstallAsioHost(nullptr);
    }
    WavRenderHost(const WavRenderHost&) = delete;
    WavRenderHost& operator=(const WavRenderHost&) = delete;

    // Lets the started driver write the file, then stops it; whether it was
    // written in time.
    bool Render()
    {
        m_render->OpenGate();
        const bool written = m_render->WaitUntilWritten(std::chrono::seconds(10));
        m_host.StopAndCloseAsio();
        return written;
    }

private:
    static std::unique_ptr<CAsioDriverList> List(const std::shared_ptr<CWavRender>& render)
    {
        CAsioDriverSettings settings;
        settings.wavRender = render;
        settings.wavRenderOnly = true;
        return std::make_unique<CAsioDriverList>(settings);
    }

    std::shared_ptr<CWavRender> m_render;
    CAsioHost m_host;
};

// The top module's panel as the front-panel window paints the root's view.
inline bool DrawTopPanel(CEXEDoc& doc)
{
    Gdiplus::Bitmap picture(kPanelWidth, kPanelHeight);
    Gdiplus::Graphics graphics(&picture);
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CInstCustom* root = doc.GetSynth().GetRootInstCustom();
    if (!root || !doc.GetTopModule())
        return false;
    root->DrawSchematicPlain(&graphics);
    return true;
}

// Runs the schematic file `data` as above, rendering into `wavPath`.
inline SchematicRun RunSchematic(const uint8_t* data, size_t size, const std::string& wavPath)
{
    SchematicRun run;
    WavRenderHost audio(wavPath);
    pf::OpenedSchematic opened = OpenFromElsewhere(data, size, nullptr);
    if (!opened.doc || opened.outcome != pf::OpenedSchematic::Outcome::kRuns)
        return run;
    run.opened = true;
    // Only a schematic whose output took the driver renders; one without
    // an audio output leaves the gate closed.
    if (CSynth::GetAudioState() == CSynth::kAudioAsio)
        run.rendered = audio.Render();
    run.drawn = DrawTopPanel(*opened.doc);
    opened.doc.reset();
    return run;
}

} // namespace pf_fuzz
