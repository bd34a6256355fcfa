#include "components/io/plugins/HostMidi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/io/midi/MidiDevices.h"
#include "components/io/VoiceTestSupport.h"
#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"

using namespace io_test;

namespace {

using Lines = std::vector<std::string>;

// On the MIDI kit's loopback (for the MIDI In lists), installed per test
// without the harness's graph-mutex hold.
class HostMidiThreads : public MidiWorld {
protected:
    void TearDown() override
    {
        g_bExportedProduct = m_exported;
        g_bStandaloneApp = m_standalone;
        MidiWorld::TearDown();
    }
    // The flags of an exported plug-in.
    void RunAsPlugin()
    {
        g_bExportedProduct = 1;
        g_bStandaloneApp = 0;
    }

    BYTE m_exported = g_bExportedProduct;
    BYTE m_standalone = g_bStandaloneApp;
};

// An engine holds one XMIDI In, XLeft Out and XRight Out; the factory makes
// no second one, and each registers from creation to unlink.
TEST_F(HostMidiThreads, OnePerEngineAndRegistered)
{
    struct Case {
        short typeId;
        CInstBase* CSynthBase::*place;
        const char* name;
    };
    const Case cases[] = {
        {6, &CSynthBase::m_pXMidiIn, "XMIDI In"},
        {9, &CSynthBase::m_pXLeftOut, "XLeft Out"},
        {10, &CSynthBase::m_pXRightOut, "XRight Out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstBase* first = Make(c.typeId);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Engine().*c.place, first);
        EXPECT_EQ(Make(c.typeId), nullptr);
        EXPECT_EQ(first->GetTypeName(), c.name);
        first->UnlinkAll();
        EXPECT_EQ(Engine().*c.place, nullptr);
        first->RelinkAll();
        EXPECT_EQ(Engine().*c.place, first);
    }
    EXPECT_NE(Make(331), nullptr);
    EXPECT_NE(Make(331), nullptr) << "XMIDI Out registers nothing";
}

// An XMIDI In makes "PC Keyboard" unavailable in every MIDI In; once it
// leaves, the item is available again.
TEST_F(HostMidiThreads, XMidiInTakesTheKeyboardItem)
{
    auto* midiIn = Make<CInstMidiIn>(144);
    EXPECT_FALSE(midiIn->IsItemUnavailable(0));
    CInstBase* xMidiIn = Make(6);
    EXPECT_TRUE(midiIn->IsItemUnavailable(0));
    midiIn->ToggleItem(0);
    EXPECT_FALSE(midiIn->IsItemSelected(0));
    xMidiIn->UnlinkAll();
    EXPECT_FALSE(midiIn->IsItemUnavailable(0));
}

// A note key reaches XMIDI In's output with a fresh engine stamp, before the
// MIDI In that takes the keyboard.
TEST_F(HostMidiThreads, KeyboardNotesReachXMidiIn)
{
    CInstBase* xMidiIn = Make(6);
    MidiRecorder* recorder = Recorder(xMidiIn);
    const WORD channel = GetAppSettings().m_pcKeybdMidiChannel;
    const int before = Engine().NextCallId();
    Engine().OnKeyDown('Q', 1, 0);
    Engine().OnKeyUp('Q', 1, 0xC000);
    const std::string ch = std::to_string(channel);
    EXPECT_EQ(recorder->Log(), (Lines{"144 " + ch + " 60 127", "128 " + ch + " 60 127"}));
    ASSERT_EQ(recorder->m_stamps.size(), 2u);
    EXPECT_GT(recorder->m_stamps[0], before);
    EXPECT_GT(recorder->m_stamps[1], recorder->m_stamps[0]);
}

// XMIDI Out hands the message to an installed host callback (code 1, the
// channel counted from 0) in a plug-in; otherwise it goes nowhere.
TEST_F(HostMidiThreads, XMidiOutCallsTheHost)
{
    struct Call {
        int code;
        int values[4];
    };
    static std::vector<Call> calls;
    calls.clear();
    auto stub = [](intptr_t, int code, void* argument) {
        auto** values = static_cast<int**>(argument);
        calls.push_back({code, {*values[0], *values[1], *values[2], *values[3]}});
    };
    CInstBase* xMidiOut = Make(331);
    xMidiOut->L2R_MidiEvent(0, 144, 2, 60, 100, 0);
    RunAsPlugin();
    xMidiOut->L2R_MidiEvent(0, 144, 2, 60, 100, 0);
    EXPECT_TRUE(calls.empty()) << "no callback installed";
    Engine().SetHostCallback(stub, 0);
    xMidiOut->L2R_MidiEvent(0, 144, 2, 60, 100, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 1);
    EXPECT_EQ(std::vector<int>(calls[0].values, calls[0].values + 4), (std::vector<int>{144, 1, 60, 100}));
    EXPECT_EQ(xMidiOut->GetHelpText(), "Sends midi messages to the host when running as a plugin");
}

} // namespace
