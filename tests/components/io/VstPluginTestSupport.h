// The fixtures of the VST plugin component's suites: the test plug-ins'
// folder as the plug-ins folder, their dispatcher log per test, the window
// layer's test driver (whose Pump runs the drains posted to the GUI thread)
// where no real display is used, and an engine on a Manual ASIO driver
// whose blocks the test renders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/io/audio/AudioOutputs.h"
#include "components/io/MidiTestSupport.h"
#include "components/io/plugins/VstPlugin.h"
#include "settings/AppSettings.h"
#include "devices/AsioHost.h"
#include "devices/VstDialogs.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/display/TestDriver.h"
#include "support/TestEnv.h"

namespace io_test {

inline constexpr short kVst = 140;
inline constexpr short kAsioOut = 160;
inline constexpr int kNoteOn = 144;

inline std::string PluginFolder()
{
    return PF_TEST_PLUGINS;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A stored record of the component: chunk, name and connector counts.
inline std::vector<BYTE> Record(
    const std::vector<BYTE>& chunk, const std::string& name, BYTE inputs, BYTE outputs)
{
    std::vector<BYTE> bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(BYTE(chunk.size() >> shift));
    for (BYTE byte : chunk)
        bytes.push_back(byte);
    bytes.push_back(BYTE(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(inputs);
    bytes.push_back(outputs);
    return bytes;
}

// Arms the driver for the next selection dialog: a click on the row that
// reads `name` (when there is one), then a click on `button`.
inline void ChooseInSelectDialog(pf::ui::test::Driver& driver, const std::string& name, UINT button)
{
    driver.OnNextModalDialog([&driver, name, button](CDialog& dialog) {
        CListBox* list = dynamic_cast<CDlgVstSelect&>(dialog).GetList();
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < list->GetCount(); ++row) {
            CString text;
            list->GetText(row, text);
            if (text.std() != name)
                continue;
            CPoint point(10, row * list->GetItemHeight() + list->GetItemHeight() / 2);
            list->ClientToScreen(&point);
            driver.Click(point);
        }
        static_cast<CButton*>(dialog.GetDlgItem(int(button)))->Click();
    });
}

// The world and the plug-ins without a window layer of its own: the suites
// on a real display start theirs.
class VstPluginBase : public MidiProcessingWorld {
protected:
    void SetUp() override
    {
        MidiProcessingWorld::SetUp();
        m_savedFolder = GetAppSettings().m_pluginsFolder;
        GetAppSettings().m_pluginsFolder = PluginFolder().c_str();
        m_log = pf_test::ScratchDir("vst-plugin-log") + "/"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove(m_log);
        setenv("PF_VST_TEST_LOG", m_log.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("PF_VST_TEST_LOG");
        GetAppSettings().m_pluginsFolder = m_savedFolder;
        MidiProcessingWorld::TearDown();
    }

    CInstVstPlugin* NewPlugin(const char* name = nullptr)
    {
        auto* plugin = Make<CInstVstPlugin>(kVst);
        EXPECT_NE(plugin, nullptr);
        if (plugin && name) {
            EXPECT_TRUE(plugin->LoadPlugin(name));
        }
        return plugin;
    }
    std::vector<std::string> LogLines() const { return Lines(pf_test::ReadFileText(m_log)); }
    // The log's lines that begin with `prefix`.
    std::vector<std::string> LogLinesOf(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : LogLines())
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    static std::vector<int> Types(const CInstBase& inst, bool inputs)
    {
        std::vector<int> types;
        if (inputs)
            for (CInConnector* in : inst.m_inputs)
                types.push_back(in->GetType());
        else
            for (COutConnector* out : inst.m_outputs)
                types.push_back(out->GetType());
        return types;
    }
    static bool TextHas(const CInstVstPlugin& plugin, const char* piece)
    {
        return std::string(plugin.GetAsmText()).find(piece) != std::string::npos;
    }
    // The position of the first log line that begins with `prefix`; -1
    // when there is none.
    int LogIndexOf(const std::string& prefix) const
    {
        const std::vector<std::string> lines = LogLines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    }

    CString m_savedFolder;
    std::string m_log;
};

// The same on the window layer's off-screen test driver, whose Pump runs the
// drains posted to the GUI thread.
class VstPluginWorld : public VstPluginBase {
protected:
    pf::ui::test::Driver m_driver;
};

// ---------------------------------------------------------------------------
// Blocks through the engine: a Manual ASIO driver whose switches the test
// delivers on a thread of their own (a render thread never holds the graph
// mutex, which the test thread does).
class VstPluginRender : public VstPluginWorld {
protected:
    void SetUp() override
    {
        VstPluginWorld::SetUp();
        std::vector<CAsioDriverList::Entry> entries{CAsioDriverList::Kept(m_manual)};
        m_host = std::make_unique<CAsioHost>(
            std::make_unique<CAsioDriverList>(std::move(entries)), EngineAudioEntries());
        m_host->AsioHostCommand(kAsioBufferSize, 256);
        InstallAsioHost(m_host.get());
        m_engine = std::make_unique<CSynth>(); // on this host
    }
    void TearDown() override
    {
        m_host->StopAndCloseAsio();
        m_engine.reset();
        InstallAsioHost(&m_asio);
        m_host.reset();
        VstPluginWorld::TearDown();
    }

    // An ASIO Out on the Manual driver, running, with diagnostic mode on.
    CInstASIOSoundOut* StartOut()
    {
        auto* out = Make<CInstASIOSoundOut>(kAsioOut);
        EXPECT_NE(out, nullptr);
        out->SelectItem(0);
        Engine().SetDiagnosticMode(true);
        return out;
    }
    void Render(int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i) {
            bool delivered = false;
            std::thread audio([&] { delivered = m_manual->Switch(m_half, true); });
            audio.join();
            EXPECT_TRUE(delivered);
            m_half ^= 1;
        }
    }
    const float* Played(int channel) const
    {
        return static_cast<const float*>(m_manual->Buffer(false, channel, m_half ^ 1));
    }

    std::shared_ptr<CManualAsioDriver> m_manual = std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2);
    std::unique_ptr<CAsioHost> m_host;
    int m_half = 0;
};

} // namespace io_test
